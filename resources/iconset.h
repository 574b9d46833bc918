#pragma once

#include <QString>
#include <QStringList>

// The icons compiled into the program, named as the resource system knows them.
namespace IconSet {

// ":/images/resource/" followed by the file name, e.g. path("start.png").
QString path(const QString &fileName);

// Every icon file name the interface uses ("logo.png", "start.png", ...).
QStringList fileNames();

} // namespace IconSet
