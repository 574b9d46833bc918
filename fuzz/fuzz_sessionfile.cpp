// Session files are opened from anywhere (mail attachments, shared folders). Any content must
// either read as a document within the panel and column limits or be refused with a message.
#include "settings/sessionfile.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QString sessionPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quiet);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // fonts are read from the file
    static QTemporaryDir dir;
    sessionPath = dir.filePath(QStringLiteral("input.vtx"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QFile file(sessionPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    SessionDocument document;
    QString error;
    if (readSessionFile(sessionPath, document, &error)) {
        if (document.panels.isEmpty() || document.panels.size() > SessionDocument::MaxPanels)
            std::abort();
        if (document.columnCount < 1 || document.columnCount > SessionDocument::MaxColumns)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
