// The controller with the speakers' events, against the simulator over loopback sockets: a change shows long
// before the poll interval, a group formed elsewhere shows at once, the subscriptions move with the target
// and end on Quit (which never waits more than a second for them); and, in virtual time, a household whose
// events cannot reach us is polled on exactly the timeline of a controller without events.
#include "app/AppModel.h"
#include "tests/app/ControllerFixture.h"
#include "tests/support/AppModelProbe.h"
#include "tests/support/SimulatorFixture.h"

#include "platform/Job.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

const QString kKitchen = u"127.0.0.2"_s;
const QString kHall = u"127.0.0.3"_s;
const QString kKitchenID = u"speaker:RINCON_000E58A0000101400"_s;
const QString kHallID = u"speaker:RINCON_000E58A0000201400"_s;

sim::Household twoRooms() {
    sim::Household household;
    household.speakers = {test::simulatedSpeaker(u"Kitchen"_s, u"000E58A00001"_s, kKitchen),
                          test::simulatedSpeaker(u"Hall"_s, u"000E58A00002"_s, kHall)};
    household.speakers[0].volume = 20;
    household.speakers[1].volume = 20;
    return household;
}

class AppModelEvents : public test::SimulatorFixture {
protected:
    // The production controller (real discovery, transport and events) on Kitchen.
    void startController(sim::Household household) {
        start(std::move(household));
        UserDefaults(dir.filePath(u"settings.json"_s)).set(u"defaultTargetID"_s, kKitchenID);
        auto parts = AppModel::production(std::make_shared<test::FakeLoginItem>(), {}, [this] { ++quits; });
        parts.userDefaultsFile = dir.filePath(u"settings.json"_s);
        model = std::make_unique<AppModel>(executor, std::move(parts));
        spawn(executor, model->start());
        ASSERT_TRUE(waitFor([&] { return AppModelProbe::isPolling(*model); }, 10s)) << "start-up did not end";
        ASSERT_TRUE(waitFor(
            [&] { return subscribedAt(0) == 3 && AppModelProbe::subscriptionsHeld(*model) == 3; }, 5s));
        // The first events after subscribing ask for a poll of their own; let it pass.
        test::spinUntil([] { return false; }, 500ms);
    }

    void TearDown() override {
        model.reset();
        SimulatorFixture::TearDown();
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::spinUntil(done, limit);
    }
    std::size_t subscribedAt(sim::SpeakerIndex index) const {
        return simulator->speaker(index).subscriptions.size();
    }
    long logged(const QByteArray& method, const QString& ip) const {
        const auto requests = simulator->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const sim::LoggedRequest& request) {
            return request.method == method && request.speaker == ip;
        });
    }

    bool hasTopologyRead() const {
        const auto requests = simulator->requests();
        return std::any_of(requests.begin(), requests.end(), [](const sim::LoggedRequest& request) {
            return request.action == u"GetZoneGroupState"_s;
        });
    }

    QTemporaryDir dir;
    int quits = 0;
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelEvents, AChangeMadeElsewhereShowsLongBeforeThePollIntervalAndAGroupAtOnce) {
    startController(twoRooms());
    ASSERT_EQ(model->state().volume, 20);
    for (const int volume : {41, 57, 12}) {
        QElapsedTimer clock;
        clock.start();
        simulator->change([volume](sim::Household& h) { h.speakers[0].volume = volume; });
        ASSERT_TRUE(waitFor([&] { return model->state().volume == volume; }, 6s)) << volume;
        // Polling alone takes 2.5 s on average and up to 5 s.
        EXPECT_LT(clock.elapsed(), 1000) << volume;
        test::spinUntil([] { return false; }, 300ms);
    }

    // Right after a periodic topology read the next is 10 s away: only the event can bring the group now.
    simulator->clearLog();
    ASSERT_TRUE(waitFor([&] { return hasTopologyRead(); }, 12s));
    QElapsedTimer clock;
    clock.start();
    simulator->change([](sim::Household& h) {
        h.groups.push_back({u"RINCON_000E58A0000101400:9"_s, 0, {0, 1}});
    });
    ASSERT_TRUE(waitFor([&] { return model->state().targets.size() == 3; }, 12s));
    EXPECT_LT(clock.elapsed(), 1500);
}

