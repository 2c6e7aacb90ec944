// QtApplicationTest: a fixture for tests that need Qt's event loop with real time (a bus, a kernel socket):
// one QCoreApplication for the whole suite, gone before Qt's own globals at exit, and `waitFor`, which spins
// the loop until a condition holds.
#pragma once

#include "tests/support/EventLoopRun.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tessary::test {

class QtApplicationTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tessary-test";
        static char* argv[] = {name, nullptr};
        application() = std::make_unique<QCoreApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application().reset(); }

    // Runs the event loop until `done` holds; false when `limit` passes first.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return spinUntil(done, limit);
    }

private:
    static std::unique_ptr<QCoreApplication>& application() {
        static std::unique_ptr<QCoreApplication> instance;
        return instance;
    }
};

} // namespace tessary::test
