// PrivateFile: the user's own small files that are not settings (the remembered household of tessary-cli):
// where the XDG cache folder is, and reading and writing a file so that nobody else's file is ever taken for
// ours and nobody else can read what we wrote.
//
// Threading: blocking file calls, for any thread; keeps no state.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessary {

// $XDG_CACHE_HOME, or ~/.cache when it is unset, empty or relative (the XDG rule).
QString cacheHome();

// The whole file, or absent when it is missing or unreadable, is not a regular file (a symbolic link, a
// folder, a pipe or a device), belongs to another user, or holds more than `maxSize` bytes. Opening never
// blocks and never follows a link, so a pipe or a link planted under the name is refused, not waited on.
std::optional<QByteArray> readOwnRegularFile(const QString& path, qint64 maxSize);

// Writes `bytes` atomically (a temporary file renamed over the old one) with mode 0600, creating the missing
// folders with mode 0700. False, with the reason in `error`, when it could not; the old file then stays.
bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace tessary
