#pragma once

#include <QString>
#include <QTemporaryDir>

// A real, tiny file system (tmpfs of a given size) mounted on a temporary folder, for writes
// that must meet a full disk. Mounting needs root (as in CI); elsewhere isMounted() is false and
// error() says why, for a QSKIP.
class TinyFilesystem
{
public:
    explicit TinyFilesystem(qint64 bytes = 64 * 1024);
    ~TinyFilesystem();

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    const QTemporaryDir &dir() const { return m_dir; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Takes up every free byte with a file of its own; true when the file system is full.
    bool fill();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
