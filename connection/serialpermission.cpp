/*
 * On Linux, explains why a serial device node cannot be opened and suggests joining the node's
 * group or starting a new session. inspect resolves the port name to a canonical path, stats the
 * node, and gathers ownership, group rights, the process's group membership and the user's listing
 * in the group database. hint turns that record into translated text only when group membership is
 * what is missing, and hintFor chains the two. On other systems inspect yields nothing, so every
 * hint is empty.
 */
#include "connection/serialpermission.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace SerialPermission {

namespace {

QString tr(const char *text)
{
    // Hint translations are looked up under the context "SerialPermissionHint".
    return QCoreApplication::translate("SerialPermissionHint", text);
}

#ifdef Q_OS_LINUX
bool processHoldsGroup(gid_t gid)
{
    // The process's own credentials are checked, the effective group first and then the
    // supplementary groups, since these are what the kernel applies when the device is opened.
    if (getegid() == gid)
        return true;
    // With size 0, getgroups returns only the count; a failure or an empty list means the group is
    // not held.
    const int count = getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // If getgroups fails it returns -1, and then the loop does not run.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[size_t(i)] == gid)
            return true;
    }
    return false;
}

// The group's name and whether the group database lists userName as a member (or as its
// primary group, primaryGid).
QString groupNameOf(gid_t gid, const QByteArray &userName, gid_t primaryGid, bool *listed)
{
    *listed = !userName.isEmpty() && primaryGid == gid;
    // sysconf returns -1 when there is no fixed limit, and the buffer then starts at 16384 bytes.
    long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    group entry{};
    group *found = nullptr;
    // ERANGE means the buffer was too small for the entry, so it doubles until the entry fits,
    // e.g. 16384, then 32768.
    while (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // With no entry for the group, the numeric gid serves as its name, e.g. "1234".
    if (!found)
        return QString::number(gid);
    // gr_mem is a null-terminated list of user names; a user whose primary group this is need not
    // appear in it, which is why listed starts from primaryGid.
    for (char **member = found->gr_mem; member && *member; ++member) {
        if (userName == *member)
            *listed = true;
    }
    return QString::fromLocal8Bit(found->gr_name);
}
#endif

} // namespace

QString devicePath(const QString &portName)
{
    // Absolute and explicitly relative names are kept as given; a bare name such as "ttyS0"
    // becomes "/dev/ttyS0".
    if (portName.startsWith(QLatin1Char('/')) || portName.startsWith(QLatin1String("./"))
        || portName.startsWith(QLatin1String("../")))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

std::optional<DeviceAccess> inspect(const QString &portName)
{
#ifdef Q_OS_LINUX
    DeviceAccess access;
    const QString path = devicePath(portName);
    // canonicalFilePath is empty for a path that does not exist, so the unresolved path is kept
    // and stat reports the failure.
    const QString target = QFileInfo(path).canonicalFilePath();
    access.devicePath = target.isEmpty() ? path : target;
    const QByteArray node = access.devicePath.toLocal8Bit();
    struct stat info{};
    // A node that cannot be stat'ed gives no record, and so no hint.
    if (stat(node.constData(), &info) != 0)
        return std::nullopt;

    QByteArray userName;
    // If the user lookup fails, userName stays empty and this value matches no group, so
    // userListedInGroup starts false.
    gid_t primaryGid = gid_t(-1);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        userName = found->pw_name;
        primaryGid = found->pw_gid;
    }
    access.userName = QString::fromLocal8Bit(userName);
    // AT_EACCESS checks with the effective ids; both read and write are required.
    access.accessible = faccessat(AT_FDCWD, node.constData(), R_OK | W_OK, AT_EACCESS) == 0;
    access.ownedByUser = info.st_uid == geteuid();
    // Both group bits must be set: a group that may only read does not help.
    access.groupMayReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    access.processInGroup = processHoldsGroup(info.st_gid);
    access.groupName = groupNameOf(info.st_gid, userName, primaryGid, &access.userListedInGroup);
    return access;
#else
    Q_UNUSED(portName);
    return std::nullopt;
#endif
}

QString hint(const DeviceAccess &access)
{
    // Joining helps only where the group's rights are what is missing: not for a node the user
    // owns (the owner's bits decide), nor one the group may not use, nor a group already held.
    // Nobody should be told to join the group root to reach a device.
    if (access.accessible || access.ownedByUser || !access.groupMayReadWrite
        || access.processInGroup || access.groupName.isEmpty()
        || access.groupName == QLatin1String("root"))
        return QString();
    // The database lists the user, but the process does not hold the group, so the membership was
    // added after this session's credentials were set.
    if (access.userListedInGroup) {
        return tr("%1 belongs to the group \"%2\". You have joined that group, but this session "
                  "started before: log out and back in.")
            .arg(access.devicePath, access.groupName);
    }
    // When the user name could not be looked up, "$USER" is left for the shell to fill in.
    const QString user = access.userName.isEmpty() ? QStringLiteral("$USER") : access.userName;
    return tr("%1 belongs to the group \"%2\", and only its members may open it. Join the group "
              "with\n    sudo usermod -aG %2 %3\nthen log out and back in.")
        .arg(access.devicePath, access.groupName, user);
}

QString hintFor(const QString &portName)
{
    const std::optional<DeviceAccess> access = inspect(portName);
    // With no record, either off Linux or for a node that cannot be stat'ed, the hint is empty.
    return access ? hint(*access) : QString();
}

} // namespace SerialPermission
