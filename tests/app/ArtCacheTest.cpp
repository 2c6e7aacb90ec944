/*
 * Tests three things: how an art URI is turned into a fetchable URL on the speaker's own HTTP
 * server, how an image's kind is read from its first bytes, and how ArtCache fetches, stores,
 * remembers failures and prunes pictures. The fixture gives each cache a temporary folder, a
 * ManualExecutor for virtual time and a FakeHTTPTransport whose handler supplies every reply. ask
 * runs one artURL coroutine to completion, and fetches counts what reached the transport. The
 * pruning tests plant files with chosen modification times, because the cache removes the oldest
 * first.
 */
#include "app/ArtCache.h"

#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using test::FakeHTTPTransport;
using Kind = TransportError::Kind;

// Both pictures are 100 bytes (8 + 92 and 4 + 96), so the byte limits in the pruning rows come out
// in round hundreds.
const QByteArray kPNG = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(92, 'p');
const QByteArray kJPEG = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(96, 'j');
const QString kSpeaker = u"192.168.1.20"_s;

// Only relative paths and absolute http URLs on the same host and port 1400 give a URL. Another
// host, another scheme, another port, the default port, user information, an empty URI or an
// invalid host all give nullopt.
TEST(SpeakerArtURL, OnlyTheSpeakersOwnHTTPServer) {
    struct Row {
        const char* name;
        QString host;
        QString uri;
        std::optional<QString> expected;
    };
    const std::vector<Row> rows = {
        // QUrl writes escapes in capitals; the speaker reads them either way.
        {"a path on the speaker, query kept", kSpeaker, u"/getaa?s=1&u=x-sonos-spotify%3atrack%3a1"_s,
         u"http://192.168.1.20:1400/getaa?s=1&u=x-sonos-spotify%3Atrack%3A1"_s},
        {"a path without its slash", kSpeaker, u"getaa?s=1"_s, u"http://192.168.1.20:1400/getaa?s=1"_s},
        {"blanks around it", kSpeaker, u"  /art.png \n"_s, u"http://192.168.1.20:1400/art.png"_s},
        {"absolute, same host and port", kSpeaker, u"http://192.168.1.20:1400/a.jpg"_s,
         u"http://192.168.1.20:1400/a.jpg"_s},
        {"absolute, another host", kSpeaker, u"http://192.168.1.21:1400/a.jpg"_s, std::nullopt},
        {"a CDN", kSpeaker, u"http://i.scdn.example/image/ab67"_s, std::nullopt},
        {"scheme-relative to another host", kSpeaker, u"//192.168.1.21:1400/a.jpg"_s, std::nullopt},
        {"same host, https", kSpeaker, u"https://192.168.1.20:1400/a.jpg"_s, std::nullopt},
        {"same host, another port", kSpeaker, u"http://192.168.1.20:8080/a.jpg"_s, std::nullopt},
        {"same host, default port", kSpeaker, u"http://192.168.1.20/a.jpg"_s, std::nullopt},
        {"user information", kSpeaker, u"http://me@192.168.1.20:1400/a.jpg"_s, std::nullopt},
        {"a file", kSpeaker, u"file:///etc/passwd"_s, std::nullopt},
        {"empty", kSpeaker, u""_s, std::nullopt},
        {"no device host", u""_s, u"/a.jpg"_s, std::nullopt},
        {"a host that is no host", u"a b"_s, u"/a.jpg"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto got = speakerArtURL(row.host, row.uri);
        // The fully encoded form writes escapes in capitals, so the lowercase escapes in the first
        // row's input come back uppercased.
        EXPECT_EQ(got ? std::optional(got->toString(QUrl::FullyEncoded)) : std::nullopt, row.expected)
            << row.name;
    }
}

TEST(ImageKind, ByTheFirstBytes) {
    struct Row {
        QByteArray bytes;
        std::optional<QString> kind;
    };
    // A kind needs the whole signature: a cut-off PNG header, a RIFF of another type, or 11 bytes
    // stopping inside WEBP all give nullopt, as does an empty body.
    for (const auto& row : std::initializer_list<Row>{
             {kPNG, u"png"_s},
             {kJPEG, u"jpg"_s},
             {"GIF89a\x01\x00", u"gif"_s},
             {"GIF87a", u"gif"_s},
             {QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), u"webp"_s},
             {QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), std::nullopt},
             {QByteArray("RIFF\x10\x00\x00\x00WEB", 11), std::nullopt},
             {"RIFF", std::nullopt},
             {QByteArray("\x89PNG\r\n", 6), std::nullopt},
             {"<html>not found</html>", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(imageKind(row.bytes), row.kind) << row.bytes.toHex().toStdString();
    }
}

// A cache in a folder of its own, on virtual time, over a transport answering from memory.
class ArtCacheTest : public testing::Test {
protected:
    // Every folder and file check below sits inside this temporary directory, so nothing else can
    // run without it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Each call replaces both the transport and the cache, so the fetch count restarts at zero and
    // no failure memory carries over between table rows.
    void makeCache(FakeHTTPTransport::Handler handler, ArtCacheLimits limits = {}) {
        transport = std::make_shared<FakeHTTPTransport>(std::move(handler));
        cache = std::make_unique<ArtCache>(transport, folder(), limits);
    }
    void makeCache(FakeHTTPTransport::AsyncHandler handler, ArtCacheLimits limits = {}) {
        transport = std::make_shared<FakeHTTPTransport>(std::move(handler));
        cache = std::make_unique<ArtCache>(transport, folder(), limits);
    }

    // runUntilIdle also runs the replies that FakeHTTPTransport::after delays, so the result is
    // final when ask returns.
    std::optional<QString> ask(const QString& uri, const QString& host = kSpeaker) {
        std::optional<QString> result;
        spawn(executor,
              [](ArtCache& cache, QString host, QString uri, std::optional<QString>& result) -> Task<void> {
                  result = co_await cache.artURL(std::move(host), std::move(uri));
              }(*cache, host, uri, result));
        executor.runUntilIdle();
        return result;
    }

    // The folder sits two levels below the temporary directory, which lets the unwritable-folder
    // test block it by putting a file at the tessary level.
    QString folder() const { return dir.path() + u"/tessary/art"_s; }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
    std::size_t fetches() const { return transport->requests().size(); }

    // A file as a fetch would have left it, `age` ago.
    void plantFile(const QString& name, qint64 bytes, std::chrono::seconds age) {
        // mkpath is needed because the cache may not have created its folder yet. The modification
        // time set age seconds back is the age that pruning sorts by.
        QDir().mkpath(folder());
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age.count()),
                         QFileDevice::FileModificationTime);
    }

    QTemporaryDir dir;
    ManualExecutor executor;
    std::shared_ptr<FakeHTTPTransport> transport;
    std::unique_ptr<ArtCache> cache;
};

