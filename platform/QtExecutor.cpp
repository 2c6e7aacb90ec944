/*
 * Runs callbacks on the Qt event loop. post() queues a call on a private context object, and
 * postAt() gives each timer its own single-shot QTimer owned by that object and keyed by id. On
 * timeout, the handler re-arms through arm() while the monotonic clock is short of the deadline.
 * Otherwise it removes the entry and runs the callback.
 */
#include "platform/QtExecutor.h"

#include <QMetaObject>
#include <QTimer>

#include <chrono>

namespace tessary {

QtExecutor::QtExecutor() : context_(std::make_unique<QObject>()) {}

QtExecutor::~QtExecutor() {
    shutdown();
    // Entries hold raw QTimer pointers owned by context_, so they go before it.
    timers_.clear();
    // Deleting the context drops every queued post and every QTimer with it.
    context_.reset();
}

void QtExecutor::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

Executor::TimerId QtExecutor::postAt(Instant deadline, std::function<void()> fn) {
    const TimerId id = nextTimer_++;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timers_.emplace(id, Timer{deadline, std::move(fn), timer});
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id] {
        // A timeout already queued for a cancelled id finds no entry and does nothing.
        auto it = timers_.find(id);
        if (it == timers_.end()) {
            return;
        }
        if (now() < it->second.deadline) {
            // The platform woke it early: wait again for the rest instead of firing.
            arm(id);
            return;
        }
        auto fn = std::move(it->second.fn);
        // deleteLater, because this handler runs inside that timer's own signal.
        it->second.timer->deleteLater();
        timers_.erase(it);
        fn();
    });
    arm(id);
    return id;
}

void QtExecutor::arm(TimerId id) {
    auto& entry = timers_.at(id);
    const auto remaining = entry.deadline - now();
    // Round up: a timer in whole milliseconds must not be the reason a sleep ends early.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(remaining, Duration::zero()));
    entry.timer->start(std::chrono::milliseconds(ms));
}

void QtExecutor::cancelTimer(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) {
        return;
    }
    it->second.timer->stop();
    it->second.timer->deleteLater();
    timers_.erase(it);
}

Instant QtExecutor::now() const {
    return MonotonicClock::now();
}

WallTime QtExecutor::wallNow() const {
    // The system clock truncated to WallTime's precision.
    return std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now());
}

} // namespace tessary
