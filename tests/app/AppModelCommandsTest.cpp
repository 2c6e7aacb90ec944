// The controller's commands on virtual time against the simulated household: what each menu line sends and
// shows, the optimistic changes and their rollback, scrolling, favorites, media keys and the settings.
#include "tests/app/ControllerFixture.h"
#include "tests/support/AppModelProbe.h"

#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace tessary {
namespace {

using namespace test;

// The failure titles spell the group with this label, as in "Couldn't reach Kitchen + Office" when
// a command sent to the group is refused.
const QString kGroupLabel = u"Kitchen + Office"_s;

using Sent = std::pair<QString, QString>; // action, speaker address

// The requests that change something on a speaker, from `mark` on, sorted: reads and polls are left out.
std::vector<Sent> writesSince(const Controller& c, std::size_t mark) {
    // Anything whose action starts with "Get", or is "Browse", counts as a read, so polls and
    // favorite loads never show up among the writes.
    std::vector<Sent> writes;
    const auto& requests = c.transport->requests();
    // Starts at `mark`, the request count a test recorded, so only what was sent after that point
    // is kept; a mark at or past the end gives an empty list.
    for (auto i = mark; i < requests.size(); ++i) {
        const auto& action = requests[i].action;
        if (!action.startsWith(u"Get"_s) && action != u"Browse"_s) {
            writes.emplace_back(action, requests[i].speaker);
        }
    }
    // Sorted so a test can list the expected writes in any order; callers sort their expectation
    // too, or give at most one write.
    std::sort(writes.begin(), writes.end());
    return writes;
}

// A started controller on the group, with its queue and favorites loaded.
struct Started : Controller {
    // Defaults to the group; tests that need a single speaker or a station pass Bedroom's ID
    // instead.
    explicit Started(std::optional<QString> target = kGroupID)
        : Controller(std::move(target), queueHousehold()) {
        // start() runs the start-up reads; recording `mark` right after means writes() reports
        // only what the test itself causes.
        start();
        mark = transport->requests().size();
    }
    // Runs what the last action started; short of the next burst poll.
    void settle() { executor.advance(1s); }
    std::vector<Sent> writes() const { return writesSince(*this, mark); }
    // A mutable reference into the simulated household: a test changes a speaker behind the
    // controller's back, and the controller sees the change only at its next poll.
    sim::Speaker& speaker(sim::SpeakerIndex index) { return transport->household().speakers[index]; }
    // Tests move this forward after their own set-up steps, so those steps' writes stay out of the
    // comparison.
    std::size_t mark = 0;
};

// Kitchen's place in the simulated household; Office's and Bedroom's indices come from the
// fixture.
constexpr sim::SpeakerIndex kKitchenIndex = 1;

// What a restart would load.
Settings savedSettings(const Controller& c) {
    // A fresh UserDefaults on the same file reads what is on disk, not the controller's copy in
    // memory, so the checks prove the settings were written.
    UserDefaults defaults(c.dir.filePath(u"settings.json"_s));
    return SettingsStore(defaults).load();
}

// Each row gets a fresh Started, so nothing one row sends or changes can leak into the next.
TEST(AppModelCommandsTest, EveryMenuActionReachesItsHandler) {
    struct Row {
        const char* name;
        MenuAction action;
        std::vector<Sent> writes;
        std::function<void(Started&)> check;
    };
    const Row rows[] = {
        {"select a target",
         MenuAction::selectTarget(kBedroomID),
         {},
         [](Started& c) {
             EXPECT_EQ(c.model->state().activeTargetID, kBedroomID);
             // Bedroom's volume is read when it is chosen, so 12 is shown in place of the group's
             // 35.
             EXPECT_EQ(c.model->state().volume, 12);
             // A chosen target becomes the default that a restart loads.
             EXPECT_EQ(savedSettings(c).defaultTargetID, kBedroomID);
         }},
        {"play a favorite",
         MenuAction::playFavorite(kStationID),
         {{u"Play"_s, kOffice}, {u"SetAVTransportURI"_s, kOffice}},
         [](Started& c) {
             EXPECT_EQ(c.model->state().transport, TransportState::playing);
             EXPECT_EQ(c.speaker(kOfficeIndex).source.kind, sim::SourceKind::radio);
         }},
        {"a volume preset",
         MenuAction::setVolume(50),
         {{u"SetVolume"_s, kKitchen}, {u"SetVolume"_s, kOffice}},
         [](Started& c) {
             // A preset sends the same level to every member of the group.
             EXPECT_EQ(c.model->state().volume, 50);
             EXPECT_EQ(c.speaker(kKitchenIndex).volume, 50);
             EXPECT_EQ(c.speaker(kOfficeIndex).volume, 50);
         }},
        {"a setting",
         MenuAction::toggle(SettingToggle::showArtist),
         {},
         [](Started& c) { EXPECT_TRUE(c.model->state().settings.showArtist); }},
        {"play/pause",
         MenuAction::togglePlayPause(),
         {{u"Play"_s, kOffice}},
         [](Started& c) { EXPECT_EQ(c.speaker(kOfficeIndex).transport, sim::TransportState::playing); }},
        {"next",
         MenuAction::next(),
         {{u"Next"_s, kOffice}},
         [](Started& c) { EXPECT_EQ(c.speaker(kOfficeIndex).trackIndex, 1); }},
        {"previous", MenuAction::previous(), {{u"Previous"_s, kOffice}}, {}},
        {"shuffle",
         MenuAction::toggleShuffle(),
         {{u"SetPlayMode"_s, kOffice}},
         [](Started& c) {
             // Shuffle from the normal play mode becomes shuffleNoRepeat, both in the shown state
             // and on the speaker.
             EXPECT_EQ(c.model->state().playback.playMode, PlayMode::shuffleNoRepeat);
             EXPECT_EQ(c.speaker(kOfficeIndex).playMode, sim::PlayMode::shuffleNoRepeat);
         }},
        {"shuffle a favorite",
         MenuAction::shuffleFavorite(),
         {{u"AddURIToQueue"_s, kOffice},
          {u"Play"_s, kOffice},
          {u"RemoveAllTracksFromQueue"_s, kOffice},
          {u"SetAVTransportURI"_s, kOffice}},
         {}},
        {"mute",
         MenuAction::toggleMute(),
         {{u"SetMute"_s, kKitchen}, {u"SetMute"_s, kOffice}},
         [](Started& c) {
             EXPECT_TRUE(c.model->state().muted);
             EXPECT_TRUE(c.speaker(kKitchenIndex).muted);
         }},
        {"louder",
         MenuAction::volumeUp(),
         {{u"SetVolume"_s, kKitchen}, {u"SetVolume"_s, kOffice}},
         [](Started& c) { EXPECT_EQ(c.speaker(kKitchenIndex).volume, 40); }},
        {"quieter",
         MenuAction::volumeDown(),
         {{u"SetVolume"_s, kKitchen}, {u"SetVolume"_s, kOffice}},
         [](Started& c) { EXPECT_EQ(c.speaker(kOfficeIndex).volume, 30); }},
        {"refresh",
         MenuAction::refresh(),
         {},
         [](Started& c) {
             // Runs the clock past the discovery window so the discovery that refresh starts has
             // finished before they are counted.
             c.executor.advance(Timeouts::discoveryWindow);
             EXPECT_EQ(c.discoveries.size(), 2u);
         }},
        {"about", MenuAction::about(), {}, [](Started& c) { EXPECT_EQ(c.aboutShown, 1); }},
        {"quit", MenuAction::quit(), {}, [](Started& c) { EXPECT_EQ(c.quitRequests, 1); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Started c;
        // Set before the action so the shuffle-favorite row draws this word when it picks.
        c.randomWords = {~std::uint64_t(0)}; // the last favorite
        c.model->perform(row.action);
        c.settle();
        // Sorted like writes() so the comparison ignores the order of sending.
        std::vector<Sent> expected = row.writes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(c.writes(), expected);
        // Rows whose check is empty are judged on their writes alone.
        if (row.check) {
            row.check(c);
        }
    }
}

TEST(AppModelCommandsTest, VolumeStepsStartFromTheVolumeShownWhenChosen) {
    Started c;
    // The group's volume as the start-up poll read it; both steps below begin from here.
    ASSERT_EQ(c.model->state().volume, 35);
    c.model->perform(MenuAction::volumeUp());
    c.model->perform(MenuAction::volumeUp());
    c.settle();
    // Both read 35 when chosen: the steps do not add up.
    EXPECT_EQ(c.writes().size(), 4u);
    EXPECT_EQ(c.speaker(kKitchenIndex).volume, 40);
    EXPECT_EQ(c.model->state().volume, 40);

    Started top;
    top.model->perform(MenuAction::setVolume(98));
    top.settle();
    top.model->perform(MenuAction::volumeUp());
    top.settle();
    // 98 plus one step stops at 100.
    EXPECT_EQ(top.speaker(kOfficeIndex).volume, 100);

    // Nothing is shown, so there is nothing to step from.
    Started none(kBedroomID);
    // A refused GetVolume leaves the volume unknown after Bedroom is selected.
    none.speaker(kBedroomIndex).faults[u"GetVolume"_s] = {sim::FaultKind::upnpError, 501, 0};
    none.model->perform(MenuAction::selectTarget(kBedroomID));
    none.settle();
    ASSERT_EQ(none.model->state().volume, std::nullopt);
    // Moved past the selection's requests, so only what volumeUp sends would count.
    none.mark = none.transport->requests().size();
    none.model->perform(MenuAction::volumeUp());
    none.settle();
    EXPECT_THAT(none.writes(), IsEmpty());
}

TEST(AppModelCommandsTest, AScrollGestureUpdatesEveryStepAndSendsTheLastValueOnce) {
    Started c;
    const auto changes = c.changes.size();
    // Twenty steps, each 10 ms apart, so no gap is long enough for the scroll delay to expire
    // mid-gesture: 35 plus 20 steps gives 55.
    for (int i = 0; i < 20; ++i) {
        c.model->scrolled(-ScrollAccumulator::unitsPerStep); // one step louder each
        c.executor.advance(10ms);
    }
    EXPECT_EQ(c.model->state().volume, 55);
    // Each step publishes a change of its own, so the shown volume follows the wheel while nothing
    // is sent.
    EXPECT_EQ(c.changes.size(), changes + 20);
    EXPECT_THAT(c.writes(), IsEmpty());
    // Only when the scroll delay passes after the last step is the final value sent, once to each
    // member.
    c.executor.advance(VolumeControl::scrollDelay);
    EXPECT_THAT(c.writes(), ElementsAre(Sent{u"SetVolume"_s, kKitchen}, Sent{u"SetVolume"_s, kOffice}));
    EXPECT_EQ(c.speaker(kKitchenIndex).volume, 55);
    EXPECT_EQ(AppModelProbe::pendingScrollVolume(*c.model), std::nullopt);
}

TEST(AppModelCommandsTest, NoPollIsAppliedWhileAScrolledVolumeIsOnItsWay) {
    Started c;
    // Kitchen takes 4 s to answer SetVolume, keeping the scrolled value pending that long.
    c.speaker(kKitchenIndex).faults[u"SetVolume"_s] = {sim::FaultKind::slow, 0, 4000};
    c.model->scrolled(-2 * ScrollAccumulator::unitsPerStep);
    c.executor.advance(VolumeControl::scrollDelay);
    // Two steps louder from 35: 37 is pending while the write is on its way.
    ASSERT_EQ(AppModelProbe::pendingScrollVolume(*c.model), 37);
    // Someone pauses the group and turns it down; the burst polls read it but may not show it yet.
    c.speaker(kOfficeIndex).transport = sim::TransportState::stopped;
    c.executor.advance(3s);
    // The polls during the pending write are not applied: the state keeps 37 and the paused state
    // it had, though Office is now stopped.
    EXPECT_EQ(c.model->state().volume, 37);
    EXPECT_EQ(c.model->state().transport, TransportState::paused);
    // Once the write is answered, the next poll shows the speakers again.
    c.executor.advance(3s);
    EXPECT_EQ(AppModelProbe::pendingScrollVolume(*c.model), std::nullopt);
    EXPECT_EQ(c.model->state().transport, TransportState::stopped);
}

TEST(AppModelCommandsTest, ScrollingAtTheLimitSendsNothingAndStartsNoBurst) {
    Started c;
    c.model->perform(MenuAction::setVolume(100));
    c.settle();
    // Waits out the burst the preset started, so an unchanged burst end below proves scrolling
    // started no new one.
    c.executor.advance(PollSchedule::burstLength);
    c.mark = c.transport->requests().size();
    const auto burst = AppModelProbe::burstUntil(*c.model);
    c.model->scrolled(-7.0); // louder: one step and a remainder
    c.executor.advance(1s);
    EXPECT_THAT(c.writes(), IsEmpty());
    // A step past 100 changes nothing, so it neither writes nor extends the polling burst.
    EXPECT_EQ(AppModelProbe::burstUntil(*c.model), burst);
    // The remainder was kept: a quieter step starts from it.
    c.model->scrolled(4.0);
    EXPECT_EQ(c.model->state().volume, 100);
    c.model->scrolled(5.0);
    EXPECT_EQ(c.model->state().volume, 99);
}

TEST(AppModelCommandsTest, AGroupMuteThatOneMemberRefusesShowsTheOldStateAgain) {
    LogCapture log;
    Started c;
    // Office refuses SetMute with UPnP error 701 after 500 ms; Kitchen accepts.
    c.speaker(kOfficeIndex).faults[u"SetMute"_s] = {sim::FaultKind::upnpError, 701, 500};
    c.model->perform(MenuAction::toggleMute());
    c.executor.advance(100ms);
    // The mute is shown before any reply, then taken back once Office's refusal arrives.
    EXPECT_TRUE(c.model->state().muted); // shown at once
    c.settle();
    EXPECT_FALSE(c.model->state().muted);
    EXPECT_TRUE(c.speaker(kKitchenIndex).muted); // the member that accepted keeps it
    // No request puts the other member back.
    EXPECT_THAT(c.writes(), ElementsAre(Sent{u"SetMute"_s, kKitchen}, Sent{u"SetMute"_s, kOffice}));
    EXPECT_EQ(c.model->statusFeed().title, u"Not available right now"_s);
    // The failure is logged at error level under the playback category, with the "action failed: "
    // prefix.
    EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(), [](const LogLine& line) {
        return line.message.startsWith(u"action failed: "_s) &&
               line == Log::playback().line(LogLevel::error, line.message);
    }));
}

TEST(AppModelCommandsTest, ARefusedPauseShowsPlayingAgainAndSkipsChangeNothingBeforeTheReply) {
    Started c(kBedroomID);
    ASSERT_EQ(c.model->state().transport, TransportState::playing);
    // Bedroom refuses Pause with error 701 after 500 ms, so the optimistic paused state is shown
    // first.
    c.speaker(kBedroomIndex).faults[u"Pause"_s] = {sim::FaultKind::upnpError, 701, 500};
    c.model->perform(MenuAction::togglePlayPause());
    c.executor.advance(100ms);
    EXPECT_EQ(c.model->state().transport, TransportState::paused);
    c.settle();
    EXPECT_EQ(c.model->state().transport, TransportState::playing);
    EXPECT_EQ(c.model->statusFeed().title, u"Not available right now"_s);

    // A skip is not shown ahead of its reply: right after it is sent, the transport still reads
    // playing.
    c.model->perform(MenuAction::next());
    c.executor.runReady();
    EXPECT_EQ(c.model->state().transport, TransportState::playing);
}

TEST(AppModelCommandsTest, ShuffleFollowsWhatTheSpeakerPlaysNow) {
    struct Row {
        const char* name;
        // Applied after the start-up poll, so the controller's last read is stale; the toggle has
        // to read the speaker's current mode before it decides.
        std::function<void(sim::Speaker&)> speaker; // changed after the model read it
        std::vector<Sent> writes;
        std::optional<PlayMode> shown;
        sim::PlayMode ends;
    };
    const Row rows[] = {
        {"the speaker shuffles already: nothing is sent",
         [](sim::Speaker& s) { s.playMode = sim::PlayMode::shuffle; },
         {},
         PlayMode::shuffle,
         sim::PlayMode::shuffle},
        {"the repeat setting comes from the speaker",
         [](sim::Speaker& s) { s.playMode = sim::PlayMode::repeatOne; },
         {{u"SetPlayMode"_s, kOffice}},
         PlayMode::shuffleRepeatOne,
         sim::PlayMode::shuffleRepeatOne},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Started c;
        ASSERT_EQ(c.model->state().playback.playMode, PlayMode::normal);
        row.speaker(c.speaker(kOfficeIndex));
        c.model->perform(MenuAction::toggleShuffle());
        c.settle();
        EXPECT_EQ(c.writes(), row.writes);
        EXPECT_EQ(c.model->state().playback.playMode, row.shown);
        EXPECT_EQ(c.speaker(kOfficeIndex).playMode, row.ends);
    }

    // A radio station offers no shuffle: the message, no request and no burst.
    Started radio(kBedroomID);
    ASSERT_FALSE(radio.model->state().playback.showsShuffle());
    // Waits out the start-up burst so an unchanged burst end proves the refused shuffle started
    // none.
    radio.executor.advance(PollSchedule::burstLength);
    const auto burst = AppModelProbe::burstUntil(*radio.model);
    radio.mark = radio.transport->requests().size();
    radio.model->perform(MenuAction::toggleShuffle());
    radio.executor.runReady();
    EXPECT_EQ(radio.model->statusFeed().title, u"Not available right now"_s);
    // Not even a read is sent: the refusal comes from the shown playback alone.
    EXPECT_EQ(radio.transport->requests().size(), radio.mark);
    EXPECT_EQ(AppModelProbe::burstUntil(*radio.model), burst);
}

TEST(AppModelCommandsTest, AFavoriteAnsweredAfterASwitchLeavesTheNewTargetAlone) {
    Started c;
    // Office's SetAVTransportURI takes 2 s, so its reply lands after the switch to Bedroom.
    c.speaker(kOfficeIndex).faults[u"SetAVTransportURI"_s] = {sim::FaultKind::slow, 0, 2000};
    c.model->perform(MenuAction::playFavorite(kStationID));
    c.executor.advance(100ms);
    // Bedroom plays; stop it so that a stray "playing" would show.
    c.speaker(kBedroomIndex).transport = sim::TransportState::stopped;
    c.model->perform(MenuAction::selectTarget(kBedroomID));
    c.executor.advance(500ms);
    // Bedroom's own stopped state is shown after the switch.
    ASSERT_EQ(c.model->state().transport, TransportState::stopped);
    c.executor.advance(1s);
    EXPECT_EQ(c.speaker(kOfficeIndex).source.kind, sim::SourceKind::radio); // played on the old target
    // The favorite still played on Office, but its late reply does not make Bedroom show playing.
    EXPECT_EQ(c.model->state().transport, TransportState::stopped);

    // A failure after a switch still names the target the command was sent to.
    Started failing;
    // Office refuses SetAVTransportURI after 1 s, after the switch to Bedroom.
    failing.speaker(kOfficeIndex).faults[u"SetAVTransportURI"_s] = {sim::FaultKind::refuse, 0, 1000};
    failing.model->perform(MenuAction::playFavorite(kStationID));
    failing.executor.advance(100ms);
    failing.model->perform(MenuAction::selectTarget(kBedroomID));
    failing.executor.advance(2s);
    EXPECT_EQ(failing.model->state().activeTargetID, kBedroomID);
    // The failure names the group the command was sent to, though Bedroom is now the active
    // target.
    EXPECT_EQ(failing.model->statusFeed().title, u"Couldn't reach "_s + kGroupLabel);
}

TEST(AppModelCommandsTest, TheShuffleItemPlaysTheFavoriteTheRandomSourcePicks) {
    struct Row {
        std::uint64_t word;
        sim::SourceKind plays;
    };
    // Word 0 picks the first favorite, the station; the largest word picks the last, the queue.
    for (const auto& row : {Row{0, sim::SourceKind::radio}, Row{~std::uint64_t(0), sim::SourceKind::queue}}) {
        Started c;
        // Cleared first, so the source the speaker ends with is what the shuffle item started.
        c.speaker(kOfficeIndex).source.kind = sim::SourceKind::none;
        c.randomWords = {row.word};
        c.model->perform(MenuAction::shuffleFavorite());
        c.settle();
        EXPECT_EQ(c.speaker(kOfficeIndex).source.kind, row.plays);
    }
}

TEST(AppModelCommandsTest, MediaKeysFollowTheSettingAndNeverSendTheOpposite) {
    // Bedroom is playing, and the poll has read which actions it offers.
    Started c(kBedroomID); // playing, its actions known from the poll
    // An explicit play is sent as Play even though Bedroom already plays.
    c.model->handleMediaCommand(MediaCommand::play);
    c.settle();
    EXPECT_THAT(c.writes(), ElementsAre(Sent{u"Play"_s, kBedroom}));

    c.mark = c.transport->requests().size();
    c.model->handleMediaCommand(MediaCommand::pause);
    c.settle();
    EXPECT_THAT(c.writes(), ElementsAre(Sent{u"Pause"_s, kBedroom}));

    // The media keys start on; this toggle turns them off, after which none of the five commands
    // below sends anything.
    c.model->perform(MenuAction::toggle(SettingToggle::mediaKeys));
    c.mark = c.transport->requests().size();
    for (const auto command : {MediaCommand::play, MediaCommand::pause, MediaCommand::toggle,
                               MediaCommand::next, MediaCommand::previous}) {
        c.model->handleMediaCommand(command);
    }
    c.settle();
    EXPECT_THAT(c.writes(), IsEmpty());
}

// The desktop's volume slider and shuffle switch run as the menu's volume and shuffle do: shown at once, sent
// where the routing says, put back when refused; nothing while the media keys are off.
TEST(AppModelCommandsTest, TheDesktopsVolumeAndShuffleRunAsTheMenusCommands) {
    struct Row {
        const char* name;
        std::optional<QString> target;
        std::function<void(Started&)> setUp;
        MediaSetting setting;
        std::vector<Sent> writes;
        std::function<void(Started&)> check;
    };
    // Each row runs in a fresh Started, on its own target and with its own set-up.
    const Row rows[] = {
        {"a group's volume: the same level to every member, once",
         kGroupID,
         {},
         MediaSetting::volume(40),
         {{u"SetVolume"_s, kKitchen}, {u"SetVolume"_s, kOffice}},
         [](Started& c) {
             EXPECT_EQ(c.model->state().volume, 40);
             EXPECT_EQ(c.speaker(kKitchenIndex).volume, 40);
             EXPECT_EQ(c.speaker(kOfficeIndex).volume, 40);
         }},
        {"a speaker's volume: itself only",
         kBedroomID,
         {},
         MediaSetting::volume(40),
         {{u"SetVolume"_s, kBedroom}},
         [](Started& c) { EXPECT_EQ(c.speaker(kBedroomIndex).volume, 40); }},
        {"a refused volume shows the old one again",
         kBedroomID,
         [](Started& c) {
             // An immediate refusal with error 701, so the rollback is in place before settle()
             // ends.
             c.speaker(kBedroomIndex).faults[u"SetVolume"_s] = {sim::FaultKind::upnpError, 701, 0};
         },
         MediaSetting::volume(80),
         {{u"SetVolume"_s, kBedroom}},
         [](Started& c) {
             // 12 is the volume Bedroom showed before the refused 80.
             EXPECT_EQ(c.model->state().volume, 12);
             EXPECT_EQ(c.model->statusFeed().title, u"Not available right now"_s);
         }},
        {"shuffle on keeps the speaker's repeat",
         kGroupID,
         [](Started& c) { c.speaker(kOfficeIndex).playMode = sim::PlayMode::repeatAll; },
         MediaSetting::shuffle(Shuffle::on),
         {{u"SetPlayMode"_s, kOffice}},
         [](Started& c) {
             EXPECT_EQ(c.model->state().playback.playMode, PlayMode::shuffle);
             EXPECT_EQ(c.speaker(kOfficeIndex).playMode, sim::PlayMode::shuffle);
         }},
        {"shuffle off while it is off: a set, not a toggle, so nothing is sent",
         kGroupID,
         {},
         MediaSetting::shuffle(Shuffle::off),
         {},
         [](Started& c) { EXPECT_EQ(c.model->state().playback.playMode, PlayMode::normal); }},
        {"shuffle on a station: the message, nothing sent",
         kBedroomID,
         {},
         MediaSetting::shuffle(Shuffle::on),
         {},
         [](Started& c) { EXPECT_EQ(c.model->statusFeed().title, u"Not available right now"_s); }},
        {"the media keys off: ignored",
         kGroupID,
         [](Started& c) { c.model->perform(MenuAction::toggle(SettingToggle::mediaKeys)); },
         MediaSetting::volume(90),
         {},
         [](Started& c) { EXPECT_EQ(c.speaker(kOfficeIndex).volume, 40); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Started c(row.target);
        if (row.setUp) {
            row.setUp(c);
            // Rows with a set-up get a poll, so the controller has read the changed speaker before
            // the setting arrives; the mark then excludes the set-up's requests.
            c.executor.advance(PollSchedule::normal); // the poll reads what the speaker became
            c.mark = c.transport->requests().size();
        }
        c.model->handleMediaSetting(row.setting);
        c.settle();
        EXPECT_EQ(c.writes(), row.writes);
        // Every row has a check, so it is called without a guard.
        row.check(c);
    }
}

TEST(AppModelCommandsTest, ChoosingATargetDropsTheOldTargetsLateFavorites) {
    Started c;
    const auto saved = [&c] { return savedSettings(c); };
    // An ID the household does not know: the active target and the saved default stay the group.
    c.model->perform(MenuAction::selectTarget(u"speaker:nobody"_s));
    c.settle();
    EXPECT_EQ(c.model->state().activeTargetID, kGroupID);
    EXPECT_EQ(saved().defaultTargetID, kGroupID);

    // Bedroom's favorites come slowly; the user moves on to the group before they arrive.
    c.speaker(kBedroomIndex).faults[u"Browse"_s] = {sim::FaultKind::slow, 0, 800};
    c.model->perform(MenuAction::selectTarget(kBedroomID));
    c.executor.runReady();
    // A new target's favorites start empty until its own Browse is answered.
    EXPECT_TRUE(c.model->state().favorites.isEmpty());
    c.model->perform(MenuAction::selectTarget(kGroupID));
    c.executor.advance(2s);
    EXPECT_EQ(c.model->state().activeTargetID, kGroupID);
    // The group's two favorites, not Bedroom's late reply, are what remain after 2 s.
    ASSERT_EQ(c.model->state().favorites.size(), 2);
    EXPECT_EQ(saved().defaultTargetID, kGroupID);
}

TEST(AppModelCommandsTest, SettingsAreSavedAtOnceAndTheLoginItemReportsAFailure) {
    LogCapture log;
    Started c;
    const auto saved = [&c] { return savedSettings(c); };
    const Settings first = saved();
    c.model->perform(MenuAction::toggle(SettingToggle::showArtist));
    // Saved at once: read back from disk without advancing the executor.
    EXPECT_TRUE(saved().showArtist);
    c.model->perform(MenuAction::toggle(SettingToggle::showArtist));
    // Toggled twice, the file reads back equal to the settings before both toggles.
    EXPECT_EQ(saved(), first);

    c.model->perform(MenuAction::toggle(SettingToggle::launchAtLogin));
    // The first toggle enables the login item; with the refusal set, the second leaves it enabled
    // and reports the failure instead.
    EXPECT_EQ(c.loginItem->current, LoginItemStatus::enabled);
    c.loginItem->refusal = u"the autostart folder is not writable"_s;
    c.model->perform(MenuAction::toggle(SettingToggle::launchAtLogin));
    EXPECT_EQ(c.loginItem->current, LoginItemStatus::enabled);
    EXPECT_EQ(c.model->statusFeed().title, u"Couldn't change login item"_s);
    EXPECT_THAT(log.lines(),
                Contains(Log::model().line(
                    LogLevel::error, u"login item change failed: the autostart folder is not writable"_s)));
}

TEST(AppModelCommandsTest, RefreshClearsTheHealthAtOnce) {
    Started c;
    // Refused on every request for 30 s, the polls fail until the health counts the connection as
    // lost.
    c.refuseEverything(true);
    c.executor.advance(30s);
    ASSERT_TRUE(c.model->state().health.connectionLost());
    c.model->perform(MenuAction::refresh());
    c.executor.runReady();
    // Refresh resets the health to a default PollHealth at once, before any new poll is answered.
    EXPECT_EQ(c.model->state().health, PollHealth());
}

} // namespace
} // namespace tessary