TEST_F(ArtCacheTest, FetchesOnceFromTheSpeakerAndAnswersFromDiskAfter) {
    makeCache([](const HTTPRequest&) { return FakeHTTPTransport::reply(200, kPNG); });
    EXPECT_EQ(cache->cachedURL(kSpeaker, u"/getaa?s=1&u=a"_s), std::nullopt);

    const auto url = ask(u"/getaa?s=1&u=a"_s);
    ASSERT_TRUE(url);
    ASSERT_EQ(fetches(), 1u);
    const HTTPRequest& sent = transport->requests()[0];
    EXPECT_EQ(sent.url.toString(), u"http://192.168.1.20:1400/getaa?s=1&u=a"_s);
    EXPECT_EQ(sent.method, "GET");
    // The request is capped at 2 MiB (2 × 1024 × 1024 = 2097152 bytes) and at 5 s overall.
    // value_or(max) makes a request with no whole timeout fail the check.
    EXPECT_EQ(sent.maximumBodySize, 2 * 1024 * 1024);
    EXPECT_LE(sent.wholeTimeout.value_or(Duration::max()), std::chrono::seconds(5));

    const QUrl fileURL(*url);
    ASSERT_TRUE(fileURL.isLocalFile()) << url->toStdString();
    QFile file(fileURL.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kPNG);
    EXPECT_TRUE(fileURL.toLocalFile().endsWith(u".png"_s));
    // The stored picture must be readable by its owner only, not by group or others.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // The same picture asked by its absolute form is the same file, and nothing is fetched again.
    EXPECT_EQ(ask(u"http://192.168.1.20:1400/getaa?s=1&u=a"_s), url);
    // cachedURL answers from disk alone and triggers no fetch, which the unchanged count on the
    // next line confirms.
    EXPECT_EQ(cache->cachedURL(kSpeaker, u"/getaa?s=1&u=a"_s), url);
    EXPECT_EQ(fetches(), 1u);
    // Another picture is another file.
    const auto other = ask(u"/getaa?s=1&u=b"_s);
    ASSERT_TRUE(other);
    EXPECT_NE(other, url);
    EXPECT_EQ(files().size(), 2);
}

