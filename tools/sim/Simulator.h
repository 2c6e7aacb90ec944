// Simulator: a household of simulated speakers on the loopback interface. Each speaker serves its device
// description and SOAP control on its own address (127.0.0.2, 127.0.0.3, ...) and answers SSDP searches from
// that address, and sends events to the clients subscribed to its services; every request is logged so that
// tests can assert what a client sent, and faults can be switched per speaker and per action while it runs.
//
// Threading: the sockets live on a thread of the simulator's own with its own event loop, so a test can drive
// client code on its main thread, blocking or not, while the simulator answers. start(), stop() and the
// destructor belong to the thread that created it; every other member may be called from any thread (the
// household and the logs sit behind one mutex). A QCoreApplication must exist while it runs. Owned by the
// test or by the program's entry; not copyable.
#pragma once

#include "tools/sim/Household.h"
#include "tools/sim/RequestLog.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tessary::sim {

struct SimulatorOptions {
    quint16 httpPort = 1400;
    quint16 ssdpPort = 1900;
    // Called on the simulator thread after each request or search was logged (the program prints them).
    std::function<void(const LoggedRequest&)> onRequest;
    std::function<void(const LoggedSearch&)> onSearch;
    std::function<void(const LoggedEvent&)> onEvent;
};

class Simulator {
public:
    explicit Simulator(Household household, SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds every socket and returns once they are bound; absent when all went well, otherwise what could not
    // be bound (nothing is left open then). The clock of the logs starts here.
    std::optional<QString> start();
    // Closes every socket and connection and ends the thread; returns when it has ended. Safe to call twice.
    void stop();

    Household household() const;
    Speaker speaker(SpeakerIndex index) const;
    // Changes the live household at once, between two requests. Speaker addresses stay as they were at start.
    void change(const std::function<void(Household&)>& edit);

    // `scope` is "*" (kAnyRequest) for every request of the speaker, or an action name, or a GET path.
    void setFault(SpeakerIndex speaker, const QString& scope, Fault fault);
    void clearFault(SpeakerIndex speaker, const QString& scope);
    void setSsdpAnswer(SpeakerIndex speaker, SsdpAnswer answer);

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedSearch> searches() const;
    // Every event sent to a subscriber, once its callback answered or did not.
    std::vector<LoggedEvent> events() const;
    void clearLog();
    // Waits until at least `count` requests are logged; false when the timeout passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Milliseconds since start(), on the clock of the logs.
    qint64 elapsedMs() const;

private:
    struct State;
    class Sockets;

    // Opens or closes each speaker's listeners after a change to its "refuse every request" fault.
    void reconcileListeners();
    // Sends the events a change made due.
    void sendDueEvents();

    std::unique_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    Sockets* sockets_ = nullptr; // lives on thread_; deleted there when it finishes
};

} // namespace tessary::sim
