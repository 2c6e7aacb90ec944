// EventListener: the callback end of event subscriptions, a small HTTP/1.1 server that speakers send NOTIFY
// requests to. It listens on one local address (the one our own exchanges with the speakers leave from), on
// a port the system chooses, under a path of its own with a random part.
//
// It accepts only a NOTIFY on its path, with NT "upnp:event" and NTS "upnp:propchange", whose SID it holds
// for the address the request came from; it answers 200 once the body has arrived, and hands the SID on. It
// refuses everything else at once with the status for it, without reading further, and closes:
//   400 an unreadable request line or header block, a header block over kMaxHeaderBytes, a missing
//   SID/NT/NTS,
//       a body without or with an unreadable Content-Length (chunked included);
//   404 another path;  405 another method;  413 a body over kMaxBodyBytes;
//   412 an NT or NTS of another kind, or a SID not held for the sender (a foreign address included).
// Bounds: at most kMaxConnections at once (one more is closed at once), and kConnectionDeadline per
// connection, whatever it has sent by then. The body is not parsed: an event only says "something changed".
//
// Threading: created, used and destroyed on the main thread; its sockets are watched by that thread's event
// loop and nothing in it blocks. The event callback runs inside a socket signal: it should only note the
// event and schedule work. Lifetime: owned by whoever manages the subscriptions; closes everything when
// destroyed.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessary {

class EventListener {
public:
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxConnections = 16;
    static constexpr std::chrono::milliseconds kConnectionDeadline{5000};

    // Called with the SID of each accepted event.
    explicit EventListener(std::function<void(const QString& sid)> onEvent);
    ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Listens on `local`, on a port the system chooses. Listening on another address closes the old one
    // (its connections included); the same address again changes nothing. False when it cannot bind.
    bool listen(const QHostAddress& local);
    void close();
    bool isListening() const;

    // Where speakers are to send events: "http://<local>:<port>/<path>"; absent when not listening.
    std::optional<QUrl> callbackURL() const;

    // Holds `sid` for events from `speakerIP` (the address the speaker was subscribed at).
    void hold(const QString& sid, const QString& speakerIP);
    void release(const QString& sid);

    // Connections open now; for tests and the bounds.
    int openConnections() const;

private:
    class Server;
    std::function<void(const QString&)> onEvent_;
    QByteArray path_;
    std::map<QString, QString> held_; // SID → speaker address
    std::unique_ptr<Server> server_;
};

// The local address that traffic to `ip` leaves from, as the routing table decides; absent when there is no
// route or `ip` is not an IPv4 address. Nothing is sent.
std::optional<QHostAddress> localAddressToward(const QString& ip);

} // namespace tessary