TEST_F(AppModelEvents, TheSubscriptionsMoveWithTheTargetAndEndOnQuit) {
    startController(twoRooms());
    simulator->clearLog();
    model->perform(MenuAction::selectTarget(kHallID));
    ASSERT_TRUE(waitFor(
        [&] {
            return subscribedAt(0) == 0 && AppModelProbe::subscriptionsHeld(*model) == 3 &&
                   subscribedAt(1) == 3;
        },
        5s));
    EXPECT_EQ(logged("UNSUBSCRIBE", kKitchen), 3);
    EXPECT_EQ(logged("SUBSCRIBE", kHall), 3);

    simulator->clearLog();
    QElapsedTimer clock;
    clock.start();
    model->perform(MenuAction::quit());
    ASSERT_TRUE(waitFor([&] { return quits > 0; }, 3s));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(logged("UNSUBSCRIBE", kHall), 3);
    EXPECT_EQ(subscribedAt(1), 0u);
    // Nothing subscribes again while the program ends, and it quits once.
    test::spinUntil([] { return false; }, 1500ms);
    EXPECT_EQ(logged("SUBSCRIBE", kHall), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(AppModelEvents, QuitWaitsAtMostASecondForASpeakerThatNeverAnswers) {
    startController(twoRooms());
    simulator->change([](sim::Household& h) {
        h.speakers[0].faults[QString(sim::kAnyRequest)] = sim::Fault{sim::FaultKind::hang, 0, 0};
    });
    QElapsedTimer clock;
    clock.start();
    model->perform(MenuAction::quit());
    ASSERT_TRUE(waitFor([&] { return quits > 0; }, 5s));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 1500);
}

// Virtual time: the household answers from memory and never calls back, as a network that blocks events.
// Whatever the speakers make of the subscriptions, the polls, the burst after a command, the back-off while
// the speakers are gone and the recovery keep the timeline of a controller without events to the millisecond.
TEST(AppModelEventsTimeline, WhenNoEventArrivesThePollTimelineIsTheOneWithoutEvents) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    int argc = 1;
    char name[] = "events";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const auto loopback = [](const QString&) { return std::optional(QHostAddress(QHostAddress::LocalHost)); };
    const auto nowhere = [](const QString&) { return std::optional<QHostAddress>(); };

    enum class Events { off, refused, neverSent, noLocalAddress };
    using Sent = std::tuple<qint64, QString, QString>; // time, speaker, action
    struct Run {
        std::vector<Sent> polled;
        std::vector<Duration> discoveries;
        long subscribes = 0;
    };
    const auto run = [&](Events events) {
        auto household = test::household();
        for (auto& speaker : household.speakers) {
            if (events == Events::refused) {
                for (const char* path :
                     {"/MediaRenderer/AVTransport/Event", "/MediaRenderer/RenderingControl/Event",
                      "/MediaRenderer/GroupRenderingControl/Event", "/ZoneGroupTopology/Event"}) {
                    speaker.faults[QString::fromLatin1(path)] = sim::Fault{sim::FaultKind::forbidden, 0, 0};
                }
            }
            if (events == Events::neverSent) {
                speaker.eventing.sending = sim::EventSending::never;
            }
        }
        test::Controller controller(test::kGroupID, std::move(household));
        if (events != Events::off) {
            controller.events = EventSubscriptions::Parts{.transport = controller.transport,
                                                          .localAddress = events == Events::noLocalAddress
                                                                              ? std::function(nowhere)
                                                                              : std::function(loopback)};
            controller.useTransport(controller.transport);
        }
        auto& executor = controller.executor;
        const auto at = [&](Duration when, std::function<void()> what) {
            executor.postAt(executor.now() + when, std::move(what));
        };
        at(30s, [&] { controller.model->perform(MenuAction::volumeUp()); });
        at(60s, [&] { controller.refuseEverything(true); });
        at(150s, [&] { controller.refuseEverything(false); });
        at(170s, [&] { controller.model->networkChanged(); });
        controller.start();
        executor.advance(300s);
        Run result;
        for (const auto& request : controller.transport->requests()) {
            if (!request.action.isEmpty()) {
                result.polled.emplace_back(request.timeMs, request.speaker, request.action);
            }
            result.subscribes += request.method == "SUBSCRIBE" ? 1 : 0;
        }
        result.discoveries = controller.discoveries;
        return result;
    };

    const auto without = run(Events::off);
    EXPECT_EQ(without.subscribes, 0);
    ASSERT_GT(without.polled.size(), 100u);
    ASSERT_GE(without.discoveries.size(), 2u); // start-up, and again for the lost speakers
    const struct {
        const char* name;
        Events events;
        bool subscribes;
    } rows[] = {
        {"subscriptions refused", Events::refused, true},
        {"events never sent", Events::neverSent, true},
        {"no local address toward the speakers", Events::noLocalAddress, false},
    };
    for (const auto& row : rows) {
        const auto with = run(row.events);
        EXPECT_EQ(with.subscribes > 0, row.subscribes) << row.name;
        EXPECT_EQ(with.polled, without.polled) << row.name;
        EXPECT_EQ(with.discoveries, without.discoveries) << row.name;
    }
}

} // namespace
} // namespace tessary
