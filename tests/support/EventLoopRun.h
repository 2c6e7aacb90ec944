// runOnEventLoop: runs one task as a job on a QtExecutor and spins a Qt event loop until the job ends, for
// code that needs real sockets and real time (the transport, discovery, the simulator). The caller's thread
// must be the executor's, with a QCoreApplication alive.
//
// `started` sees the job's handle before the loop runs (to cancel it later); `limit` bounds the wait, after
// which the result is absent and the job is left to its executor.
//
// spinUntil: runs the event loop of the caller's thread until `done` holds; false when `limit` passed first.
#pragma once

#include "platform/Job.h"
#include "platform/QtExecutor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace tessary::test {

inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

template <typename T>
std::optional<T> runOnEventLoop(QtExecutor& executor, Task<T> task,
                                const std::function<void(JobHandle)>& started = {},
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Shared with the job, which may outlive this call when the limit passes first.
    struct Outcome {
        std::optional<T> result;
        QEventLoop loop;
    };
    auto outcome = std::make_shared<Outcome>();
    auto job = spawn(executor, [](Task<T> task, std::weak_ptr<Outcome> outcome) -> Task<void> {
        auto result = co_await std::move(task);
        if (auto alive = outcome.lock()) {
            alive->result.emplace(std::move(result));
            alive->loop.quit();
        }
    }(std::move(task), outcome));
    if (started) {
        started(job);
    }
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    QObject::connect(&limitTimer, &QTimer::timeout, &outcome->loop, &QEventLoop::quit);
    limitTimer.start(limit);
    outcome->loop.exec();
    return std::move(outcome->result);
}

} // namespace tessary::test
