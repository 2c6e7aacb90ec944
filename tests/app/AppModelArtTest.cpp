// The album art of the media keys' player on virtual time against the simulated household: fetched from the
// coordinator that named it, in a job of its own while the polls go on, shown only for the track still
// shown, and simply absent when it cannot be had.
#include "tests/app/ControllerFixture.h"
#include "tests/support/AppModelProbe.h"

#include "tests/support/QtPrinters.h"
#include "tools/sim/Art.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using namespace test;

// The group plays Office's queue; each track names `art` (Office coordinates the group).
sim::Household withArt(const QString& first, const QString& second = u"/art/green.png"_s) {
    auto h = queueHousehold();
    h.speakers[kOfficeIndex].queue[0].art = first;
    h.speakers[kOfficeIndex].queue[1].art = second;
    h.speakers[kOfficeIndex].transport = sim::TransportState::playing;
    return h;
}

// The art requests sent so far, as "address path".
std::vector<QString> artRequests(const Controller& c) {
    std::vector<QString> sent;
    for (const auto& request : c.transport->requests()) {
        if (request.path.startsWith(QString(sim::kArtFolder)) || request.path.startsWith(u"/art"_s)) {
            sent.push_back(request.speaker + u' ' + request.path);
        }
    }
    return sent;
}

// One poll of the active target now, as the loop's tick polls.
Task<void> pollNow(Controller& c) {
    (void)co_await AppModelProbe::pollOnce(*c.model, *AppModelProbe::activeTarget(*c.model));
    AppModelProbe::publish(*c.model); // as the tick does
}

std::optional<QString> shownArt(const Controller& c) {
    const auto feed = c.model->statusFeed().mediaKeys;
    return feed.metadata ? feed.metadata->artURL : std::nullopt;
}

TEST(AppModelArtTest, TheTracksArtComesFromItsCoordinatorOnceAndFollowsTheTrack) {
    Controller c(kGroupID, withArt(u"/art/blue.png"_s));
    c.start();
    c.executor.runReady();
    const auto first = shownArt(c);
    ASSERT_TRUE(first) << "no art after start-up";
    EXPECT_EQ(c.model->state().artFileURL, first);
    QFile file(QUrl(*first).toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sim::artPicture(u"blue.png"_s));
    EXPECT_TRUE(QUrl(*first).toLocalFile().startsWith(c.dir.filePath(u"art"_s)));

    // The polls that follow find it in the cache: it is not fetched again.
    c.executor.advance(3 * PollSchedule::normal);
    EXPECT_EQ(artRequests(c), std::vector{kOffice + u" /art/blue.png"_s});
    EXPECT_EQ(shownArt(c), first);

    // The next track: its picture replaces the first at the next poll.
    c.transport->household().speakers[kOfficeIndex].trackIndex = 1;
    c.executor.advance(PollSchedule::normal);
    c.executor.runReady();
    const auto second = shownArt(c);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(c.model->statusFeed().mediaKeys.metadata->title, u"Two"_s);

    // Back to the first: shown with the poll that names it, from the cache, without a request.
    const auto sent = artRequests(c).size();
    c.transport->household().speakers[kOfficeIndex].trackIndex = 0;
    c.executor.advance(PollSchedule::normal);
    EXPECT_EQ(shownArt(c), first);
    EXPECT_EQ(artRequests(c).size(), sent);
}

