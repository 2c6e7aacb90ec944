// The controller on virtual time against a simulated household without sockets, with a scripted discovery:
// start-up, the poll schedule, late answers, failure and recovery, network changes and the display expiry.
#include "tests/app/ControllerFixture.h"
#include "tests/support/AppModelProbe.h"

#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Not;

namespace tessary {
namespace {

using namespace test;

LogLine modelLine(const char* text) {
    return Log::model().line(LogLevel::notice, QString::fromUtf8(text));
}

TEST(AppModelTest, ConstructionReadsTheSettingsAndStartsFromNothing) {
    Controller c;
    EXPECT_EQ(c.model->state().icon, StatusIcon::disconnected);
    EXPECT_EQ(c.model->state().transport, TransportState::unknown);
    EXPECT_EQ(c.model->state().volume, std::nullopt);
    EXPECT_TRUE(c.model->state().targets.empty());
    EXPECT_EQ(c.model->state().settings.defaultTargetID, kGroupID);
    c.executor.runUntilIdle();
    EXPECT_TRUE(c.transport->requests().empty());
    EXPECT_TRUE(c.discoveries.empty());
}

TEST(AppModelTest, StartBuildsTheTargetsLoadsTheStoredDefaultAndPollsIt) {
    LogCapture log;
    Controller c;
    c.start();
    const auto& model = *c.model;
    ASSERT_EQ(model.state().targets.size(), 4u);
    EXPECT_EQ(model.state().activeTargetID, kGroupID);
    EXPECT_EQ(model.state().transport, TransportState::paused);
    EXPECT_EQ(model.state().volume, 35); // the group's: (30 + 40) / 2
    EXPECT_EQ(model.state().icon, StatusIcon::play);
    EXPECT_TRUE(AppModelProbe::isPolling(model));
    EXPECT_THAT(log.lines(), Contains(modelLine("discovery found 3 device(s)")));
    EXPECT_THAT(log.lines(), Contains(modelLine("built 4 target(s), active: true")));
    // The topology from the first device, the favorites and the poll from the coordinator.
    EXPECT_EQ(c.transport->requests().front().speaker, kBedroom);
    EXPECT_EQ(c.transport->requests().front().action, u"GetZoneGroupState"_s);
    EXPECT_EQ(c.sentAt(u"Browse"_s).size(), 1u);
    EXPECT_EQ(c.sentAt(u"GetTransportInfo"_s).size(), 1u);
    EXPECT_EQ(c.changes.size(), 1u);
}

TEST(AppModelTest, WithoutSpeakersStartStillPublishesAndLoops) {
    LogCapture log;
    Controller c;
    c.found.clear();
    c.start();
    EXPECT_TRUE(c.model->state().targets.empty());
    EXPECT_THAT(log.lines(), Contains(modelLine("built 0 target(s), active: false")));
    EXPECT_EQ(c.changes.size(), 1u);
    EXPECT_TRUE(AppModelProbe::isPolling(*c.model));
}

TEST(AppModelTest, AFirstDeviceWithoutTopologyLeavesSpeakerTargetsAndNoActiveGroup) {
    Controller c;
    c.start();
    ASSERT_EQ(c.model->state().activeTargetID, kGroupID);
    // Bedroom sorts first, so it is the one asked; a restart now finds only single speakers.
    c.transport->household().speakers[kBedroomIndex].faults[u"GetZoneGroupState"_s] = {
        sim::FaultKind::upnpError, 501, 0};
    c.start();
    for (const auto& target : c.model->state().targets) {
        EXPECT_EQ(target.kind, TargetKind::speaker) << target.label.toStdString();
    }
    EXPECT_EQ(c.model->state().targets.size(), 3u);
    EXPECT_EQ(c.model->state().activeTargetID, std::nullopt);
    EXPECT_EQ(c.model->state().transport, TransportState::unknown);
    EXPECT_EQ(c.model->state().volume, std::nullopt);
    EXPECT_EQ(c.model->state().icon, StatusIcon::noSelection);

    // The tick keeps what it has when the topology fails: restart with the group, then let it fail again.
    c.transport->household().speakers[kBedroomIndex].faults.clear();
    c.start();
    ASSERT_EQ(c.model->state().activeTargetID, kGroupID);
    c.transport->household().speakers[kBedroomIndex].faults[u"GetZoneGroupState"_s] = {
        sim::FaultKind::upnpError, 501, 0};
    c.executor.advance(20s);
    EXPECT_EQ(c.model->state().targets.size(), 4u);
    EXPECT_EQ(c.model->state().activeTargetID, kGroupID);
}

TEST(AppModelTest, PollsEveryFiveSecondsAFastBurstAfterACommandAndTheTopologyOnItsOwnPeriod) {
    Controller c;
    c.start(); // start-up's own poll at 2 s, after the 2 s of discovery
    c.executor.advance(20s);
    AppModelProbe::beginUserCommand(*c.model); // at 22 s; the sleep under way (until 27 s) is not shortened
    c.executor.advance(30s);                   // the burst ends at 42 s
    EXPECT_EQ(c.sentAt(u"GetTransportInfo"_s),
              (std::vector<qint64>{2000, 7000, 12000, 17000, 22000, 27000, 28500, 30000, 31500, 33000, 34500,
                                   36000, 37500, 39000, 40500, 42000, 47000, 52000}));
    // Every tick whose last read is 10 s old or more reads the topology first.
    EXPECT_EQ(c.sentAt(u"GetZoneGroupState"_s), (std::vector<qint64>{2000, 12000, 22000, 33000, 47000}));
}

TEST(AppModelTest, ACommandWhilePollAwaitsItsAnswersMakesThatPollApplyNothing) {
    Controller c;
    c.start();
    ASSERT_EQ(c.model->state().volume, 35);
    auto& office = c.transport->household().speakers[kOfficeIndex];
    office.faults[QString(sim::kAnyRequest)] = {sim::FaultKind::slow, 0, 1000};
    office.volume = 60;             // group volume now (30 + 60) / 2
    c.executor.advance(5s + 500ms); // the tick at 7 s waits for its first answer
    AppModelProbe::beginUserCommand(*c.model);
    c.executor.advance(7s); // that poll's six requests end at 13 s
    EXPECT_EQ(c.model->state().volume, 35);
    c.executor.advance(8s); // the burst's next poll (14.5 s to 20.5 s) applies
    EXPECT_EQ(c.model->state().volume, 45);
}

TEST(AppModelTest, TwoQuickStartsLeaveOneLoopOfTheSecond) {
    Controller c;
    spawn(c.executor, c.model->start());
    c.executor.advance(1s);
    spawn(c.executor, c.model->start());
    c.executor.advance(2s);
    c.executor.runReady();
    EXPECT_EQ(c.discoveries.size(), 2u);
    EXPECT_EQ(c.sentAt(u"GetZoneGroupState"_s).size(), 1u) << "the first start ends after its discovery";
    c.executor.advance(5s);
    EXPECT_EQ(c.sentAt(u"GetTransportInfo"_s), (std::vector<qint64>{3000, 8000}));
}

TEST(AppModelTest, DisplayValuesAreRepublishedAsEachExpiresAndThenNoMore) {
    Controller c;
    AppModelProbe::showTransient(*c.model, u"Couldn't reach Office"_s); // until 3 s
    c.executor.advance(2s);
    AppModelProbe::showVolumeForAWhile(*c.model); // until 5 s
    AppModelProbe::publish(*c.model);             // the message 1 s ahead, the volume 3 s ahead
    EXPECT_EQ(c.model->statusFeed().title, u"Couldn't reach Office"_s);
    c.executor.runUntilIdle();
    EXPECT_EQ(c.changes, (std::vector<Duration>{0s, 2s, 3050ms, 5050ms}));
    EXPECT_FALSE(AppModelProbe::isExpiryArmed(*c.model));
    EXPECT_EQ(c.model->statusFeed().title, QString());
    EXPECT_TRUE(c.model->state().transientMessage.has_value()) << "expired, left in place";
}

TEST(AppModelTest, ANetworkChangeRetriesAtOnceOnlyWhenSomethingIsWrong) {
    LogCapture log;
    Controller c;
    c.start();
    c.model->networkChanged();
    c.executor.advance(30s);
    EXPECT_EQ(c.discoveries.size(), 1u);
    EXPECT_THAT(log.lines(), Not(Contains(modelLine("network changed; retrying discovery"))));

    Controller empty;
    empty.found.clear();
    empty.start(); // discovery ends at 2 s: the next rediscovery would be due at 32 s
    empty.executor.advance(4s);
    empty.model->networkChanged();
    empty.executor.advance(5s); // the tick at 7 s
    EXPECT_EQ(empty.discoveries, (std::vector<Duration>{0s, 7s}));
}

TEST(AppModelTest, AnHourOfLostSpeakersBacksOffThenRecoversWhenTheyAnswer) {
    LogCapture log;
    Controller c;
    c.start();
    c.refuseEverything(true);
    const auto lost = c.found;
    c.found.clear();
    // The wall clock jumps back an hour and later forward two; waits follow the monotonic clock only.
    c.executor.advance(10min);
    c.executor.setWallClock(c.executor.wallNow() - 1h);
    c.executor.advance(20min);
    c.executor.setWallClock(c.executor.wallNow() + 2h);
    c.executor.advance(30min);
    EXPECT_TRUE(c.model->state().health.connectionLost());
    EXPECT_EQ(c.model->state().icon, StatusIcon::warning);

    // Three failed polls (7, 12, 17 s), then rediscoveries spaced by the back-off: 30, 60, 120, 240, then
    // 300 s, each rounded up to the tick that finds it due.
    std::vector<Duration> gaps;
    for (std::size_t i = 2; i < c.discoveries.size(); ++i) {
        gaps.push_back(c.discoveries[i] - c.discoveries[i - 1]);
    }
    ASSERT_GE(c.discoveries.size(), 8u);
    EXPECT_EQ(c.discoveries[1], 17s);
    const Duration expected[] = {30s, 60s, 120s, 240s, 300s};
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const Duration delay = expected[std::min(i, std::size(expected) - 1)];
        EXPECT_GE(gaps[i], delay) << i;
        EXPECT_LT(gaps[i], delay + Timeouts::discoveryWindow + PollSchedule::normal) << i;
    }
    EXPECT_THAT(log.lines(), Contains(modelLine("rediscovering speakers")));
    EXPECT_THAT(log.lines(), Contains(modelLine("rediscovery failed, 0 device(s)")));
    EXPECT_THAT(log.lines(), Contains(Log::model().line(LogLevel::error, u"poll failed: unreachable"_s)));