TEST_F(ArtCacheTest, WhatCannotBeHadIsAbsentAndLeavesNothing) {
    struct Row {
        const char* name;
        QString uri;
        HTTPResult answer;
        std::size_t fetches;
    };
    const std::vector<Row> rows = {
        {"another host", u"http://192.168.1.99:1400/a.png"_s, FakeHTTPTransport::reply(200, kPNG), 0},
        {"https", u"https://192.168.1.20:1400/a.png"_s, FakeHTTPTransport::reply(200, kPNG), 0},
        {"too large", u"/huge.png"_s, FakeHTTPTransport::failure(Kind::tooLarge), 1},
        {"a transport that ignores the size limit", u"/huge.png"_s,
         FakeHTTPTransport::reply(200, kPNG + QByteArray(2 * 1024 * 1024, 'p')), 1},
        {"timed out", u"/slow.jpg"_s, FakeHTTPTransport::failure(Kind::timedOut), 1},
        {"cannot connect", u"/a.png"_s, FakeHTTPTransport::failure(Kind::cannotConnect), 1},
        {"not found", u"/gone.png"_s, FakeHTTPTransport::reply(404, kPNG), 1},
        {"not an image", u"/page.png"_s, FakeHTTPTransport::reply(200, "<html>hello</html>"), 1},
        {"an empty body", u"/empty.png"_s, FakeHTTPTransport::reply(200), 1},
    };
    // Rows with 0 fetches are rejected before the transport is asked. For the others, the second
    // ask must add neither a fetch nor a log line, so the failure is remembered per URI. The
    // oversized-reply row (100 + 2097152 bytes) shows the cache enforces the size cap itself.
    for (const auto& row : rows) {
        makeCache([&](const HTTPRequest&) { return row.answer; });
        LogCapture capture;
        EXPECT_EQ(ask(row.uri), std::nullopt) << row.name;
        EXPECT_EQ(fetches(), row.fetches) << row.name;
        EXPECT_TRUE(files().isEmpty()) << row.name;
        // Every poll names the art again: the second ask neither fetches nor logs again.
        EXPECT_EQ(ask(row.uri), std::nullopt) << row.name;
        EXPECT_EQ(fetches(), row.fetches) << row.name;
        EXPECT_EQ(capture.lines().size(), 1u) << row.name;
    }
}

// A failure is held for more than 9 and at most 11 virtual minutes. The ask at 9 min gets nullopt
// without a fetch; the ask at 11 min fetches again and gets the handler's second, successful
// answer.
TEST_F(ArtCacheTest, AFailedPictureIsAskedForAgainOnlyAfterAWhile) {
    int answered = 0;
    makeCache([&](const HTTPRequest&) {
        return ++answered == 1 ? FakeHTTPTransport::failure(Kind::cannotConnect)
                               : FakeHTTPTransport::reply(200, kJPEG);
    });
    EXPECT_EQ(ask(u"/a.jpg"_s), std::nullopt);
    executor.advance(std::chrono::minutes(9));
    EXPECT_EQ(ask(u"/a.jpg"_s), std::nullopt);
    EXPECT_EQ(fetches(), 1u);
    executor.advance(std::chrono::minutes(2));
    const auto url = ask(u"/a.jpg"_s);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->endsWith(u".jpg"_s));
    EXPECT_EQ(fetches(), 2u);
}

