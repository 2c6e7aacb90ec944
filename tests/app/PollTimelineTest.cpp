// The poll flow over time against a simulated household with state, in virtual time: what successive polls
// of a group see while others change the household, how a slow member or a hung coordinator stretches a
// poll, and what a poll makes of a failure at each of its requests.
#include "app/PollTargetState.h"

#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "platform/Sleep.h"
#include "tests/support/FailingTransport.h"
#include "tests/support/HouseholdTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatedSpeaker.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::HouseholdTransport;

// The transport timeout for every simulated household in this file. The hung-coordinator cases
// expect a poll to take exactly 10000 ms because of this value.
constexpr Duration kTimeout = 10s;
const QString kKitchen = u"127.0.0.6"_s;
const QString kOffice = u"127.0.0.7"_s;
const QString kDen = u"127.0.0.8"_s;
// Den's position in household.speakers as officeGroup lays it out. The fault setup and leaveGroup
// both address Den by this index, so it must follow the order of that list.
constexpr sim::SpeakerIndex kDenIndex = 2;

// Kitchen, Office and Den in one group that Office coordinates though Kitchen is listed first. Office has a
// queue of two tracks, paused on the first, and takes 4 s to start playing.
sim::Household officeGroup() {
    sim::Household household;
    household.speakers = {test::simulatedSpeaker(u"Kitchen"_s, u"000E58A05678"_s, kKitchen),
                          test::simulatedSpeaker(u"Office"_s, u"000E58A09ABC"_s, kOffice),
                          test::simulatedSpeaker(u"Den"_s, u"000E58A02468"_s, kDen)};
    // A group volume is the mean of its members' volumes. The first poll in the five-second test
    // reads (20 + 30 + 40) / 3 = 30.
    household.speakers[0].volume = 20;
    household.speakers[1].volume = 30;
    household.speakers[2].volume = 40;
    auto& office = household.speakers[1];
    office.source.kind = sim::SourceKind::queue;
    office.queue = {
        {u"So What"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"x-sonos-spotify:track1"_s, 545},
        {u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"x-sonos-spotify:track2"_s, 337}};
    office.transport = sim::TransportState::pausedPlayback;
    // With this delay, a Play sent at 7 s has Office playing from 11 s. The poll at 10 s therefore
    // sees transitioning, and the poll at 15 s sees playing.
    office.startDelayMs = 4000;
    // The members are indices 0, 1 and 2 into speakers. The 1 is Office's index, which matches the
    // coordinator named above.
    household.groups.push_back({u"RINCON_000E58A0567801400:57"_s, 1, {0, 1, 2}});
    return household;
}

// The whole group, addressed at Office as both ip and coordinator. All three members are listed,
// so volume is read per member and averaged.
const Target kGroup{.id = u"group:RINCON_000E58A09ABC01400"_s,
                    .kind = TargetKind::group,
                    .label = u"Kitchen + Office + Den"_s,
                    .ip = kOffice,
                    .coordinatorIP = kOffice,
                    .coordinatorUUID = u"RINCON_000E58A09ABC01400"_s,
                    .memberIPs = {kKitchen, kOffice, kDen}};
// Den as a single speaker under Office. The slow-member log shows which requests go to Den and
// which go to its coordinator.
const Target kDenInGroup{.id = u"speaker:RINCON_000E58A0246801400"_s,
                         .kind = TargetKind::speaker,
                         .label = u"Den"_s,
                         .ip = kDen,
                         .coordinatorIP = kOffice,
                         .coordinatorUUID = u"RINCON_000E58A09ABC01400"_s,
                         .memberIPs = {kDen}};

// Every poll in this file is given these settings: the defaults with showTitle on.
Settings showingTitle() {
    Settings settings;
    settings.showTitle = true;
    return settings;
}

