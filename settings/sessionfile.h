#pragma once

#include "settings/sessiondocument.h"

#include <QString>

#include <functional>

// Called while a document is written, with done running from 0 to total (100), so that the
// caller can drive a progress window and let its event loop run.
using SessionSaveProgress = std::function<void(int done, int total)>;

// Reads the session document at path. Returns false, with a message for the user in *error,
// when the file is missing, unreadable or no session document; document is then left untouched
// so that the open panels can stay as they are.
bool readSessionFile(const QString &path, SessionDocument &document, QString *error = nullptr);

// Writes document to path, replacing any file there as a whole. Returns false, with a message for
// the user in *error, when the file could not be written; a file already at path then stays as
// it was.
bool writeSessionFile(const QString &path, const SessionDocument &document,
                      QString *error = nullptr, const SessionSaveProgress &progress = {});
