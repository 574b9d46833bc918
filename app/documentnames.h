#pragma once

#include <QString>

// How session documents are named to the user.
namespace DocumentNames {

// Session documents carry this suffix; a name saved without any suffix gets it.
inline constexpr const char *suffix = "vtx";

// The file name without its folder; a leading "Session_" is left out.
QString strippedName(const QString &path);

// "Veltrix[*]" without a document, "<stripped name>[*] - <appName>" with one.
QString windowTitle(const QString &path, const QString &appName);

// name as given when it has a suffix, else name + ".vtx".
QString withDefaultSuffix(const QString &name);

} // namespace DocumentNames
