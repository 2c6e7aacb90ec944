#include "app/ArtCache.h"

#include "platform/Executor.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr int kSpeakerPort = 1400;
// Failures remembered at most; beyond that the oldest is forgotten (and may be logged again).
constexpr std::size_t kMaxRemembered = 256;
const QString kExtensions[] = {u"png"_s, u"jpg"_s, u"gif"_s, u"webp"_s};

// The file name without its extension: a hash of the whole URL fetched.
QString keyOf(const QUrl& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(40));
}

// Only files named as this cache names them count: a stray file of the user's is neither served nor removed.
bool isCacheFileName(const QString& name) {
    static const QRegularExpression pattern(u"^[0-9a-f]{40}\\.(png|jpg|gif|webp)$"_s);
    return pattern.match(name).hasMatch();
}

QString fileURL(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// A picture used now goes to the back of the line for removal.
void markUsed(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    }
}

} // namespace

QString defaultArtFolder() {
    return cacheHome() + u"/tessary/art"_s;
}

std::optional<QUrl> speakerArtURL(const QString& deviceHost, const QString& artURI) {
    QUrl base;
    base.setScheme(u"http"_s);
    base.setHost(deviceHost, QUrl::StrictMode);
    base.setPort(kSpeakerPort);
    base.setPath(u"/"_s);
    const QUrl reported(artURI.trimmed(), QUrl::StrictMode);
    // A host QUrl refuses leaves the base without one, and everything would resolve to no host at all.
    if (base.host().isEmpty() || !base.isValid() || !reported.isValid() || artURI.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // A path ("/getaa?...") is the speaker's own; "//other/x" names another host and is judged below.
    const QUrl url = base.resolved(reported);
    if (url.scheme() != u"http" || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 ||
        url.port(80) != kSpeakerPort || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<QString> imageKind(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return u"png"_s;
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return u"jpg"_s;
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return u"gif"_s;
    }
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return u"webp"_s;
    }
    return std::nullopt;
}

ArtCache::ArtCache(std::shared_ptr<HTTPTransport> transport, QString folder, ArtCacheLimits limits)
    : transport_(std::move(transport)), folder_(std::move(folder)), limits_(limits) {}

std::optional<QString> ArtCache::cachedFile(const QString& key) const {
    for (const auto& extension : kExtensions) {
        const QString path = folder_ + u'/' + key + u'.' + extension;
        const QFileInfo info(path);
        if (info.isFile() && !info.isSymLink()) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> ArtCache::cachedURL(const QString& deviceHost, const QString& artURI) const {
    const auto url = speakerArtURL(deviceHost, artURI);
    if (!url) {
        return std::nullopt;
    }
    const auto path = cachedFile(keyOf(*url));
    return path ? std::optional(fileURL(*path)) : std::nullopt;
}

Task<std::optional<QString>> ArtCache::artURL(QString deviceHost, QString artURI) {
    Executor& executor = co_await currentExecutor();
    const auto url = speakerArtURL(deviceHost, artURI);
    if (!url) {
        // Keyed by what was reported, so that each refused URI is logged once.
        failed(u"refused:"_s + deviceHost + u' ' + artURI, executor.now(), artURI,
               u"not from the speaker's own http server"_s);
        co_return std::nullopt;
    }
    const QString key = keyOf(*url);
    if (const auto path = cachedFile(key)) {
        markUsed(*path);
        co_return fileURL(*path);
    }
    if (fetching_.contains(key)) {
        co_return std::nullopt;
    }
    if (const auto failure = failedAt_.find(key);
        failure != failedAt_.end() && executor.now() - failure->second < limits_.retryAfter) {
        co_return std::nullopt;
    }

    fetching_.insert(key);
    // Also when the job is cancelled and destroyed inside the await: the next ask may fetch again.
    struct Release {
        std::set<QString>& set;
        QString key;
        ~Release() { set.erase(key); }
    } release{fetching_, key};

    const auto image = co_await fetch(*url);
    if (!image) {
        co_return std::nullopt;
    }
    const auto kind = imageKind(*image);
    if (!kind) {
        failed(key, executor.now(), url->toString(), u"not a PNG, JPEG, GIF or WebP picture"_s);
        co_return std::nullopt;
    }
    const auto stored = store(key + u'.' + *kind, *image);
    if (!stored) {
        failed(key, executor.now(), url->toString(), u"cannot be kept in %1"_s.arg(folder_));
        co_return std::nullopt;
    }
    failedAt_.erase(key);
    co_return fileURL(*stored);
}

Task<std::optional<QByteArray>> ArtCache::fetch(const QUrl& url) {
    Executor& executor = co_await currentExecutor();
    HTTPRequest request;
    request.url = url;
    request.timeout = limits_.fetchTimeout;
    request.wholeTimeout = limits_.fetchTimeout;
    request.maximumBodySize = limits_.maxImageBytes;
    const QString key = keyOf(url);
    auto result = co_await transport_->send(std::move(request));
    if (!result) {
        if (result.error().kind != TransportError::Kind::cancelled) {
            failed(key, executor.now(), url.toString(), result.error().description);
        }
        co_return std::nullopt;
    }
    if (result.value().statusCode != 200) {
        failed(key, executor.now(), url.toString(), u"HTTP status %1"_s.arg(result.value().statusCode));
        co_return std::nullopt;
    }
    // The transport holds to the limit; a transport that does not must not get a larger picture in.
    if (result.value().body.size() > limits_.maxImageBytes) {
        failed(key, executor.now(), url.toString(), u"larger than %1 bytes"_s.arg(limits_.maxImageBytes));
        co_return std::nullopt;
    }
    co_return std::move(result).value().body;
}

std::optional<QString> ArtCache::store(const QString& fileName, const QByteArray& image) {
    const QString path = folder_ + u'/' + fileName;
    QString error;
    if (!writePrivateFile(path, image, &error)) {
        Log::art().error("cannot write %{public}s: %{public}s", path, error);
        return std::nullopt;
    }
    prune(fileName);
    return path;
}

void ArtCache::prune(const QString& keep) const {
    struct Entry {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    std::vector<Entry> entries;
    qint64 total = 0;
    const auto infos = QDir(folder_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const auto& info : infos) {
        if (!isCacheFileName(info.fileName()) || info.isSymLink()) {
            continue;
        }
        entries.push_back({info.filePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    // Oldest first; the name breaks ties so that the order does not depend on the folder's.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    auto count = qsizetype(entries.size());
    for (const auto& entry : entries) {
        if (count <= limits_.maxFiles && total <= limits_.maxTotalBytes) {
            break;
        }
        // The picture just fetched stays, even alone over the limit: it is what the desktop is about to show.
        if (QFileInfo(entry.path).fileName() == keep) {
            continue;
        }
        if (QFile::remove(entry.path)) {
            --count;
            total -= entry.size;
        }
    }
}

void ArtCache::failed(const QString& key, Instant now, const QString& url, const QString& reason) {
    const bool known = failedAt_.contains(key);
    failedAt_[key] = now;
    if (known) {
        return;
    }
    Log::art().notice("no album art from %{private}s: %{public}s", url, reason);
    if (failedAt_.size() > kMaxRemembered) {
        const auto oldest =
            std::min_element(failedAt_.begin(), failedAt_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        failedAt_.erase(oldest);
    }
}

} // namespace tessary