// Three asks for one picture start before the 2 s reply arrives. Only the first fetches; the other
// two get nullopt instead of waiting for it. The disk then serves later asks.
TEST_F(ArtCacheTest, OneFetchPerPictureAtATime) {
    makeCache([](const HTTPRequest&) {
        return FakeHTTPTransport::after(std::chrono::seconds(2), FakeHTTPTransport::reply(200, kPNG));
    });
    std::vector<std::optional<QString>> results(3);
    for (std::size_t i = 0; i < results.size(); ++i) {
        spawn(executor, [](ArtCache& cache, std::optional<QString>& result) -> Task<void> {
            result = co_await cache.artURL(kSpeaker, u"/a.png"_s);
        }(*cache, results[i]));
    }
    executor.runUntilIdle();
    EXPECT_EQ(fetches(), 1u);
    EXPECT_TRUE(results[0]);
    EXPECT_EQ(results[1], std::nullopt);
    EXPECT_EQ(results[2], std::nullopt);
    EXPECT_EQ(ask(u"/a.png"_s), results[0]);
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(ArtCacheTest, ACancelledFetchLeavesThePictureFreeToFetchAgain) {
    makeCache([](const HTTPRequest&) {
        return FakeHTTPTransport::after(std::chrono::seconds(2), FakeHTTPTransport::reply(200, kPNG));
    });
    std::optional<QString> result = u"unset"_s;
    auto job = spawn(executor, [](ArtCache& cache, std::optional<QString>& result) -> Task<void> {
        result = co_await cache.artURL(kSpeaker, u"/a.png"_s);
    }(*cache, result));
    // Stops halfway through the 2 s reply, so the fetch is still outstanding when the job is
    // cancelled.
    executor.runUntilIdle(std::chrono::seconds(1));
    job.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(result, std::nullopt);
    // Succeeding with a second fetch shows the cancelled fetch no longer counts as in progress.
    // Otherwise this ask would get nullopt, as the duplicates above do.
    EXPECT_TRUE(ask(u"/a.png"_s));
    EXPECT_EQ(fetches(), 2u);
}

// Planted files a, b and c are 100 bytes each, aged 300, 200 and 100 s, and the new picture is the
// newest. With maxTotalBytes 350 the total of 400 drops a, leaving 300. With 150, only the new
// picture's 100 fits. With 50 the new picture is still kept.
TEST_F(ArtCacheTest, PrunesTheOldestByCountAndBySize) {
    const QString a = QString(40, u'a') + u".png"_s;
    const QString b = QString(40, u'b') + u".jpg"_s;
    const QString c = QString(40, u'c') + u".gif"_s;
    struct Row {
        const char* name;
        ArtCacheLimits limits;
        QStringList kept; // of the planted files, besides the new picture
    };
    const std::vector<Row> rows = {
        {"three files at most", {.maxFiles = 3}, {b, c}},
        {"two files at most", {.maxFiles = 2}, {c}},
        {"350 bytes at most: 4 × 100 is over by one file", {.maxTotalBytes = 350}, {b, c}},
        {"150 bytes at most: only the new picture fits", {.maxTotalBytes = 150}, {}},
        {"the new picture stays even when it alone is too large", {.maxTotalBytes = 50}, {}},
        {"within both", {.maxFiles = 4, .maxTotalBytes = 400}, {a, b, c}},
    };
    for (const auto& row : rows) {
        // Each row starts from an empty folder so files kept by one row cannot affect the next.
        QDir(folder()).removeRecursively();
        plantFile(a, 100, std::chrono::seconds(300));
        plantFile(b, 100, std::chrono::seconds(200));
        plantFile(c, 100, std::chrono::seconds(100));
        plantFile(u"notes.txt"_s, 5000, std::chrono::seconds(900)); // not ours: neither counted nor removed
        makeCache([](const HTTPRequest&) { return FakeHTTPTransport::reply(200, kPNG); }, row.limits);
        const auto url = ask(u"/new.png"_s);
        ASSERT_TRUE(url) << row.name;
        QStringList expected = row.kept;
        expected << QFileInfo(QUrl(*url).toLocalFile()).fileName() << u"notes.txt"_s;
        expected.sort();
        EXPECT_EQ(files(), expected) << row.name;
    }
}

// With maxFiles 2, the first picture is backdated to 600 s ago and a planted file to 300 s ago.
// Without the refresh on the hit, fetching the second picture would evict the first one instead of
// the planted file.
TEST_F(ArtCacheTest, APictureShownAgainIsKeptOverOlderOnes) {
    makeCache([](const HTTPRequest&) { return FakeHTTPTransport::reply(200, kPNG); }, {.maxFiles = 2});
    const auto first = ask(u"/first.png"_s);
    ASSERT_TRUE(first);
    const QString firstPath = QUrl(*first).toLocalFile();
    {
        QFile file(firstPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600), QFileDevice::FileModificationTime);
    }
    const QString older = QString(40, u'0') + u".png"_s;
    plantFile(older, 100, std::chrono::seconds(300));
    // A hit makes the first picture the newest; the planted one is then the oldest and goes.
    EXPECT_EQ(ask(u"/first.png"_s), first);
    ASSERT_TRUE(ask(u"/second.png"_s));
    EXPECT_TRUE(QFile::exists(firstPath));
    EXPECT_FALSE(QFile::exists(folder() + u'/' + older));
    EXPECT_EQ(files().size(), 2);
}

// The cache cannot create its folder here. The fetch still happens (one request), but with nowhere
// to store the picture artURL gives nullopt.
TEST_F(ArtCacheTest, AFolderThatCannotBeWrittenGivesNoArt) {
    QFile blocker(dir.path() + u"/tessary"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    makeCache([](const HTTPRequest&) { return FakeHTTPTransport::reply(200, kPNG); });
    EXPECT_EQ(ask(u"/a.png"_s), std::nullopt);
    EXPECT_EQ(fetches(), 1u);
}

} // namespace
} // namespace tessary
