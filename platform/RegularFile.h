// Reading one of the small files the program keeps (its settings, its autostart entry) without trusting what
// stands at the path. Only a regular file is read, and only up to a size cap: a FIFO would block the open or
// the read until someone writes to it, a device such as /dev/zero never ends, and a file of gigabytes would
// take the memory. A symbolic link is followed, since people keep such files in a folder of their own and
// link them; what it leads to must pass the same checks.
//
// Threading: any thread; it touches nothing but the file. The result belongs to the caller.
#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

namespace tessary {

struct RegularFileError {
    enum class Kind {
        absent,     // nothing at the path (a dangling link included)
        directory,  // a folder stands there
        notRegular, // a FIFO, a device, a socket
        tooLarge,   // over the caller's cap
        unreadable, // the system refused (permissions, I/O error)
        foreign,    // a link where none may be, or a file of another user where only our own may be
    };
    Kind kind;
    QString description; // for the log: what stands at the path, or why it could not be read

    bool operator==(const RegularFileError&) const = default;
};

// Files that only this program writes (a cache) may be stricter: a link there, or a file another user put
// there, was not made by us and is refused.
enum class SymbolicLinks { follow, refuse };
enum class Owner { anyone, currentUser };

// The whole content of the regular file at `path`, at most `maxBytes` long. A file never blocks the caller:
// it is opened without waiting and read only once it is known to be regular.
Result<QByteArray, RegularFileError> readRegularFile(const QString& path, qsizetype maxBytes,
                                                     SymbolicLinks links = SymbolicLinks::follow,
                                                     Owner owner = Owner::anyone);

} // namespace tessary
