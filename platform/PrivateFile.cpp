#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

QString cacheHome() {
    const QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        return QDir::homePath() + u"/.cache"_s;
    }
    return base;
}

std::optional<QByteArray> readOwnRegularFile(const QString& path, qint64 maxSize) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::optional<QByteArray> contents;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        status.st_size <= maxSize) {
        // The size is read again from what arrives: the file may grow between fstat and read.
        QByteArray bytes(qsizetype(maxSize) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            const auto got = ::read(fd, bytes.data() + filled, std::size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0 && filled <= maxSize) {
                    bytes.truncate(filled);
                    contents = std::move(bytes);
                }
                break;
            }
            filled += got;
            if (filled > maxSize) {
                break;
            }
        }
    }
    ::close(fd);
    return contents;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
    // Only folders made here get 0700; an existing one keeps the mode its owner gave it.
    QStringList missing;
    for (QString folder = QFileInfo(path).absolutePath(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath()) {
        missing.prepend(folder);
    }
    for (const auto& folder : missing) {
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            *error = u"cannot create %1"_s.arg(folder);
            return false;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // QSaveFile would otherwise create the file by the umask.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tessary