// A household on virtual time, polled by the flow under test.
struct Timeline {
    // The transport runs its delays, hangs and timeouts on the executor, so all of them happen in
    // virtual time. Members are initialised in declaration order, and executor is declared before
    // household. Swapping the two fields would hand an uninitialised executor to the transport.
    explicit Timeline(sim::Household household)
        : household(std::make_shared<HouseholdTransport>(executor, std::move(household), kTimeout)) {}

    ManualExecutor executor;
    std::shared_ptr<HouseholdTransport> household;
};

// startedMs and tookMs are virtual milliseconds read from the household's clock.
struct Poll {
    qint64 startedMs = 0;
    qint64 tookMs = 0;
    PollResult result;
};

// Runs count polls in sequence. It sleeps for interval only between polls, counted from the end of
// the previous poll. A poll that took 6000 ms would therefore push every later start back by 6000
// ms. Each poll's start, duration and result are appended to polls.
Task<void> pollEvery(SonosClient client, Target target, Duration interval, int count,
                     std::shared_ptr<HouseholdTransport> clock, std::vector<Poll>& polls) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            const auto slept = co_await sleepFor(interval);
            EXPECT_TRUE(slept);
        }
        const qint64 started = clock->elapsedMs();
        auto result = co_await pollTargetState(client, target, [] { return showingTitle(); });
        polls.push_back({started, clock->elapsedMs() - started, std::move(result)});
    }
}

// One poll of `target` through `transport`, run to its end.
Poll pollOnce(Timeline& timeline, const Target& target, std::shared_ptr<HTTPTransport> transport,
              std::optional<Duration> cancelAfter = {}) {
    std::vector<Poll> polls;
    auto job = spawn(timeline.executor,
                     pollEvery(SonosClient(std::move(transport)), target, {}, 1, timeline.household, polls));
    if (cancelAfter) {
        timeline.executor.advance(*cancelAfter);
        job.cancel();
    }
    timeline.executor.runUntilIdle();
    EXPECT_EQ(polls.size(), 1u);
    // Returns an empty Poll when nothing was recorded, so front() is never called on an empty
    // vector; the failing EXPECT above already reports that case.
    return polls.empty() ? Poll{} : polls.front();
}

using Logged = std::tuple<qint64, QString, QString>; // time, speaker, action

// Flattens the household's request record into (time, speaker, action) tuples. The tests compare
// the whole vector, so the order of requests matters.
std::vector<Logged> logged(const HouseholdTransport& household) {
    std::vector<Logged> all;
    for (const auto& request : household.requests()) {
        all.emplace_back(request.timeMs, request.speaker, request.action);
    }
    return all;
}

// The result a poll gives when its first request fails: failure, with no state and an unreachable
// error.
const PollResult kUnreachable{PollOutcome::failure, std::nullopt, SonosError::unreachable()};

