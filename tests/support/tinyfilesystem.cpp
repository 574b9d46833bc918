/*
 * Mounts a tmpfs of the requested size on a temporary folder through the mount program and records
 * why when that fails. The destructor unmounts it, and fill writes a file until no space is left.
 */
#include "tinyfilesystem.h"

#include "programrun.h"

#include <QFile>

TinyFilesystem::TinyFilesystem(qint64 bytes)
{
    // Without a folder no mount is tried, and m_mounted stays false.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return;
    }
    const ProgramRun mount = ProgramRun::run(QStringLiteral("mount"),
                                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), m_dir.path()},
                                             QProcessEnvironment::systemEnvironment(), 10000);
    // Only a successful mount is unmounted by the destructor.
    m_mounted = mount.succeeded();
    if (!m_mounted)
        m_error = QStringLiteral("cannot mount a small tmpfs (needs root): %1").arg(QString::fromLocal8Bit(mount.describe()));
}

TinyFilesystem::~TinyFilesystem()
{
    if (m_mounted)
        ProgramRun::run(QStringLiteral("umount"), {m_dir.path()}, QProcessEnvironment::systemEnvironment(), 10000);
}

bool TinyFilesystem::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    // Unbuffered, so a failed write shows at the call instead of at a later flush.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    // Whole 4096-byte blocks go in until one comes up short; single bytes then take what is left.
    // The result is true whenever the file opened.
    while (filler.write(block) == block.size()) {
    }
    // The last partial block, byte by byte.
    while (filler.write("f", 1) == 1) {
    }
    return true;
}
