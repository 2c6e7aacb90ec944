/*
 * Runs the simulated household on a thread of its own. Simulator owns a State, which holds the
 * household, the logs and the clock behind one mutex, and a Sockets object moved to a QThread.
 * Public methods run on the caller's thread and read or edit State under the mutex; they reach
 * Sockets only through queued or blocking invocations. Sockets listens for HTTP on each speaker
 * address, runs every request through exchange() under the lock, logs it, wakes waiters and queues
 * the events it made due. It also answers M-SEARCH datagrams from a UDP socket per address and
 * sends NOTIFYs; stop closes every socket before the thread ends.
 */
#include "tools/sim/Simulator.h"

#include "tools/sim/Events.h"
#include "tools/sim/Exchange.h"
#include "tools/sim/HttpConnection.h"
#include "tools/sim/Ssdp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {

struct Simulator::State {
    State(Household household, SimulatorOptions options)
        : options(std::move(options)), household(std::move(household)) {
        // The household advertises the port the simulator actually listens on.
        this->household.httpPort = this->options.httpPort;
    }

    const SimulatorOptions options;
    QElapsedTimer clock;

    // Guards household and the three logs; it is mutable so the const getters can lock it.
    mutable std::mutex mutex;
    // Notified after each logged request; waitForRequests waits on it.
    mutable std::condition_variable requestLogged;
    Household household;
    std::vector<LoggedRequest> requests;
    std::vector<LoggedSearch> searches;
    std::vector<LoggedEvent> events;
};

namespace {

// The search socket is made by hand: SO_REUSEADDR must be set before bind, so that a client's own listener on
// the same port can coexist, and the group is joined on the loopback interface by its address.
std::optional<QString> openSearchSocket(QUdpSocket& socket, quint16 port) {
    // Non-blocking, because the descriptor is handed to a Qt socket that reads it from its event
    // loop.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return u"SSDP socket: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The message is built before close, so errno still belongs to the call that failed.
    auto failed = [fd](const char* what) {
        const QString text =
            u"SSDP socket: %1: %2"_s.arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return text;
    };
    const int yes = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
        return failed("SO_REUSEADDR");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Bound to every address, so datagrams sent to the multicast group reach it.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return failed("bind");
    }
    // Joins the SSDP multicast group.
    ip_mreq membership{};
    ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
        return failed("IP_ADD_MEMBERSHIP");
    }
    // On success the Qt socket takes over the descriptor; on failure it is closed here.
    if (!socket.setSocketDescriptor(fd, QAbstractSocket::BoundState, QIODevice::ReadWrite)) {
        ::close(fd);
        return u"SSDP socket: %1"_s.arg(socket.errorString());
    }
    return std::nullopt;
}

} // namespace

// The simulator's sockets: one TCP listener per speaker address, one UDP socket per address to answer
// searches from, and the search socket. Lives on the simulator thread.
class Simulator::Sockets final : public QObject {
public:
    explicit Sockets(State& state) : state_(state) {}

    // Every address must be IPv4 loopback. Each gets a UDP socket on an ephemeral port, so search
    // answers leave from the speaker's own address. The first error is returned; sockets already
    // made stay children until closeAll.
    std::optional<QString> open() {
        const auto household = snapshot();
        for (const auto& speaker : household.speakers) {
            for (const auto& address : speaker.addresses()) {
                const QHostAddress host(address);
                if (host.protocol() != QAbstractSocket::IPv4Protocol || !host.isLoopback()) {
                    return u"%1 is no IPv4 loopback address"_s.arg(address);
                }
                auto* answers = new QUdpSocket(this);
                if (!answers->bind(host, 0)) {
                    return u"%1: %2"_s.arg(address, answers->errorString());
                }
                answerSockets_[address] = answers;
            }
        }
        searchSocket_ = new QUdpSocket(this);
        if (auto error = openSearchSocket(*searchSocket_, state_.options.ssdpPort)) {
            return error;
        }
        connect(searchSocket_, &QUdpSocket::readyRead, this, &Sockets::readSearches);
        // The HTTP listeners come last, through the same path that later household changes take.
        return reconcile();
    }

