// The controller's behaviour as a user meets it when things go wrong: recovery from a lost connection, late
// favorites, the volume display's expiry, the rediscovery back-off, a failed mute read, and every operation
// broken at each of its requests in turn. Each test names the fault it would catch.
#include "tests/app/ControllerFixture.h"

#include "tests/support/AppModelProbe.h"
#include "tests/support/FailingTransport.h"
#include "tests/support/QtPrinters.h"
#include "tools/sim/Favorites.h"
#include "tools/sim/Soap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using namespace test;

// The controller's state is read only through these, so that a change of its shape is made here alone.
bool connectionLost(const Controller& c) {
    return c.model->state().health.connectionLost();
}
StatusIcon icon(const Controller& c) {
    return c.model->state().icon;
}
TransportState transport(const Controller& c) {
    return c.model->state().transport;
}
std::optional<int> volume(const Controller& c) {
    return c.model->state().volume;
}
std::optional<int> pendingScrollVolume(const Controller& c) {
    return AppModelProbe::pendingScrollVolume(*c.model);
}
// The target a restart would choose.
std::optional<QString> defaultTarget(const Controller& c) {
    return c.model->state().settings.defaultTargetID;
}
bool muted(const Controller& c) {
    return c.model->state().muted;
}
// The title as the shell last drew it, or would draw it now.
QString title(const Controller& c) {
    return c.model->statusFeed().title;
}
// The message the title shows now, if any.
std::optional<QString> message(const Controller& c) {
    const auto& shown = c.model->state().transientMessage;
    return shown && shown->until > c.executor.now() ? std::optional(shown->text) : std::nullopt;
}
QStringList favoriteTitles(const Controller& c) {
    QStringList titles;
    for (const auto& favorite : c.model->state().favorites) {
        titles << favorite.title;
    }
    return titles;
}

// What the user sees that the speakers decide; the display values expire by themselves and the favorites are
// read once per target, so both are left out.
struct Seen {
    std::vector<Target> targets;
    std::optional<QString> activeTargetID;
    TransportState transport;
    std::optional<int> volume;
    bool muted;
    PlaybackCapabilities playback;
    NowPlaying nowPlaying;
    PollHealth health;
    StatusIcon icon;

    bool operator==(const Seen&) const = default;
};

// The track's position is left out: it moves with time, and two controllers poll at different instants.
Seen seen(const Controller& c) {
    const ControllerState& m = c.model->state();
    NowPlaying playing = m.nowPlaying;
    playing.position.reset();
    return {m.targets,  m.activeTargetID, m.transport, m.volume, m.muted,
            m.playback, playing,          m.health,    m.icon};
}

void PrintTo(const Seen& s, std::ostream* out) {
    *out << s.targets.size() << " target(s), active " << s.activeTargetID.value_or(u"none"_s).toStdString()
         << ", transport " << int(s.transport) << ", volume " << s.volume.value_or(-1) << ", muted "
         << s.muted << ", lost " << s.health.connectionLost() << ", failures "
         << s.health.consecutiveFailures() << ", icon " << int(s.icon) << ", title "
         << s.nowPlaying.title.value_or(QString()).toStdString();
}

// Moves virtual time in small steps until `done` holds; false when it never did within `limit`.
bool advanceUntil(Controller& c, const std::function<bool()>& done, Duration limit = 10min) {
    for (Duration waited{}; !done(); waited += 100ms) {
        if (waited >= limit) {
            return false;
        }
        c.executor.advance(100ms);
    }
    return true;
}

// A started controller whose speakers all stopped answering; at the end the connection has just been lost
// (the first rediscovery found nobody), and the next retry is 30 s away.
struct LostSpeakers : Controller {
    explicit LostSpeakers(std::optional<QString> target = kGroupID, sim::Household speakers = household())
        : Controller(std::move(target), std::move(speakers)) {
        start();
        speakersFound = found;
        refuseEverything(true);
        found.clear();
        lost = advanceUntil(*this, [this] { return connectionLost(*this); });
    }
    void speakersComeBack() {
        refuseEverything(false);
        found = speakersFound;
    }
    std::vector<SonosDevice> speakersFound;
    bool lost = false;
};

