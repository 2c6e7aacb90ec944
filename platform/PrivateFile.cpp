/*
 * Handles the user's own files. cacheHome() finds the XDG cache folder, and readOwnRegularFile()
 * narrows readRegularFile() to a regular file the current user owns, reached through no link.
 * writePrivateFile() creates missing folders owner-only and replaces the file through QSaveFile.
 */
#include "platform/PrivateFile.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    auto read = readRegularFile(path, qsizetype(maxSize), SymbolicLinks::refuse, Owner::currentUser);
    if (!read) {
        return std::nullopt;
    }
    // Every kind of RegularFileError collapses into an absent result.
    return std::move(read).value();
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error) {
    // Only folders made here get 0700; an existing one keeps the mode its owner gave it.
    QStringList missing;
    // Walks up until a folder exists: for /h/.cache/t/x with /h/.cache present, missing is just
    // /h/.cache/t. Prepending keeps parents ahead of their children.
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
    // Until commit() the bytes go to a temporary file, which is discarded on any failure return.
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