    // Listens on every address of every speaker except those told to refuse every request.
    std::optional<QString> reconcile() {
        // Repeatable. A listener already open for an allowed address is kept, one for a refusing
        // address is deleted, which frees its port, and a missing one is opened. The first listen
        // failure returns at once, leaving the addresses after it as they were.
        const auto household = snapshot();
        for (const auto& speaker : household.speakers) {
            const bool refuse = speaker.refusesEveryRequest();
            for (const auto& address : speaker.addresses()) {
                auto it = listeners_.find(address);
                if (refuse && it != listeners_.end()) {
                    delete it->second;
                    listeners_.erase(it);
                } else if (!refuse && it == listeners_.end()) {
                    auto* server = new QTcpServer(this);
                    if (!server->listen(QHostAddress(address), state_.options.httpPort)) {
                        const auto error = u"%1:%2: %3"_s.arg(address)
                                               .arg(state_.options.httpPort)
                                               .arg(server->errorString());
                        delete server;
                        return error;
                    }
                    // Every pending connection is taken per signal; the captured address is the
                    // one the client connected to.
                    connect(server, &QTcpServer::newConnection, this, [this, server, address] {
                        while (auto* socket = server->nextPendingConnection()) {
                            accept(socket, address);
                        }
                    });
                    listeners_[address] = server;
                }
            }
        }
        return std::nullopt;
    }

    // Everything is closed before the thread ends, so that stop() returns with the ports free.
    void closeAll() {
        // A copy is iterated because each deletion changes the child list. Connections, listeners
        // and UDP sockets all go, and the maps are emptied so they hold no deleted pointers.
        const auto children = this->children();
        for (auto* child : children) {
            delete child;
        }
        listeners_.clear();
        answerSockets_.clear();
        searchSocket_ = nullptr;
    }

private:
    // A copy taken under the lock, so sockets are set up without holding it.
    Household snapshot() const {
        std::lock_guard lock(state_.mutex);
        return state_.household;
    }

