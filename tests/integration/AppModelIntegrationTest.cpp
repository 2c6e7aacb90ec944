// The real controller (real discovery, real transport) against the simulator over loopback sockets: start-up
// finds the household and loads the stored default target, and a change made in the household shows in the
// controller within one poll interval.
#include "app/AppModel.h"
#include "tests/support/AppModelProbe.h"

#include "platform/Job.h"
#include "tests/support/SimulatorFixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Reports no login item, fails registration with a message and accepts unregistration, so the
// production parts can run without a platform login item.
class NoLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notFound; }
    Result<void, QString> registerItem() override { return Failure{u"no login items here"_s}; }
    Result<void, QString> unregisterItem() override { return {}; }
};

class AppModelIntegration : public test::SimulatorFixture {
protected:
    // Spins the event loop until `done` holds or `limit` passes; returns whether it holds.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limit.count()) {
            // Each pass processes events for at most 20 ms, so timers and socket reads keep
            // running while the condition is polled.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // Checking once more after the loop counts a condition that became true during the last
        // pass.
        return done();
    }
};

TEST_F(AppModelIntegration, StartsOnTheStoredTargetAndFollowsTheHouseholdWithinOnePollInterval) {
    sim::Household household;
    household.speakers = {test::simulatedSpeaker(u"Kitchen"_s, u"000E58A05678"_s, u"127.0.0.6"_s),
                          test::simulatedSpeaker(u"Office"_s, u"000E58A09ABC"_s, u"127.0.0.7"_s)};
    auto& office = household.speakers[1];
    office.volume = 30;
    office.source.kind = sim::SourceKind::queue;
    office.queue = {
        {u"So What"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"x-sonos-spotify:track1"_s, 545},
        {u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"x-sonos-spotify:track2"_s, 337}};
    office.transport = sim::TransportState::playing;
    household.speakers[0].volume = 30;
    // The group id string starts with Kitchen's uuid, but its coordinator index is 1 (Office). The
    // stored target below is "group:" plus Office's id, and it survives start-up, so the group
    // target takes its id from the coordinator.
    household.groups.push_back({u"RINCON_000E58A0567801400:3"_s, 1, {0, 1}});
    start(std::move(household));

    QTemporaryDir dir;
    const QString file = dir.filePath(u"settings.json"_s);
    {
        UserDefaults defaults(file);
        defaults.set(u"defaultTargetID"_s, u"group:RINCON_000E58A09ABC01400"_s);
        defaults.set(u"showTitle"_s, true);
    }
    // Production parts with the login stub, an empty second argument and no quit callback.
    auto parts = AppModel::production(std::make_shared<NoLoginItem>(), {}, {});
    parts.userDefaultsFile = file;
    AppModel model(executor, std::move(parts));
    spawn(executor, model.start());

    ASSERT_TRUE(waitFor([&] { return AppModelProbe::isPolling(model); }, 10s)) << "start-up did not end";
    // Three targets: the two speakers and their group.
    EXPECT_EQ(model.state().targets.size(), 3u);
    EXPECT_EQ(model.state().activeTargetID, u"group:RINCON_000E58A09ABC01400"_s);
    EXPECT_EQ(model.state().transport, TransportState::playing);
    EXPECT_EQ(model.state().volume, 30);
    EXPECT_EQ(model.state().nowPlaying.title, u"So What"_s);

    simulator->change([](sim::Household& household) {
        household.speakers[1].trackIndex = 1;
        household.speakers[1].volume = 50; // the group's: (30 + 50) / 2
    });
    // The wait is bounded by one normal poll interval plus a second of slack. It requires both the
    // averaged group volume and the next queue title.
    const bool followed = waitFor(
        [&] { return model.state().volume == 40 && model.state().nowPlaying.title == u"Blue in Green"_s; },
        std::chrono::duration_cast<std::chrono::milliseconds>(PollSchedule::normal) + 1s);
    EXPECT_TRUE(followed) << "volume " << model.state().volume.value_or(-1) << ", title "
                          << model.state().nowPlaying.title.value_or(QString()).toStdString();
}

} // namespace
} // namespace tessary