// Art that cannot be had leaves the rest of the metadata, and every poll, as they would be without it.
TEST(AppModelArtTest, ArtThatCannotBeHadIsAbsentAndThePollsGoOn) {
    struct Row {
        const char* name;
        QString art;
        bool fetched; // a request was sent for it at all
    };
    const Row rows[] = {
        {"over 2 MiB", u"/art/huge.png"_s, true},
        {"slower than its timeout", u"/art/slow.png"_s, true},
        {"a page, not a picture", u"/art/not-an-image.png"_s, true},
        {"another speaker's picture", u"http://127.0.0.2:1400/art/red.png"_s, false},
        {"no picture there", u"/art/missing.png"_s, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Controller c(kGroupID, withArt(row.art));
        c.start();
        const auto started = c.sentAt(u"GetTransportInfo"_s).size();
        // Past the slow picture's answer and the art fetch's timeout; two ticks of the poll meanwhile.
        c.executor.advance(std::chrono::milliseconds(sim::kSlowArtDelayMs) + 2s);
        EXPECT_GE(c.sentAt(u"GetTransportInfo"_s).size(), started + 2) << "the polls waited for the art";

        EXPECT_EQ(c.model->state().artFileURL, std::nullopt);
        const auto metadata = c.model->statusFeed().mediaKeys.metadata;
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->artURL, std::nullopt);
        EXPECT_EQ(metadata->title, u"One"_s);
        EXPECT_EQ(metadata->artist, u"A"_s);
        EXPECT_EQ(metadata->album, u"X"_s);
        EXPECT_EQ(c.model->state().health.consecutiveFailures(), 0);
        const auto sent = artRequests(c);
        EXPECT_EQ(sent.size(), row.fetched ? 1u : 0u) << "asked again within the retry time";
        for (const auto& request : sent) {
            EXPECT_TRUE(request.startsWith(kOffice + u' ')) << request.toStdString();
        }
    }
}

// A picture that arrives after the user chose another target, or after the next track began, is not shown,
// not even for a moment.
TEST(AppModelArtTest, APictureForATrackNoLongerShownIsDropped) {
    struct Row {
        const char* name;
        std::function<void(Controller&)> meanwhile; // while the first track's picture is on its way
        std::optional<QString> activeAtEnd;
    };
    const Row rows[] = {
        {"back to the station", [](Controller& c) { c.model->perform(MenuAction::selectTarget(kBedroomID)); },
         kBedroomID},
        {"the next track, read by a poll",
         [](Controller& c) {
             c.transport->household().speakers[kOfficeIndex].trackIndex = 1;
             spawn(c.executor, pollNow(c));
             c.executor.runReady();
         },
         kGroupID},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto h = withArt(u"/art/blue.png"_s);
        h.speakers[kOfficeIndex].faults[u"/art/blue.png"_s] = {sim::FaultKind::slow, 0, 2000};
        Controller c(kBedroomID, h);
        c.start();
        ASSERT_EQ(c.model->state().artFileURL, std::nullopt) << "the station has no art";

        std::vector<std::optional<QString>> shown;
        c.model->setOnChange([&] { shown.push_back(shownArt(c)); });
        c.model->perform(MenuAction::selectTarget(kGroupID));
        c.executor.advance(500ms);
        ASSERT_EQ(artRequests(c).size(), 1u) << "the group's first poll asks for its picture";
        row.meanwhile(c);
        // The picture arrives at 2 s.
        c.executor.advance(3s);

        EXPECT_EQ(c.model->state().activeTargetID, row.activeAtEnd);
        const auto blueShown = std::count_if(shown.begin(), shown.end(), [&](const auto& art) {
            if (!art) {
                return false;
            }
            QFile file(QUrl(*art).toLocalFile());
            return file.open(QIODevice::ReadOnly) && file.readAll() == sim::artPicture(u"blue.png"_s);
        });
        EXPECT_EQ(blueShown, 0) << "the late picture was shown";
        if (row.activeAtEnd == kGroupID) {
            EXPECT_TRUE(shownArt(c)) << "the next track's own picture";
        } else {
            EXPECT_EQ(shownArt(c), std::nullopt);
        }
    }
}

TEST(AppModelArtTest, NoArtIsFetchedWhileTheMediaKeysAreOff) {
    Controller c(kGroupID, withArt(u"/art/blue.png"_s));
    c.model->perform(MenuAction::toggle(SettingToggle::mediaKeys));
    c.start();
    c.executor.advance(2 * PollSchedule::normal);
    EXPECT_TRUE(artRequests(c).empty());
    EXPECT_EQ(c.model->state().artFileURL, std::nullopt);

    // Switched on, the next poll reads the track and asks for its picture.
    c.model->perform(MenuAction::toggle(SettingToggle::mediaKeys));
    c.executor.advance(PollSchedule::normal);
    c.executor.runReady();
    EXPECT_EQ(artRequests(c).size(), 1u);
    EXPECT_TRUE(shownArt(c));
}

} // namespace
} // namespace tessary