TEST(PollTimelineTest, AGroupPolledEveryFiveSecondsSeesTheHouseholdChangeBetweenPolls) {
    Timeline timeline(officeGroup());
    auto& executor = timeline.executor;
    const SonosClient client(timeline.household);
    std::vector<Poll> polls;
    // Polls start at 0, 5, 10, 15 and 20 s, because each poll here takes no virtual time.
    spawn(executor, pollEvery(client, kGroup, 5s, 5, timeline.household, polls));
    // Someone else with the same household: Play at 7 s (playing from 11 s), at 12 s the next track and the
    // kitchen louder; at 17 s Den leaves the group.
    spawn(executor, [](SonosClient client) -> Task<void> {
        const auto slept = co_await sleepFor(7s);
        const auto played = co_await client.play(kOffice);
        const auto waited = co_await sleepFor(5s);
        const auto skipped = co_await client.next(kOffice);
        const QStringList kitchen{kKitchen};
        const auto louder = co_await client.setVolume(60, kitchen);
        EXPECT_TRUE(slept && played && waited && skipped && louder);
    }(client));
    // Den leaves by a direct change to the simulated household, not through the client, so no
    // request is logged for it. The poll at 20 s averages only Kitchen and Office.
    executor.postAt(executor.now() + 17s,
                    [&] { sim::leaveGroup(timeline.household->household(), kDenIndex); });
    executor.runUntilIdle();

    const struct {
        qint64 atMs;
        TransportState transport;
        int groupVolume;
        QString title;
    } expected[] = {
        {0, TransportState::paused, 30, u"So What"_s},
        {5000, TransportState::paused, 30, u"So What"_s},
        {10000, TransportState::transitioning, 30, u"So What"_s},
        {15000, TransportState::playing, 43, u"Blue in Green"_s}, // (60 + 30 + 40) / 3
        {20000, TransportState::playing, 45, u"Blue in Green"_s}, // (60 + 30) / 2
    };
    ASSERT_EQ(polls.size(), std::size(expected));
    for (std::size_t i = 0; i < polls.size(); ++i) {
        const auto& poll = polls[i];
        const auto& e = expected[i];
        EXPECT_EQ(poll.startedMs, e.atMs) << i;
        // ASSERT rather than EXPECT, so that *poll.result.state is never dereferenced for a poll
        // that failed.
        ASSERT_EQ(poll.result.outcome, PollOutcome::success) << i;
        const auto& state = *poll.result.state;
        EXPECT_EQ(state.transport, e.transport) << e.atMs;
        EXPECT_EQ(state.volume, e.groupVolume) << e.atMs;
        // An absent track compares as nullopt against the expected title, so a missing track fails
        // the check instead of crashing.
        EXPECT_EQ(state.track ? state.track->title : std::nullopt, e.title) << e.atMs;
    }
}

TEST(PollTimelineTest, ASlowMemberDelaysOnlyItsOwnRequestsAndTheNextWaitsForIt) {
    Timeline timeline(officeGroup());
    // Every request to Den is answered 3000 ms late. From the log: GetMute waits for GetVolume,
    // and Office's last four requests wait for GetMute. The poll therefore takes 3000 + 3000 =
    // 6000 ms, while GetTransportInfo at 0 ms is unaffected.
    timeline.household->household().speakers[kDenIndex].faults[QString(sim::kAnyRequest)] = {
        sim::FaultKind::slow, 0, 3000};
    const auto poll = pollOnce(timeline, kDenInGroup, timeline.household);

    ASSERT_EQ(poll.result.outcome, PollOutcome::success);
    // 40 is Den's own volume, not the group mean, because the target is the single speaker.
    EXPECT_EQ(poll.result.state->volume, 40);
    EXPECT_EQ(poll.result.state->muted, false);
    EXPECT_EQ(poll.tookMs, 6000);
    EXPECT_EQ(logged(*timeline.household),
              (std::vector<Logged>{{0, kOffice, u"GetTransportInfo"_s},
                                   {0, kDen, u"GetVolume"_s},
                                   {3000, kDen, u"GetMute"_s},
                                   {6000, kOffice, u"GetCurrentTransportActions"_s},
                                   {6000, kOffice, u"GetTransportSettings"_s},
                                   {6000, kOffice, u"GetMediaInfo"_s},
                                   {6000, kOffice, u"GetPositionInfo"_s}}));
}

