#pragma once

#include <QStringList>

// The database schema as an ordered list of versions; version n is element n - 1. A version
// once released is never edited: changes go into a new version at the end.
QStringList schemaVersions(bool postgres);
