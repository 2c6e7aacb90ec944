// QtExecutor: the executor of the running program, on the thread that runs the Qt event loop (the main
// thread). Timers are precise and re-armed if the platform wakes them a little early, so a sleep never ends
// before its deadline.
//
// Threading: created and used on the main thread; post() from any thread. Owned by the application's entry.
#pragma once

#include "platform/Executor.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace tessary {

class QtExecutor final : public Executor {
public:
    QtExecutor();
    ~QtExecutor() override;

    void post(std::function<void()> fn) override;
    TimerId postAt(Instant deadline, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    Instant now() const override;
    WallTime wallNow() const override;

private:
    void arm(TimerId id);

    struct Timer {
        Instant deadline;
        std::function<void()> fn;
        QTimer* timer = nullptr;
    };
    std::unique_ptr<QObject> context_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
};

} // namespace tessary
