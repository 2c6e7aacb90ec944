/*
 * Reads a small file only when it is a regular file within a size cap, optionally only one of the
 * current user, and optionally refusing links. readRegularFile() examines the path with stat or
 * lstat and rejects it through refusal(). It then opens without blocking, checks the descriptor
 * again with fstat and the same refusal(), and reads in chunks up to one byte past the cap.
 * Descriptor closes the file on every return.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using Kind = RegularFileError::Kind;

Failure<RegularFileError> failure(Kind kind, QString description) {
    return Failure{RegularFileError{kind, std::move(description)}};
}

Failure<RegularFileError> systemFailure(int error) {
    // A missing entry or a missing folder on the way means absent; anything else, such as EACCES
    // or EIO, means unreadable.
    const Kind kind = error == ENOENT || error == ENOTDIR ? Kind::absent : Kind::unreadable;
    return failure(kind, QString::fromLocal8Bit(std::strerror(error)));
}

// Why what `info` describes is not a file to read, if it is not.
std::optional<RegularFileError> refusal(const struct stat& info, qsizetype maxBytes, Owner owner) {
    // Seen only after lstat; with stat a link is already resolved to its target.
    if (S_ISLNK(info.st_mode)) {
        return RegularFileError{Kind::foreign, u"a symbolic link"_s};
    }
    if (S_ISDIR(info.st_mode)) {
        return RegularFileError{Kind::directory, u"a directory"_s};
    }
    if (!S_ISREG(info.st_mode)) {
        const QString what = S_ISFIFO(info.st_mode)   ? u"a FIFO"_s
                             : S_ISCHR(info.st_mode)  ? u"a character device"_s
                             : S_ISBLK(info.st_mode)  ? u"a block device"_s
                             : S_ISSOCK(info.st_mode) ? u"a socket"_s
                                                      : u"not a regular file"_s;
        return RegularFileError{Kind::notRegular, what};
    }
    // Checked after the type, so another user's FIFO is reported as notRegular.
    if (owner == Owner::currentUser && info.st_uid != ::geteuid()) {
        return RegularFileError{Kind::foreign, u"a file of user %1"_s.arg(info.st_uid)};
    }
    // A file exactly maxBytes long passes: with a cap of 100, 100 bytes is read and 101 is
    // tooLarge.
    if (info.st_size > maxBytes) {
        return RegularFileError{Kind::tooLarge,
                                u"%1 bytes, over the limit of %2"_s.arg(info.st_size).arg(maxBytes)};
    }
    return std::nullopt;
}

// Owns one descriptor; a negative value, from a failed open, is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

Result<QByteArray, RegularFileError> readRegularFile(const QString& path, qsizetype maxBytes,
                                                     SymbolicLinks links, Owner owner) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening some devices already does something.
    struct stat info {};
    const int looked =
        links == SymbolicLinks::follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info);
    if (looked != 0) {
        return systemFailure(errno);
    }
    if (auto refused = refusal(info, maxBytes, owner)) {
        return Failure{*std::move(refused)};
    }
    // What stands at the path may change in between: without waiting, so a FIFO put there cannot block, and
    // checked again on what was opened.
    const int noFollow = links == SymbolicLinks::refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps a FIFO from blocking the open, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (file.get() < 0) {
        // O_NOFOLLOW meets a link with ELOOP, so a link planted after lstat is still refused as
        // foreign.
        if (errno == ELOOP && links == SymbolicLinks::refuse) {
            return failure(Kind::foreign, u"a symbolic link"_s);
        }
        return systemFailure(errno);
    }
    // The second refusal() judges what was actually opened, not what the path held before.
    if (::fstat(file.get(), &info) != 0) {
        return systemFailure(errno);
    }
    if (auto refused = refusal(info, maxBytes, owner)) {
        return Failure{*std::move(refused)};
    }
    // Up to one byte more than the cap, which tells a file that grew since fstat.
    QByteArray bytes;
    bytes.reserve(std::min<qsizetype>(info.st_size, maxBytes) + 1);
    std::array<char, 16 * 1024> chunk{};
    while (bytes.size() <= maxBytes) {
        // With a cap of 100 and nothing read yet, 101 bytes are asked for; if all 101 arrive, the
        // loop ends and the file counts as grown.
        const auto wanted = std::min<qsizetype>(qsizetype(chunk.size()), maxBytes + 1 - bytes.size());
        const ssize_t got = ::read(file.get(), chunk.data(), std::size_t(wanted));
        if (got < 0 && errno == EINTR) {
            // A read interrupted by a signal is retried.
            continue;
        }
        if (got < 0) {
            return systemFailure(errno);
        }
        if (got == 0) {
            // End of file within the cap: the whole content.
            return bytes;
        }
        bytes.append(chunk.data(), got);
    }
    return failure(Kind::tooLarge, u"grew over the limit of %1 bytes while it was read"_s.arg(maxBytes));
}

} // namespace tessary
