// SimulatorFixture: the fixture of the tests that reach the simulator over real sockets (the integration and
// CLI tests): the test's main thread with a QCoreApplication and a QtExecutor, as in the program, against a
// simulated household on the simulator's own thread. Each test starts the household it needs; the simulator
// stops when the test ends. Timelines in virtual time use HouseholdTransport instead.
//
// Threading: the test's main thread. Owned by GoogleTest, one per test.
#pragma once

#include "platform/QtExecutor.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SimulatedSpeaker.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tessary::test {

class SimulatorFixture : public ::testing::Test {
protected:
    void SetUp() override { TESSARY_REQUIRE_PRIVATE_NETWORK(); }
    // A transport destroyed with an exchange in flight hands its socket watchers to deleteLater; the
    // application object ends with the fixture, before any loop would delete them.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Starts `household`; a failure to bind fails the test.
    void start(sim::Household household) {
        simulator = std::make_unique<sim::Simulator>(std::move(household));
        const auto error = simulator->start();
        ASSERT_FALSE(error) << error->toStdString();
    }

    template <typename T>
    std::optional<T> run(Task<T> task, const std::function<void(JobHandle)>& started = {}) {
        return runOnEventLoop(executor, std::move(task), started);
    }

    int argc = 1;
    char name[32] = "tessary_integration_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QtExecutor executor;
    std::unique_ptr<sim::Simulator> simulator;
};

} // namespace tessary::test
