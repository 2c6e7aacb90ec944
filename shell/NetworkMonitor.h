// NetworkMonitor: tells the controller when the network has changed in a way that calls for a new search for
// speakers. The kernel announces link and address changes on a route netlink socket; once they have been
// quiet for a moment (or have gone on for too long) the interfaces are read again, summarised as a
// NetworkPath, and NetworkPathTracker decides whether that counts as a change. The announcements themselves
// are only a trigger: every recomputation reads the whole interface list, so one that is lost (the kernel
// drops them when we fall behind, and says so) is caught by the next full read.
//
// The wait for quiet runs on the runtime's debouncer, so its timeline is the executor's (virtual time in
// tests).
//
// Threads and ownership: lives on the main thread, which must run a Qt event loop; owned by the application
// delegate for the program's lifetime. onChange is called from a job on the executor. Not copyable.
#pragma once

#include "core/NetworkPath.h"
#include "platform/Debouncer.h"
#include "platform/Executor.h"
#include "platform/Task.h"
#include "shell/QuietPeriod.h"

#include <QSocketNotifier>

#include <chrono>
#include <functional>
#include <memory>

namespace tessary {

class NetworkMonitor {
public:
    // Reads the machine's current path; the monitor's only view of the interfaces.
    using PathReader = std::function<NetworkPath()>;

    // A burst of announcements (an interface coming up brings its link, its addresses, its routes) is read
    // once, this long after the last of them...
    static constexpr std::chrono::milliseconds quietPeriod{200};
    // ...but no later than this after the first, so that a steady stream of them (a flapping link, a
    // daemon that keeps renewing addresses) cannot put the read off for ever.
    static constexpr std::chrono::milliseconds longestWait{2000};

    // Subscribes to the announcements, then reads the first path, which is never a change. Without a
    // netlink socket (logged) it stays silent.
    NetworkMonitor(Executor& executor, std::function<void()> onChange,
                   PathReader readPath = currentNetworkPath);
    ~NetworkMonitor();
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    [[nodiscard]] bool isWatching() const { return notifier_ && notifier_->isEnabled(); }

    // The kernel announced a change (the socket calls this once per batch it read): the interfaces are read
    // again once announcements have been quiet for quietPeriod, at most longestWait after the first.
    void heard();

    // The machine's path from its interfaces, as getifaddrs lists them.
    static NetworkPath currentNetworkPath();

private:
    void drain();
    void recompute();
    Task<void> recomputed();

    Executor& executor_;
    std::function<void()> onChange_;
    PathReader readPath_;
    NetworkPathTracker tracker_;
    QuietPeriod burst_{.quiet = quietPeriod, .longest = longestWait};
    int socket_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Declared after what its job uses: destroying it ends a read still waiting.
    Debouncer quiet_;
};

} // namespace tessary
