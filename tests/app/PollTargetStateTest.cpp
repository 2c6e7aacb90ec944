// One poll of a target against an in-memory household: which requests go where and in which order, when the
// track is read, and how each failure shapes the result.
#include "app/PollTargetState.h"

#include "tests/app/MemoryHousehold.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"
#include "tests/support/SOAPReply.h"
#include "tests/support/SentAction.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using test::FakeHTTPTransport;

// Kitchen coordinates and Den is its member. kGroup's own ip is Kitchen's, while kMemberSpeaker's
// is Den's.
const QString& kCoordinator = test::kKitchenIP;
const QString& kMember = test::kDenIP;
const Target& kGroup = test::kKitchenAndDen;
const Target& kMemberSpeaker = test::kDenOfKitchen;

// A queue URI. With only the source shown, the track is still read for a queue.
const QString kQueue = u"x-rincon-queue:RINCON_A#0"_s;
// A station URI. The &amp; stays escaped, since the string is placed inside the XML answer.
const QString kRadio = u"x-sonosapi-stream:s6712?sid=254&amp;flags=32"_s;

// What the household answers, by action; an action without an answer here is refused with a UPnP fault.
std::map<QString, QString> playingQueue() {
    // Each value is the inner elements of the response; GetGroupVolume's 30 differs from
    // GetVolume's 18 so the tests can tell which one was used.
    return {
        {u"GetTransportInfo"_s, u"<CurrentTransportState>PLAYING</CurrentTransportState>"_s},
        {u"GetVolume"_s, u"<CurrentVolume>18</CurrentVolume>"_s},
        {u"GetGroupVolume"_s, u"<CurrentVolume>30</CurrentVolume>"_s},
        {u"GetMute"_s, u"<CurrentMute>1</CurrentMute>"_s},
        {u"GetCurrentTransportActions"_s, u"<Actions>Set, Stop, Pause, Play, Next, Previous</Actions>"_s},
        {u"GetTransportSettings"_s, u"<PlayMode>SHUFFLE</PlayMode>"_s},
        {u"GetMediaInfo"_s,
         u"<CurrentURI>"_s + kQueue + u"</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"_s},
        {u"GetPositionInfo"_s,
         u"<TrackURI>x-sonos-spotify:track?sid=12</TrackURI><TrackMetaData>&lt;DIDL-Lite&gt;&lt;item&gt;"
         "&lt;dc:title&gt;So What&lt;/dc:title&gt;&lt;dc:creator&gt;Miles Davis&lt;/dc:creator&gt;"
         "&lt;/item&gt;&lt;/DIDL-Lite&gt;</TrackMetaData>"_s},
    };
}

struct Poll {
    PollResult result;
    std::vector<std::pair<QString, QString>> sent; // (address, action) in order
};

// override is consulted first for each action. Returning nullopt passes the action to the
// household map, where an action absent from the map gets UPnP fault 701.
Poll poll(const Target& target, const Settings& settings, const std::map<QString, QString>& household,
          const std::function<std::optional<HTTPResult>(const QString& action)>& override = {}) {
    auto transport = std::make_shared<FakeHTTPTransport>([&](const HTTPRequest& request) {
        const auto action = test::sentAction(request).action;
        if (override) {
            if (auto result = override(action)) {
                return *result;
            }
        }
        const auto answer = household.find(action);
        return answer == household.end() ? test::upnpFault(701) : test::soapReply(action, answer->second);
    });
    // By reference: a test may change the settings while the poll runs.
    Poll outcome{
        test::runToEnd(pollTargetState(SonosClient(transport), target, [&settings] { return settings; })),
        {}};
    // Read from the transport's request log, so sent lists every request in the order it went out.
    for (const auto& request : transport->requests()) {
        const auto sent = test::sentAction(request);
        outcome.sent.emplace_back(sent.ip, sent.action);
    }
    return outcome;
}

// The texts the title shows, with the media keys off: they need the track whatever the title shows.
Settings showing(bool source, bool title, bool artist) {
    Settings settings;
    settings.showSource = source;
    settings.showTitle = title;
    settings.showArtist = artist;
    settings.mediaKeys = false;
    return settings;
}