    void accept(QTcpSocket* socket, const QString& address) {
        // The connection is a child of this object, so closeAll also deletes live connections.
        new HttpConnection(
            socket,
            [this, address](const HttpRequestReader& reader) {
                std::unique_lock lock(state_.mutex);
                // An address that matches no speaker falls back to speaker 0.
                const auto index = state_.household.speakerAt(address).value_or(0);
                if (reader.status() != HttpRequestReader::Status::complete) {
                    // A bad request is answered without exchange() and is not logged.
                    return badRequestReply(state_.household.speakers.at(index), reader.errorStatus());
                }
                auto result =
                    exchange(state_.household, index, address, reader.request(), state_.clock.elapsed());
                state_.requests.push_back(result.logged);
                // Events are collected under the same lock as the change that made them due.
                auto events = dueEvents(state_.household, state_.clock.elapsed());
                // Unlocked before notifying and calling onRequest, so a callback or waiter can
                // call the Simulator's getters without blocking on this mutex.
                lock.unlock();
                // After this reply is under way, as a player answers SUBSCRIBE before its first event.
                QMetaObject::invokeMethod(
                    this, [this, events = std::move(events)] { send(events); }, Qt::QueuedConnection);
                state_.requestLogged.notify_all();
                if (state_.options.onRequest) {
                    state_.options.onRequest(result.logged);
                }
                return result.reply;
            },
            this);
    }

public:
    // A delayed event waits on a timer owned by this object, so closeAll cancels it.
    void send(const std::vector<Notification>& events) {
        for (const auto& event : events) {
            if (event.delayMs > 0) {
                QTimer::singleShot(event.delayMs, this, [this, event] { sendOne(event); });
            } else {
                sendOne(event);
            }
        }
    }

private:
    // One NOTIFY on a connection of its own from the speaker's address, the answer awaited for as long as
    // the speaker waits; a callback that does not answer costs nothing else.
    void sendOne(const Notification& event) {
        // Parsed strictly; the request target is then the URL's encoded path plus any query.
        const QUrl url = QUrl::fromEncoded(event.callback, QUrl::StrictMode);
        const QHostAddress host(url.host());
        LoggedEvent logged{state_.clock.elapsed(), event.from, event.sid, event.seq, event.callback, 0};
        // Events go to loopback callbacks only: nothing the simulator does may leave the machine.
        if (host.protocol() != QAbstractSocket::IPv4Protocol || !host.isLoopback() || url.port() <= 0) {
            // -1 marks an event not sent: a callback that is not IPv4 loopback or lacks a port.
            logged.status = -1;
            record(logged);
            return;
        }
        struct Pending {
            LoggedEvent logged;
            QByteArray answer;
            bool done = false;
        };
        // Shared by the timeout, error and answer handlers; `done` lets only the first of them
        // finish and record.
        auto pending = std::make_shared<Pending>(Pending{logged, {}, false});
        auto* socket = new QTcpSocket(this);
        auto finish = [this, socket, pending](int status) {
            if (std::exchange(pending->done, true)) {
                return;
            }
            // deleteLater, because finish runs inside the socket's own signals. The deadline timer
            // and every handler use the socket as context and go with it.
            socket->abort();
            socket->deleteLater();
            pending->logged.status = status;
            record(pending->logged);
        };
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [finish] { finish(0); });
        deadline->start(event.answerTimeoutMs);
        connect(socket, &QTcpSocket::errorOccurred, socket, [finish] { finish(0); });
        QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
        if (url.hasQuery()) {
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        }
        const QByteArray request =
            notifyRequest(event, url.host().toUtf8() + ':' + QByteArray::number(url.port()), target);
        // The request is written only once connected.
        connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
        connect(socket, &QTcpSocket::readyRead, socket, [socket, pending, finish] {
            constexpr qsizetype kStatusLineBytes = 1024;
            // At most 1024 bytes are read in all. The status is the second word of the first line,
            // so "HTTP/1.1 200 OK\r\n" gives 200. With no CRLF in 1024 bytes, the whole buffer is
            // split, and anything non-numeric gives 0.
            pending->answer += socket->read(kStatusLineBytes - pending->answer.size());
            const auto end = pending->answer.indexOf("\r\n");
            if (end < 0 && pending->answer.size() < kStatusLineBytes) {
                return;
            }
            const auto parts = pending->answer.left(end).split(' ');
            finish(parts.size() >= 2 ? parts[1].toInt() : 0);
        });
        // Bound to the speaker's address, so the NOTIFY comes from that speaker.
        socket->bind(QHostAddress(event.from), 0);
        socket->connectToHost(host, quint16(url.port()));
    }

    // Appended under the lock; the callback runs after it is released.
    void record(const LoggedEvent& logged) {
        {
            std::lock_guard lock(state_.mutex);
            state_.events.push_back(logged);
        }
        if (state_.options.onEvent) {
            state_.options.onEvent(logged);
        }
    }

    void readSearches() {
        while (searchSocket_->hasPendingDatagrams()) {
            // Datagrams are read up to 4096 bytes; ones that do not parse are neither logged nor
            // answered.
            const auto datagram = searchSocket_->receiveDatagram(4096);
            const auto search = parseMSearch(datagram.data());
            if (!search) {
                continue;
            }
            const auto sender = datagram.senderAddress();
            const auto senderPort = quint16(datagram.senderPort());
            const LoggedSearch logged{state_.clock.elapsed(),
                                      u"%1:%2"_s.arg(sender.toString()).arg(senderPort),
                                      search->searchTarget};
            std::vector<std::pair<QString, QByteArray>> answers;
            int maxDelayMs = 0;
            {
                std::lock_guard lock(state_.mutex);
                state_.searches.push_back(logged);
                const auto& household = state_.household;
                // The spread is the lower of the household's limit and the search's MX: with MX 1
                // and a 3000 ms limit it is 1000 ms. Each answer waits a random time from 0 to
                // that.
                maxDelayMs = std::min(household.ssdpMaxDelayMs, search->maxWaitSeconds * 1000);
                for (const auto& speaker : household.speakers) {
                    // Silent speakers are skipped; any other speaker answers once for each of its
                    // addresses.
                    if (!answersSearch(*search) || speaker.ssdp.answer == SsdpAnswer::silent) {
                        continue;
                    }
                    for (const auto& address : speaker.addresses()) {
                        answers.emplace_back(
                            address, searchAnswer(household, speaker, address, state_.options.httpPort));
                    }
                }
            }
            if (state_.options.onSearch) {
                state_.options.onSearch(logged);
            }
            // Payloads are built under the lock and sent after it, each from the socket of its own
            // address. A delayed send uses that socket as its timer context, so closing the socket
            // cancels it.
            for (auto& [address, payload] : answers) {
                auto* socket = answerSockets_.at(address);
                auto send = [socket, payload, sender, senderPort] {
                    socket->writeDatagram(payload, sender, senderPort);
                };
                if (maxDelayMs > 0) {
                    QTimer::singleShot(int(QRandomGenerator::global()->bounded(maxDelayMs + 1)), socket,
                                       send);
                } else {
                    send();
                }
            }
        }
    }

    State& state_;
    std::map<QString, QTcpServer*> listeners_;
    std::map<QString, QUdpSocket*> answerSockets_;
    QUdpSocket* searchSocket_ = nullptr;
};

// Nothing is opened until start.
Simulator::Simulator(Household household, SimulatorOptions options)
    : state_(std::make_unique<State>(std::move(household), std::move(options))) {}