    c.refuseEverything(false);
    c.found = lost;
    c.executor.advance(6min); // the next retry's poll is answered: no rediscovery needed
    EXPECT_FALSE(c.model->state().health.connectionLost());
    EXPECT_EQ(c.model->state().icon, StatusIcon::play);
    const auto polls = c.sentAt(u"GetTransportInfo"_s);
    ASSERT_GE(polls.size(), 3u);
    EXPECT_EQ(polls[polls.size() - 1] - polls[polls.size() - 2], 5000) << "back to polling every 5 s";
}

TEST(AppModelTest, ARediscoveryWithoutAnActiveTargetProbesTheFirstWithoutMakingItActive) {
    LogCapture log;
    Controller c(std::nullopt);
    const auto speakers = c.found;
    c.found.clear();
    c.start();
    c.found = speakers;
    c.executor.advance(33s); // the empty list's first retry, 30 s after start-up's discovery ended at 2 s
    EXPECT_EQ(c.discoveries, (std::vector<Duration>{0s, 32s}));
    EXPECT_THAT(log.lines(), Contains(modelLine("rediscovery succeeded, 3 device(s)")));
    EXPECT_EQ(c.model->state().targets.size(), 4u);
    EXPECT_EQ(c.model->state().activeTargetID, std::nullopt);
    EXPECT_EQ(c.model->state().transport, TransportState::unknown) << "a probe's answers are not applied";
    const auto& probe = c.transport->requests().back();
    EXPECT_EQ(probe.speaker, kBedroom);
    EXPECT_EQ(c.model->state().icon, StatusIcon::noSelection);
}

TEST(AppModelTest, MenuAndTitleComeFromTheCurrentFields) {
    Controller c(kBedroomID);
    c.start();
    c.loginItem->current = LoginItemStatus::enabled;
    const auto entries = c.model->menuEntries();
    MenuSnapshot expected{.transport = TransportState::playing,
                          .targets = c.model->state().targets,
                          .activeTargetID = kBedroomID,
                          .favorites = {},
                          .volume = 12,
                          .muted = false,
                          .settings = c.model->state().settings,
                          .launchAtLogin = true,
                          .connectionLost = false,
                          .playback = c.model->state().playback};
    EXPECT_EQ(entries, buildMenu(expected));
    c.loginItem->current = LoginItemStatus::notFound;
    expected.launchAtLogin = false;
    EXPECT_EQ(c.model->menuEntries(), buildMenu(expected));

    AppModelProbe::showVolumeForAWhile(*c.model);
    EXPECT_EQ(c.model->statusFeed().title, u"12%"_s);

    c.model->perform(MenuAction::about());
    EXPECT_EQ(c.aboutShown, 1);
}

} // namespace
} // namespace tessary
