// LoopGapMeter: the longest time the event loop of the caller's thread went without a turn while the meter
// lived, seen by a 5 ms timer that notes the gaps between its ticks. What a user would feel as a menu that
// does not answer.
//
// Threading: created, read and destroyed on a thread with a running Qt event loop.
#pragma once

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tessary::test {

class LoopGapMeter {
public:
    LoopGapMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            largest_ = std::max(largest_, now - last_);
            last_ = now;
        });
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.start(std::chrono::milliseconds(5));
    }

    // Includes the gap still open now.
    std::chrono::milliseconds largest() const {
        const auto open = std::chrono::steady_clock::now() - last_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::max(largest_, open));
    }

private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration largest_{};
};

} // namespace tessary::test