Simulator::~Simulator() {
    stop();
}

// Refuses a second start and needs an application object, because the thread runs an event loop.
// The clock starts here, so every logged time counts from start.
std::optional<QString> Simulator::start() {
    if (thread_) {
        return u"the simulator is running already"_s;
    }
    if (!QCoreApplication::instance()) {
        return u"the simulator needs a QCoreApplication (its thread runs a Qt event loop)"_s;
    }
    state_->clock.start();
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(u"tessary-sim"_s);
    sockets_ = new Sockets(*state_);
    sockets_->moveToThread(thread_.get());
    // Sockets is deleted on its own thread once that thread finishes.
    QObject::connect(thread_.get(), &QThread::finished, sockets_, &QObject::deleteLater);
    thread_->start();
    std::optional<QString> error;
    // Blocks until open has run on the simulator thread, which keeps the reference to `error`
    // valid.
    QMetaObject::invokeMethod(
        sockets_, [this, &error] { error = sockets_->open(); }, Qt::BlockingQueuedConnection);
    if (error) {
        // Closes whatever open managed to create before it failed.
        stop();
    }
    return error;
}

// Does nothing when not running. closeAll blocks, so the ports are free before the thread is
// stopped and joined.
void Simulator::stop() {
    if (!thread_) {
        return;
    }
    QMetaObject::invokeMethod(
        sockets_, [this] { sockets_->closeAll(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    thread_.reset();
    sockets_ = nullptr;
}

Household Simulator::household() const {
    std::lock_guard lock(state_->mutex);
    return state_->household;
}

// at() throws for an index out of range.
Speaker Simulator::speaker(SpeakerIndex index) const {
    std::lock_guard lock(state_->mutex);
    return state_->household.speakers.at(index);
}

// The edit runs under the non-recursive mutex, so it must not call the Simulator's locking
// methods. Listeners then follow the new refusals, and events the change made due are sent.
void Simulator::change(const std::function<void(Household&)>& edit) {
    {
        std::lock_guard lock(state_->mutex);
        edit(state_->household);
    }
    reconcileListeners();
    sendDueEvents();
}

// The events are sent on the simulator thread by a queued call.
void Simulator::sendDueEvents() {
    if (!thread_) {
        return;
    }
    std::vector<Notification> events;
    {
        std::lock_guard lock(state_->mutex);
        events = dueEvents(state_->household, state_->clock.elapsed());
    }
    if (!events.empty()) {
        QMetaObject::invokeMethod(
            sockets_, [sockets = sockets_, events = std::move(events)] { sockets->send(events); },
            Qt::QueuedConnection);
    }
}

std::vector<LoggedEvent> Simulator::events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
}

// Like the other setters, this goes through change(), so listeners and events follow the edit.
void Simulator::setFault(SpeakerIndex speaker, const QString& scope, Fault fault) {
    change([&](Household& household) { household.speakers.at(speaker).faults[scope] = fault; });
}

void Simulator::clearFault(SpeakerIndex speaker, const QString& scope) {
    change([&](Household& household) { household.speakers.at(speaker).faults.erase(scope); });
}

void Simulator::setSsdpAnswer(SpeakerIndex speaker, SsdpAnswer answer) {
    change([&](Household& household) { household.speakers.at(speaker).ssdp.answer = answer; });
}

void Simulator::reconcileListeners() {
    if (!thread_) {
        return;
    }
    std::optional<QString> error;
    // Called on the simulator thread, it runs directly, since a blocking invocation to its own
    // thread would never return. A failure only prints a warning.
    if (QThread::currentThread() == thread_.get()) {
        error = sockets_->reconcile();
    } else {
        QMetaObject::invokeMethod(
            sockets_, [this, &error] { error = sockets_->reconcile(); }, Qt::BlockingQueuedConnection);
    }
    if (error) {
        qWarning("tessary-sim: cannot listen again: %s", qPrintable(*error));
    }
}

std::vector<LoggedRequest> Simulator::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<LoggedSearch> Simulator::searches() const {
    std::lock_guard lock(state_->mutex);
    return state_->searches;
}

void Simulator::clearLog() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
    state_->searches.clear();
    state_->events.clear();
}

bool Simulator::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // `count` is the total logged since the last clearLog, not new arrivals. The result is false
    // on timeout: after clearLog, waiting for 2 returns true once two requests are logged.
    return state_->requestLogged.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

qint64 Simulator::elapsedMs() const {
    // Milliseconds since start, on the clock the logs use.
    return state_->clock.elapsed();
}

} // namespace tessary::sim
