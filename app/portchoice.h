#pragma once

#include "connection/serialportenumerator.h"

#include <QString>
#include <QStringList>

// One entry of the toolbar's port chooser.
struct PortChoice
{
    QString text;     // "ttyUSB0 (USB Serial)", or the name alone without a description
    QStringList data; // port name, description, manufacturer, location[, vid hex, pid hex]

    static PortChoice fromEntry(const SerialPortEntry &entry);

    // The port name an entry stands for: the first data item, or else the part of the text
    // before the description.
    static QString portName(const QStringList &data, const QString &text);

    // The first of the listed ports that no panel holds; empty when every one is taken.
    static QString firstFree(const QStringList &listed, const QStringList &held);
};
