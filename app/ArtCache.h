// ArtCache: the album art of what the speakers play, as pictures on disk that the desktop can show by a
// file:// URL. A picture is fetched only from the speaker that named it (the target's own device, plain
// http), at most 2 MiB, must be a PNG, JPEG, GIF or WebP by its first bytes, and is kept in
// $XDG_CACHE_HOME/tessary/art/ under a hash of its URL, so the next ask is answered from disk. The folder
// holds at most about 50 files or 20 MiB; the pictures used longest ago go first. Art that cannot be had is
// absent: it is logged once and never becomes a failure of anything else, and a URL that failed is not
// asked for again for a while (every poll names it anew).
//
// Threading: main thread; artURL() is awaited from a job and never blocks the event loop on the network
// (the small file writes happen on the main thread). Lifetime: owned by whoever spawns the jobs that await
// it, declared before the JobScope that holds them, so that no job outlives it.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "platform/Clock.h"
#include "platform/Task.h"

#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tessary {

struct ArtCacheLimits {
    int maxFiles = 50;
    qint64 maxTotalBytes = 20 * 1024 * 1024;
    qint64 maxImageBytes = 2 * 1024 * 1024;
    // Art is worth less than the poll: a fetch may take no longer than a speaker's request.
    Duration fetchTimeout = std::chrono::seconds(5);
    // How long a URL that failed is left alone; every poll names it anew.
    Duration retryAfter = std::chrono::minutes(10);
};

// $XDG_CACHE_HOME/tessary/art (default ~/.cache/tessary/art).
QString defaultArtFolder();

// The speaker's own address for an art URI it reported: a path is taken relative to the speaker's HTTP
// server (http://host:1400/); an absolute URL must be plain http to that same host and port. Absent for
// anything else (another host, https, a file: URL, a URL with user information).
std::optional<QUrl> speakerArtURL(const QString& deviceHost, const QString& artURI);

// The kind of picture by its first bytes: "png", "jpg", "gif" or "webp"; absent for anything else.
std::optional<QString> imageKind(const QByteArray& bytes);

class ArtCache {
public:
    ArtCache(std::shared_ptr<HTTPTransport> transport, QString folder, ArtCacheLimits limits = {});
    ArtCache(const ArtCache&) = delete;
    ArtCache& operator=(const ArtCache&) = delete;

    // The file:// URL of the picture the speaker at `deviceHost` names by `artURI`, fetched first when it is
    // not on disk yet. Absent when it cannot be had, and at once while the same picture is already being
    // fetched by another job (the next poll finds it on disk).
    Task<std::optional<QString>> artURL(QString deviceHost, QString artURI);

    // Only what is on disk already, without fetching: for showing a track at once.
    std::optional<QString> cachedURL(const QString& deviceHost, const QString& artURI) const;

    const QString& folder() const { return folder_; }

private:
    std::optional<QString> cachedFile(const QString& key) const;
    Task<std::optional<QByteArray>> fetch(const QUrl& url);
    std::optional<QString> store(const QString& key, const QByteArray& image);
    void prune(const QString& keep) const;
    // Logs the first failure of a URL and remembers it for `retryAfter`.
    void failed(const QString& key, Instant now, const QString& url, const QString& reason);

    std::shared_ptr<HTTPTransport> transport_;
    QString folder_;
    ArtCacheLimits limits_;
    std::set<QString> fetching_;          // keys with a fetch under way
    std::map<QString, Instant> failedAt_; // keys that failed, and when
};

} // namespace tessary