TEST(ControllerGuardTest, ARediscoveryThatFindsTheSpeakersAgainClearsConnectionLostAtOnce) {
    LostSpeakers c;
    ASSERT_TRUE(c.lost);
    ASSERT_EQ(icon(c), StatusIcon::warning);
    // The speakers come back while the next rediscovery listens: its probe poll answers, not a later tick.
    const auto rediscoveries = c.discoveries.size();
    ASSERT_TRUE(advanceUntil(c, [&] { return c.discoveries.size() > rediscoveries; }));
    const Duration began = c.discoveries.back();
    c.speakersComeBack();
    c.executor.advance(Timeouts::discoveryWindow);
    c.executor.runReady();
    EXPECT_FALSE(connectionLost(c));
    EXPECT_EQ(icon(c), StatusIcon::play);
    ASSERT_FALSE(c.changes.empty());
    EXPECT_EQ(c.changes.back(), began + Timeouts::discoveryWindow) << "published when the rediscovery ended";
}

TEST(ControllerGuardTest, WhileTheConnectionIsLostACommandOrANetworkChangeMakesTheNextTickRetry) {
    const struct {
        const char* name;
        std::function<void(Controller&)> act;
    } rows[] = {
        {"a volume preset", [](Controller& c) { c.model->perform(MenuAction::setVolume(50)); }},
        {"mute", [](Controller& c) { c.model->perform(MenuAction::toggleMute()); }},
        {"next", [](Controller& c) { c.model->perform(MenuAction::next()); }},
        {"a wheel notch", [](Controller& c) { c.model->scrolled(-ScrollAccumulator::unitsPerStep); }},
        {"a network change", [](Controller& c) { c.model->networkChanged(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LostSpeakers c;
        ASSERT_TRUE(c.lost);
        // Part of the way into the 30 s back-off, the speakers answer again and the user acts.
        c.executor.advance(6s);
        c.speakersComeBack();
        const qint64 actedAt = c.transport->elapsedMs();
        row.act(c);
        c.executor.advance(PollSchedule::normal);
        const auto polls = c.sentAt(u"GetTransportInfo"_s);
        ASSERT_FALSE(polls.empty());
        EXPECT_GT(polls.back(), actedAt) << "the tick after it polled";
        EXPECT_FALSE(connectionLost(c));
        EXPECT_NE(icon(c), StatusIcon::warning);
    }
}

// A Browse answer listing `favorites`, as a speaker with favorites of its own would give it.
QByteArray browseReply(const std::vector<sim::Favorite>& favorites) {
    const auto count = QString::number(favorites.size());
    return sim::soapResponse(sim::Service::contentDirectory, u"Browse"_s,
                             {{u"Result"_s, sim::favoritesDocument(favorites, 0, favorites.size())},
                              {u"NumberReturned"_s, count},
                              {u"TotalMatches"_s, count},
                              {u"UpdateID"_s, u"1"_s}});
}

sim::Favorite station(const QString& id, const QString& name) {
    sim::Favorite favorite;
    favorite.kind = sim::FavoriteKind::station;
    favorite.id = id;
    favorite.title = name;
    favorite.uri = u"x-sonosapi-stream:"_s + id + u"?sid=254"_s;
    favorite.description = u"TuneIn Station"_s;
    return favorite;
}

// The household's favorites are the group's (asked of Office); Bedroom answers with a list of its own.
sim::Household twoFavoriteLists() {
    auto h = household();
    h.favorites = {station(u"FV:2/1"_s, u"Morning News"_s), station(u"FV:2/2"_s, u"Jazz Radio"_s)};
    h.speakers[kBedroomIndex].replies[u"Browse"_s] =
        browseReply({station(u"FV:2/9"_s, u"Bedtime Stories"_s)});
    return h;
}
const QStringList kGroupFavorites{u"Morning News"_s, u"Jazz Radio"_s};
const QStringList kBedroomFavorites{u"Bedtime Stories"_s};

TEST(ControllerGuardTest, FavoritesAnsweredForATargetTheUserLeftNeverReplaceTheNewTargets) {
    const struct {
        const char* name;
        QString from;
        sim::SpeakerIndex slow; // whose favorites take 800 ms
        QString passing;        // chosen, then left before its favorites came
        QString to;
        QStringList expected;
    } rows[] = {
        {"Bedroom's come after the group is chosen again", kGroupID, kBedroomIndex, kBedroomID, kGroupID,
         kGroupFavorites},
        {"the group's come after Bedroom is chosen again", kBedroomID, kOfficeIndex, kGroupID, kBedroomID,
         kBedroomFavorites},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Controller c(row.from, twoFavoriteLists());
        c.start();
        c.transport->household().speakers[row.slow].faults[u"Browse"_s] = {sim::FaultKind::slow, 0, 800};
        c.model->perform(MenuAction::selectTarget(row.passing));
        c.executor.advance(100ms);
        c.model->perform(MenuAction::selectTarget(row.to));
        c.executor.advance(100ms);
        ASSERT_EQ(favoriteTitles(c), row.expected) << "the new target's own favorites came first";
        c.executor.advance(2s);
        EXPECT_EQ(favoriteTitles(c), row.expected);
    }
}

TEST(ControllerGuardTest, TheVolumeShownInTheTitleExpiresOnAStartedController) {
    Controller c;
    c.start(); // at 2 s; the loop's next tick is at 7 s, so only the expiry publishes in between
    ASSERT_EQ(transport(c), TransportState::paused);
    const QString before = title(c);
    const Duration chosen = c.executor.elapsed();
    c.model->perform(MenuAction::setVolume(50));
    c.executor.runReady();
    EXPECT_TRUE(title(c).contains(u"50%"_s)) << title(c).toStdString();
    c.executor.advance(kDisplayTime - 1ms);
    EXPECT_TRUE(title(c).contains(u"50%"_s)) << title(c).toStdString();
    EXPECT_LT(c.changes.back(), chosen + kDisplayTime);
    c.executor.advance(100ms);
    EXPECT_EQ(title(c), before);
    // The shell draws the title only when told; a publish soon after the volume goes is what clears it.
    EXPECT_GE(c.changes.back(), chosen + kDisplayTime) << "the shell is told when the volume goes";
    EXPECT_LE(c.changes.back(), chosen + kDisplayTime + 100ms);
}

TEST(ControllerGuardTest, RediscoveriesThatFindNothingSpaceOutAsTheBackOffSays) {
    Controller c;
    c.found.clear();
    c.start();
    c.executor.advance(30min);
    // Each wait counts from the end of start-up's discovery, then from the start of the last rediscovery;
    // the tick that finds it due comes at most one discovery window and one poll interval later.
    const Duration delays[] = {30s, 60s, 120s, 240s, 300s, 300s};
    ASSERT_GE(c.discoveries.size(), std::size(delays) + 1);
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        const Duration from = i == 0 ? c.discoveries[0] + Timeouts::discoveryWindow : c.discoveries[i];
        const Duration waited = c.discoveries[i + 1] - from;
        EXPECT_GE(waited, delays[i]) << i;
        EXPECT_LT(waited, delays[i] + Timeouts::discoveryWindow + PollSchedule::normal) << i;
    }
    EXPECT_FALSE(connectionLost(c)) << "with no speakers known, nothing was lost";
    EXPECT_EQ(icon(c), StatusIcon::disconnected);
}

TEST(ControllerGuardTest, AFailingMuteReadKeepsTheMuteStateShownWhileTheRestUpdates) {
    const struct {
        const char* name;
        sim::Fault fault;
    } rows[] = {
        {"refused", {sim::FaultKind::upnpError, 501, 0}},
        {"never answered", {sim::FaultKind::hang, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto h = household();
        h.speakers[kBedroomIndex].muted = true;
        Controller c(kBedroomID, h);
        c.start();
        ASSERT_TRUE(muted(c));
        auto& bedroom = c.transport->household().speakers[kBedroomIndex];
        bedroom.faults[u"GetMute"_s] = row.fault;
        bedroom.volume = 20;
        c.executor.advance(PollSchedule::normal + Timeouts::speaker + 1s);
        EXPECT_EQ(volume(c), 20) << "the poll was applied";
        EXPECT_TRUE(muted(c));
    }
}

// The group on its queue with two favorites, its speaker requests going through a transport that a test
// breaks and heals.
struct Breakable : Controller {
    Breakable() : Controller(kGroupID, queueHousehold()) { useTransport(failing); }

    std::shared_ptr<FailingTransport> failing =
        std::make_shared<FailingTransport>(transport, std::numeric_limits<std::size_t>::max());
};

TEST(ControllerGuardTest, EveryOperationBrokenAtEachOfItsRequestsRecoversOnceTheSpeakersAnswer) {
    const QString unreachable = u"Couldn't reach Kitchen + Office"_s;
    const struct {
        const char* name;
        std::function<void(Breakable&)> run;
        std::optional<QString> message; // shown when a request of the operation failed
        bool started = true;            // the operation runs on a started controller
    } rows[] = {
        {"start", [](Breakable& c) { spawn(c.executor, c.model->start()); }, std::nullopt, false},
        {"rescan", [](Breakable& c) { c.model->perform(MenuAction::refresh()); }, std::nullopt},
        {"select a target", [](Breakable& c) { c.model->perform(MenuAction::selectTarget(kBedroomID)); },
         std::nullopt},
        {"play a favorite", [](Breakable& c) { c.model->perform(MenuAction::playFavorite(kStationID)); },
         unreachable},
        {"shuffle a favorite", [](Breakable& c) { c.model->perform(MenuAction::shuffleFavorite()); },
         unreachable},
        {"a volume preset", [](Breakable& c) { c.model->perform(MenuAction::setVolume(50)); }, unreachable},
        {"louder", [](Breakable& c) { c.model->perform(MenuAction::volumeUp()); }, unreachable},
        {"quieter", [](Breakable& c) { c.model->perform(MenuAction::volumeDown()); }, unreachable},
        {"a wheel notch", [](Breakable& c) { c.model->scrolled(-ScrollAccumulator::unitsPerStep); },
         unreachable},
        {"mute", [](Breakable& c) { c.model->perform(MenuAction::toggleMute()); }, unreachable},
        {"play/pause", [](Breakable& c) { c.model->perform(MenuAction::togglePlayPause()); }, unreachable},
        {"the play key", [](Breakable& c) { c.model->handleMediaCommand(MediaCommand::play); }, unreachable},
        {"next", [](Breakable& c) { c.model->perform(MenuAction::next()); }, unreachable},
        {"previous", [](Breakable& c) { c.model->perform(MenuAction::previous()); }, unreachable},
        {"shuffle", [](Breakable& c) { c.model->perform(MenuAction::toggleShuffle()); }, unreachable},
    };
    for (const auto& row : rows) {
        std::size_t failFrom = 1;
        for (;; ++failFrom) {
            SCOPED_TRACE(std::string(row.name) + ", failing from request " + std::to_string(failFrom));
            Breakable c;
            c.randomWords = {~std::uint64_t(0)}; // the last favorite, a playlist
            if (row.started) {
                c.start();
            }
            c.failing->failFrom(failFrom);
            row.run(c);
            // Long enough for every operation (a rescan listens 2 s), short of the loop's next tick.
            c.executor.advance(Timeouts::discoveryWindow + 500ms);
            const bool broken = c.failing->failed();
            EXPECT_EQ(message(c), broken ? row.message : std::nullopt);

            c.failing->heal();
            c.executor.advance(PollSchedule::topologyEvery + PollSchedule::normal);
            // Not stuck: it shows what a controller started now beside the same speakers shows. The newcomer
            // asks the very same household, so that both see it at the same instant.
            Controller fresh(defaultTarget(c), c.transport->household());
            fresh.useTransport(c.transport);
            fresh.start();
            EXPECT_EQ(seen(c), seen(fresh));
            EXPECT_EQ(pendingScrollVolume(c), std::nullopt);
            if (!broken) {
                break;
            }
            ASSERT_LT(failFrom, 30u) << "the operation never stops sending";
        }
        EXPECT_GT(failFrom, 1u) << row.name << " sends nothing";
    }
}

} // namespace
} // namespace tessary
