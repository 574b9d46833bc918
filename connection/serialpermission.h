#pragma once

#include <QString>

#include <optional>

// Why a serial device refused to open for lack of rights, and what the user can do about it.
// On Linux a serial device usually belongs to a group ("dialout" on Debian and Ubuntu,
// "uucp" on Arch) whose members may read and write it; a new user is not in that group.
namespace SerialPermission {

// What the device node and the running process say about access to it.
struct DeviceAccess
{
    QString devicePath;      // the node, symbolic links followed
    QString groupName;       // the group that owns the node (its number when it has no name)
    QString userName;        // the user the program runs as
    bool accessible = false; // the process may read and write the node right now
    bool ownedByUser = false;
    bool groupMayReadWrite = false; // the node's group bits allow reading and writing
    bool processInGroup = false;    // the process holds the group already
    bool userListedInGroup = false; // the user joined the group after this session started
};

// The node a port name stands for: a bare name lives in /dev, as for the serial port itself.
QString devicePath(const QString &portName);

// Reads the node and the process's identity. Nothing on systems other than Linux or when the
// node cannot be read.
std::optional<DeviceAccess> inspect(const QString &portName);

// A few sentences for the user: which group owns the device and how to join it, or that the
// user has joined but must log in again. Empty where joining a group would not help.
QString hint(const DeviceAccess &access);

// inspect() and hint() together; empty when there is nothing to say.
QString hintFor(const QString &portName);

} // namespace SerialPermission
