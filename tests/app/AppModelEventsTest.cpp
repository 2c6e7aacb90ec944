// What the speakers' events do to the controller's poll loop, in virtual time: an event makes the next tick
// come now and leaves the interval after it as it was; a topology event makes that tick read the topology;
// many events in one turn are one tick; an event during a tick gives one more tick right after it, since that
// tick may have read the speaker before the change.
#include "app/AppModel.h"
#include "tests/app/ControllerFixture.h"
#include "tests/support/AppModelProbe.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::kOffice;

struct Event {
    Duration at; // since the controller was made; start-up ends at 2 s
    enum { poll, topology } kind = poll;
    int count = 1; // in the same turn
};

struct Row {
    const char* name;
    std::vector<Event> events;
    std::vector<qint64> transportInfoAt; // the coordinator's first four polls up to 18 s, in ms
    std::vector<qint64> topologyAt;      // topology reads up to 18 s
    bool slowPollFrom6s = false;         // the coordinator takes 1 s for each request from 6 s on
};

TEST(AppModelEvents, AnEventBringsTheNextTickForwardAndLeavesTheIntervalAsItWas) {
    const std::vector<Row> rows = {
        {"no event: a poll every 5 s, the topology every 10 s",
         {},
         {2000, 7000, 12000, 17000},
         {2000, 12000}},
        {"an event at 4.5 s polls then, and the interval runs from there",
         {{4500ms}},
         {2000, 4500, 9500, 14500},
         {2000, 14500}},
        {"fifty events in one turn are one poll",
         {{4500ms, Event::poll, 50}},
         {2000, 4500, 9500, 14500},
         {2000, 14500}},
        {"a topology event makes that tick read the topology; its period stays",
         {{4500ms, Event::topology}},
         {2000, 4500, 9500, 14500},
         {2000, 4500, 14500}},
        {"an event during a slow poll gives one more poll right after it",
         {{7500ms}, {7600ms}},
         {2000, 7000, 13000},
         {2000, 13000},
         true},
        {"without events the tick after a slow poll waits the interval",
         {},
         {2000, 7000, 18000},
         {2000, 18000},
         true},
    };
    for (const auto& row : rows) {
        test::Controller controller;
        // The slow rows count requests: without the media keys' player a poll has the same requests
        // whatever else the controller shows.
        controller.model->perform(MenuAction::toggle(SettingToggle::mediaKeys));
        ASSERT_FALSE(controller.model->state().settings.mediaKeys);
        auto& executor = controller.executor;
        for (const auto& event : row.events) {
            executor.postAt(executor.now() + event.at, [&controller, event] {
                for (int i = 0; i < event.count; ++i) {
                    if (event.kind == Event::poll) {
                        AppModelProbe::eventAsksForPoll(*controller.model);
                    } else {
                        AppModelProbe::eventAsksForTopology(*controller.model);
                    }
                }
            });
        }
        if (row.slowPollFrom6s) {
            executor.postAt(executor.now() + 6s, [&controller] {
                controller.transport->household()
                    .speakers[test::kOfficeIndex]
                    .faults[QString(sim::kAnyRequest)] = {sim::FaultKind::slow, 0, 1000};
            });
        }
        controller.start();
        executor.advance(16s);
        auto polls = controller.sentAt(u"GetTransportInfo"_s);
        polls.resize(std::min<std::size_t>(polls.size(), 4));
        EXPECT_EQ(polls, row.transportInfoAt) << row.name;
        EXPECT_EQ(controller.sentAt(u"GetZoneGroupState"_s), row.topologyAt) << row.name;
        EXPECT_EQ(controller.model->state().volume, 35) << row.name; // (30 + 40) / 2: the polls applied
    }
}

} // namespace
} // namespace tessary