TEST(PollTimelineTest, AHungCoordinatorEndsItsRequestAtTheTransportTimeout) {
    const struct {
        const char* name;
        QString scope;
        sim::Fault fault;
        std::function<void(PollResult&)> expected; // applied to the result of a poll without the fault
        std::size_t requests;
    } cases[] = {
        {"every request hangs: the poll fails with the first",
         QString(sim::kAnyRequest),
         {sim::FaultKind::hang, 0, 0},
         [](PollResult& result) { result = kUnreachable; },
         1},
        {"the track hangs: only the track is absent",
         u"GetPositionInfo"_s,
         {sim::FaultKind::hang, 0, 0},
         [](PollResult& result) { result.state->track.reset(); },
         7},
        {"the mute answers after the timeout: only the mute is absent",
         u"GetMute"_s,
         {sim::FaultKind::slow, 0, 12000},
         [](PollResult& result) { result.state->muted.reset(); },
         7},
    };
    // A poll of a healthy household is the baseline. Each case derives its expected result by
    // editing a copy of it.
    Timeline healthy(officeGroup());
    const auto complete = pollOnce(healthy, kGroup, healthy.household).result;
    ASSERT_EQ(complete.outcome, PollOutcome::success);
    for (const auto& c : cases) {
        Timeline timeline(officeGroup());
        // speakers[1] is Office, the coordinator, which receives every request except the member
        // volume and mute reads.
        timeline.household->household().speakers[1].faults[c.scope] = c.fault;
        const auto poll = pollOnce(timeline, kGroup, timeline.household);
        auto expected = complete;
        c.expected(expected);
        EXPECT_EQ(poll.result, expected) << c.name;
        EXPECT_EQ(poll.tookMs, 10000) << c.name;
        // When every request hangs, the poll stops after the first one times out, leaving one
        // request. Otherwise all seven are sent and only the faulted value is missing.
        EXPECT_EQ(timeline.household->requests().size(), c.requests) << c.name;
    }

    Timeline cancelled(officeGroup());
    cancelled.household->household().speakers[1].faults[u"GetMute"_s] = {sim::FaultKind::hang, 0, 0};
    // GetMute hangs, and the job is cancelled at 4 s. The poll then ends at 4000 ms with outcome
    // cancelled and no state or error, instead of waiting out the 10 s timeout.
    const auto poll = pollOnce(cancelled, kGroup, cancelled.household, 4s);
    EXPECT_EQ(poll.result, (PollResult{PollOutcome::cancelled, std::nullopt, std::nullopt}));
    EXPECT_EQ(poll.tookMs, 4000);
}

TEST(PollTimelineTest, AFailureFromTheNthRequestOnLeavesThatValueAndEveryLaterOneAbsent) {
    Timeline healthy(officeGroup());
    const auto complete = pollOnce(healthy, kGroup, healthy.household).result;
    ASSERT_EQ(complete.outcome, PollOutcome::success);
    // What the second request onwards reads, in the order the poll sends them.
    const std::vector<std::function<void(PolledState&)>> later = {
        [](PolledState& s) { s.volume.reset(); },  [](PolledState& s) { s.muted.reset(); },
        [](PolledState& s) { s.actions.reset(); }, [](PolledState& s) { s.playMode.reset(); },
        [](PolledState& s) { s.media.reset(); },   [](PolledState& s) { s.track.reset(); },
    };
    std::size_t failFrom = 1;
    // Each round breaks one more request: every request from number failFrom onward fails. The
    // loop ends at the first failFrom the poll never reaches, where failed() stays false and the
    // full result is expected.
    for (;; ++failFrom) {
        Timeline timeline(officeGroup());
        auto failing = std::make_shared<test::FailingTransport>(timeline.household, failFrom);
        const auto poll = pollOnce(timeline, kGroup, failing);
        if (!failing->failed()) {
            EXPECT_EQ(poll.result, complete);
            break;
        }
        auto expected = complete;
        if (failFrom == 1) {
            expected = kUnreachable;
        } else {
            // failFrom 2 breaks the volume read, which is later[0]. That value and every later one
            // are reset, so failFrom 4 resets actions, playMode, media and track.
            for (std::size_t i = failFrom - 2; i < later.size(); ++i) {
                later[i](*expected.state);
            }
        }
        EXPECT_EQ(poll.result, expected) << "failing from request " << failFrom;
        // Requests from the failing one onward never reach the household. Only the failFrom - 1
        // that came before it are logged.
        EXPECT_EQ(timeline.household->requests().size(), failFrom - 1) << failFrom;
        // Stops the loop if the poll keeps sending requests that fail.
        ASSERT_LT(failFrom, 20u) << "the poll never stops failing";
    }
    // The loop stops one past the last request. Six later values plus the first request means
    // seven requests, so the loop ends at 8.
    EXPECT_EQ(failFrom, later.size() + 2); // every request was broken once
}

} // namespace
} // namespace tessary