// Takes a copy and returns it with mediaKeys on, leaving the argument untouched.
Settings withMediaKeys(Settings settings) {
    settings.mediaKeys = true;
    return settings;
}

TEST(PollTargetStateTest, RequestsGoOneAfterAnotherToTheCoordinatorAndVolumeAndMuteAsTheKindSays) {
    using Sent = std::vector<std::pair<QString, QString>>;
    // Both cases send seven requests in the same order. They differ in the volume action and in
    // where volume and mute go. The group's mute goes to kCoordinator because kGroup's own ip is
    // Kitchen's.
    const struct {
        const char* name;
        Target target;
        Sent expected;
    } cases[] = {
        {"a group reads its group volume from the coordinator and its mute from its own address",
         kGroup,
         {{kCoordinator, u"GetTransportInfo"_s},
          {kCoordinator, u"GetGroupVolume"_s},
          {kCoordinator, u"GetMute"_s},
          {kCoordinator, u"GetCurrentTransportActions"_s},
          {kCoordinator, u"GetTransportSettings"_s},
          {kCoordinator, u"GetMediaInfo"_s},
          {kCoordinator, u"GetPositionInfo"_s}}},
        {"a grouped speaker reads volume and mute from itself, the rest from its coordinator",
         kMemberSpeaker,
         {{kCoordinator, u"GetTransportInfo"_s},
          {kMember, u"GetVolume"_s},
          {kMember, u"GetMute"_s},
          {kCoordinator, u"GetCurrentTransportActions"_s},
          {kCoordinator, u"GetTransportSettings"_s},
          {kCoordinator, u"GetMediaInfo"_s},
          {kCoordinator, u"GetPositionInfo"_s}}},
    };
    for (const auto& c : cases) {
        const auto outcome = poll(c.target, showing(true, true, true), playingQueue());
        EXPECT_EQ(outcome.sent, c.expected) << c.name;
        EXPECT_EQ(outcome.result.outcome, PollOutcome::success) << c.name;
    }
}

TEST(PollTargetStateTest, TheTrackIsReadOnlyWhenATrackTextIsShownOrTheMediaKeysAreOn) {
    const struct {
        const char* name;
        Settings settings;
        QString mediaURI;
        bool readsTrack;
    } cases[] = {
        {"title shown", showing(false, true, false), kRadio, true},
        {"artist shown", showing(false, false, true), kRadio, true},
        {"only the source, of the queue", showing(true, false, false), kQueue, true},
        {"only the source, of a station", showing(true, false, false), kRadio, false},
        {"nothing shown", showing(false, false, false), kQueue, false},
        {"nothing shown, the media keys on", withMediaKeys(showing(false, false, false)), kRadio, true},
    };
    for (const auto& c : cases) {
        auto household = playingQueue();
        // The answer carries the URI alone, without metadata; it chooses between queue and
        // station.
        household[u"GetMediaInfo"_s] = u"<CurrentURI>"_s + c.mediaURI + u"</CurrentURI>"_s;
        const auto outcome = poll(kGroup, c.settings, household);
        // The track read is always the last request, so the last action shows whether it happened.
        EXPECT_EQ(outcome.sent.back().second == u"GetPositionInfo"_s, c.readsTrack) << c.name;
        // True only when there is a state and it holds a track.
        EXPECT_EQ(outcome.result.state && outcome.result.state->track.has_value(), c.readsTrack) << c.name;
    }
}

TEST(PollTargetStateTest, TheTrackDecisionReadsTheSettingsOfThatMoment) {
    for (const bool titleOnMeanwhile : {false, true}) {
        // The title starts as the opposite of its later value, so the result shows which value the
        // decision read.
        Settings settings = showing(false, !titleOnMeanwhile, false);
        // The change happens while GetTransportInfo is answered, before the track decision. The
        // settings lambda in poll reads settings by reference and sees it. Returning nullopt lets
        // the household answer as usual.
        const auto outcome = poll(kGroup, settings, playingQueue(), [&](const QString& action) {
            if (action == u"GetTransportInfo"_s) {
                settings.showTitle = titleOnMeanwhile; // the user switches while the poll is under way
            }
            return std::optional<HTTPResult>();
        });
        EXPECT_EQ(outcome.sent.back().second == u"GetPositionInfo"_s, titleOnMeanwhile) << titleOnMeanwhile;
    }
}

