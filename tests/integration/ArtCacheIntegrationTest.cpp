// The album-art cache over the real transport against the simulator's household of art: each speaker's
// track names one picture, good or bad, and only the good ones from the speaker itself end up on disk.
#include "SonosKit/SonosClient.h"
#include "SonosKit/URLSessionTransport.h"
#include "app/ArtCache.h"
#include "tests/support/SimulatorFixture.h"
#include "tools/sim/HouseholdFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

class ArtCacheIntegrationTest : public test::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(dir.isValid());
        const auto file =
            sim::loadHousehold(QStringLiteral(TESSARY_SOURCE_DIR "/tools/sim/examples/household-art.json"));
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        start(file.household);
    }

    // What the speaker at `ip` names as its track's art, and what the cache makes of it.
    std::pair<std::optional<QString>, std::optional<QString>> artOf(const QString& ip) {
        const auto track = run(client.trackInfo(ip));
        if (!track || !*track || !track->value().artURI) {
            return {};
        }
        const QString uri = *track->value().artURI;
        return {uri, run(cache.artURL(ip, uri)).value_or(std::nullopt)};
    }

    QTemporaryDir dir;
    std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>(5s);
    SonosClient client{transport};
    // A second's patience keeps the slow picture's test short; it answers after eight.
    ArtCache cache{transport, dir.path() + u"/art"_s, {.fetchTimeout = 1s}};
};

TEST_F(ArtCacheIntegrationTest, OnlyRealPicturesFromTheSpeakerItselfAreKept) {
    struct Row {
        const char* room;
        QString ip;
        QString artURI;
        bool kept;
    };
    const std::vector<Row> rows = {
        {"Living Room", u"127.0.0.2"_s, u"/art/blue.png"_s, true},
        {"Kitchen: over 2 MiB", u"127.0.0.3"_s, u"/art/huge.png"_s, false},
        {"Office: slower than the timeout", u"127.0.0.4"_s, u"/art/slow.png"_s, false},
        {"Den: a page, not a picture", u"127.0.0.5"_s, u"/art/not-an-image.png"_s, false},
        {"Bedroom: another speaker's picture", u"127.0.0.6"_s, u"http://127.0.0.2:1400/art/red.png"_s, false},
    };
    for (const auto& row : rows) {
        const auto [uri, url] = artOf(row.ip);
        EXPECT_EQ(uri, row.artURI) << row.room;
        EXPECT_EQ(url.has_value(), row.kept) << row.room;
        if (url) {
            QFile file(QUrl(*url).toLocalFile());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.room;
            EXPECT_EQ(imageKind(file.readAll()), u"png"_s) << row.room;
        }
    }
    EXPECT_EQ(QDir(cache.folder()).entryList(QDir::Files).size(), 1);

    // Nothing was asked of another host than the one that named the picture.
    for (const auto& request : simulator->requests()) {
        EXPECT_NE(request.path, u"/art/red.png"_s) << "fetched from " << request.speaker.toStdString();
    }

    // The radio names no art; the kept picture is not fetched again.
    EXPECT_EQ(artOf(u"127.0.0.7"_s).first, std::nullopt);
    const auto fetched = simulator->requests().size();
    const auto again = artOf(u"127.0.0.2"_s).second;
    EXPECT_TRUE(again);
    EXPECT_EQ(simulator->requests().size(), fetched + 1) << "only GetPositionInfo";
}

} // namespace
} // namespace tessary