TEST(PollTargetStateTest, AFailedTransportStateFailsThePollAndSendsNothingMore) {
    auto household = playingQueue();
    // Without an entry, the first request is refused with UPnP 701.
    household.erase(u"GetTransportInfo"_s);
    const auto refused = poll(kGroup, showing(true, true, true), household);
    // A failure carries no state, only the error.
    EXPECT_EQ(refused.result, (PollResult{PollOutcome::failure, std::nullopt, SonosError::upnp(701)}));
    // Only GetTransportInfo was sent; the failure stopped the poll there.
    EXPECT_EQ(refused.sent.size(), 1u);

    // Every request fails to connect, and the poll reports this as unreachable.
    const auto unreachable = poll(kGroup, showing(true, true, true), playingQueue(), [](const QString&) {
        return std::optional(FakeHTTPTransport::failure(TransportError::Kind::cannotConnect));
    });
    EXPECT_EQ(unreachable.result,
              (PollResult{PollOutcome::failure, std::nullopt, SonosError::unreachable()}));
}

TEST(PollTargetStateTest, ALaterFailureLeavesOnlyItsValueAbsent) {
    const auto complete = poll(kGroup, showing(true, true, true), playingQueue()).result;
    ASSERT_EQ(complete.outcome, PollOutcome::success);
    const PolledState all = *complete.state;
    EXPECT_EQ(all.transport, TransportState::playing);
    // 30 is the group volume; kGroup never asks for GetVolume's 18.
    EXPECT_EQ(all.volume, 30);
    EXPECT_EQ(all.muted, true);
    EXPECT_EQ(all.playMode, PlayMode::shuffle);
    ASSERT_TRUE(all.actions && all.media && all.track);
    EXPECT_TRUE(all.playback().isQueue);
    EXPECT_EQ(all.nowPlaying().title, u"So What"_s);

    const struct {
        QString action;
        std::function<void(PolledState&)> absent;
    } cases[] = {
        {u"GetGroupVolume"_s, [](PolledState& s) { s.volume.reset(); }},
        {u"GetMute"_s, [](PolledState& s) { s.muted.reset(); }},
        {u"GetCurrentTransportActions"_s, [](PolledState& s) { s.actions.reset(); }},
        {u"GetTransportSettings"_s, [](PolledState& s) { s.playMode.reset(); }},
        {u"GetMediaInfo"_s, [](PolledState& s) { s.media.reset(); }},
        {u"GetPositionInfo"_s, [](PolledState& s) { s.track.reset(); }},
    };
    for (const auto& c : cases) {
        auto household = playingQueue();
        // Removing one later action refuses just that request.
        household.erase(c.action);
        auto expected = all;
        c.absent(expected);
        const auto outcome = poll(kGroup, showing(true, true, true), household);
        // The outcome stays success, with only that field absent. Even with media absent, the
        // track is still read because the title is shown.
        EXPECT_EQ(outcome.result, (PollResult{PollOutcome::success, expected, std::nullopt}))
            << c.action.toStdString();
        // Still seven requests: a later failure stops nothing that follows it.
        EXPECT_EQ(outcome.sent.size(), 7u) << c.action.toStdString();
    }
}

TEST(PollTargetStateTest, ACancelledRequestCancelsThePollAtOnce) {
    // A cancellation at the first request, one in the middle, and the last.
    for (const auto& cancelledAction : {u"GetTransportInfo"_s, u"GetMute"_s, u"GetPositionInfo"_s}) {
        const auto outcome =
            poll(kGroup, showing(true, true, true), playingQueue(), [&](const QString& action) {
                return action == cancelledAction
                           ? std::optional(FakeHTTPTransport::failure(TransportError::Kind::cancelled))
                           : std::nullopt;
            });
        // cancelled carries neither state nor error, even when earlier values had already been
        // read.
        EXPECT_EQ(outcome.result, (PollResult{PollOutcome::cancelled, std::nullopt, std::nullopt}))
            << cancelledAction.toStdString();
        // The cancelled action is the last one sent; nothing follows it.
        EXPECT_EQ(outcome.sent.back().second, cancelledAction);
    }
}

} // namespace
} // namespace tessary
