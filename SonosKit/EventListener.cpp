/*
 * Receives UPnP event notifications on a TCP server bound to one chosen local address, under a
 * random per-listener path. Server accepts connections and reads each request's head up to a size
 * limit. judge then checks the method, path and NT/NTS pair, and that the SID was held by hold()
 * for the peer's address. The body is then read to its Content-Length. Each connection gets one
 * response and closes; only an accepted, complete request reaches onEvent_, with its SID, after
 * the 200 is queued. The body itself is not passed on.
 */
#include "SonosKit/EventListener.h"

#include "SonosKit/IPAddress.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <list>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Maps only the statuses this file sends; any other value falls to 413.
QByteArray statusLine(int status) {
    switch (status) {
    case 200:
        return "200 OK";
    case 400:
        return "400 Bad Request";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    case 412:
        return "412 Precondition Failed";
    default:
        return "413 Content Too Large";
    }
}

// The most bytes Qt buffers per socket ahead of read().
constexpr qint64 kReadAhead = 64 * 1024;

QByteArray response(int status) {
    // Every response has an empty body and asks to close, since each connection serves one
    // request.
    return "HTTP/1.1 " + statusLine(status) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// The head of one request, as far as the decision needs it.
struct Head {
    QByteArray method;
    QByteArray path;
    std::map<QByteArray, QByteArray> fields; // lower-case names; a repeated name keeps the first
};

std::optional<Head> parseHead(QByteArrayView block) {
    Head head;
    // Lines are split on LF only; trimming then removes the CR of CRLF endings.
    const auto lines = block.toByteArray().split('\n');
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    // Exactly three parts: a double space gives an empty part, and the request is rejected.
    const auto requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    head.method = requestLine[0];
    head.path = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto line = lines[i].trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const auto colon = line.indexOf(':');
        // A line without a colon, or with an empty name before it, rejects the whole head.
        if (colon <= 0) {
            return std::nullopt;
        }
        // emplace leaves an existing entry alone, so a repeated field keeps its first value.
        head.fields.emplace(line.first(colon).trimmed().toLower(), line.sliced(colon + 1).trimmed());
    }
    return head;
}

// Points into head, so it is valid only while head lives; null when the field is absent.
const QByteArray* field(const Head& head, const QByteArray& name) {
    const auto found = head.fields.find(name);
    return found == head.fields.end() ? nullptr : &found->second;
}

} // namespace

// The listening socket and its connections. Each connection is a socket with a deadline timer; both are
// dropped together, later, so nothing is deleted inside its own signal.
class EventListener::Server {
public:
    // Connected here, but the server accepts nothing until listen() is called.
    Server(EventListener& owner, const QHostAddress& local) : owner_(owner), local_(local) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { acceptPending(); });
    }
    // Deletes every socket at once, and its deadline timer with it as a child; the list entries go
    // with the Server.
    ~Server() {
        for (auto& connection : connections_) {
            drop(connection, Drop::now);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Port 0 lets the system pick a free port, read back through port().
    bool listen() { return server_.listen(local_, 0); }
    const QHostAddress& local() const { return local_; }
    quint16 port() const { return server_.serverPort(); }
    int open() const { return static_cast<int>(connections_.size()); }

private:
    // bodyStart and bodyLength hold meaning only once acceptedSID is set.
    struct Connection {
        QTcpSocket* socket = nullptr;
        QTimer* deadline = nullptr;
        QByteArray buffer;
        std::optional<QString> acceptedSID; // once the head was accepted
        qsizetype bodyStart = 0;
        qsizetype bodyLength = 0;
    };
    using Connections = std::list<Connection>;
    // now deletes at once; later defers deletion to the event loop, for use inside the socket's
    // own signals.
    enum class Drop { now, later };

    void acceptPending() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // Over the cap, the new connection is aborted without a response.
            if (open() >= kMaxConnections) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Qt reads ahead of us only this far, so a peer that floods costs no more than this.
            socket->setReadBufferSize(kReadAhead);
            // A std::list keeps the iterator captured below valid while other connections are
            // added or erased.
            auto& connection = connections_.emplace_back();
            const auto at = std::prev(connections_.end());
            connection.socket = socket;
            // Parented to the socket, so it is destroyed with it.
            connection.deadline = new QTimer(socket);
            connection.deadline->setSingleShot(true);
            QObject::connect(connection.deadline, &QTimer::timeout, socket, [this, at] {
                drop(*at, Drop::later);
                erase(at);
            });
            // Bounds the connection's whole life, however slowly the peer sends.
            connection.deadline->start(kConnectionDeadline);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, at] { read(at); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, at] {
                drop(*at, Drop::later);
                erase(at);
            });
            // Data may already be buffered when the connection is taken, so it is read at once
            // rather than on the next readyRead.
            read(at);
        }
    }

    void read(Connections::iterator at) {
        Connection& connection = *at;
        // Before acceptance, the limit leaves room for the largest head plus its blank line. After
        // acceptance it ends exactly at the body's end, so bytes beyond the body stay unread.
        const qsizetype limit =
            connection.acceptedSID ? connection.bodyStart + connection.bodyLength : kMaxHeaderBytes + 4;
        connection.buffer +=
            connection.socket->read(std::max<qsizetype>(0, limit - connection.buffer.size()));
        if (!connection.acceptedSID) {
            const auto end = connection.buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // With no terminator yet, it waits for more unless the buffer already exceeds the
                // head limit.
                if (connection.buffer.size() > kMaxHeaderBytes) {
                    refuse(at, 400);
                }
                return;
            }
            // The head and its four-byte terminator together must fit in kMaxHeaderBytes; a
            // terminator found beyond that still fails.
            if (end + 4 > kMaxHeaderBytes) {
                refuse(at, 400);
                return;
            }
            // The block passed to judge excludes the blank line.
            if (const int status = judge(connection, QByteArrayView(connection.buffer).first(end));
                status != 200) {
                refuse(at, status);
                return;
            }
            connection.bodyStart = end + 4;
        }
        // For example, bodyStart 120 and Content-Length 300 complete at 420 buffered bytes;
        // without Content-Length the body is empty and the request completes with its head.
        if (connection.buffer.size() >= connection.bodyStart + connection.bodyLength) {
            // The SID is copied and the answer queued before the callback, which runs last. It may
            // release the SID or close the listener, destroying this Server, and nothing here is
            // touched after it returns.
            const QString sid = *connection.acceptedSID;
            answer(at, 200);
            owner_.onEvent_(sid);
        }
    }

    // 200 when the head is acceptable (and the body length is set), else the status to refuse it with.
    int judge(Connection& connection, QByteArrayView block) {
        // Checks run in a fixed order, and the first failure picks the status; an unknown method
        // gets 405 even when the path is also wrong.
        const auto head = parseHead(block);
        if (!head) {
            return 400;
        }
        if (head->method != "NOTIFY") {
            return 405;
        }
        // Exact byte comparison, so a query string or a trailing slash gives 404.
        if (head->path != owner_.path_) {
            return 404;
        }
        const auto* sid = field(*head, "sid");
        const auto* nt = field(*head, "nt");
        const auto* nts = field(*head, "nts");
        if (sid == nullptr || nt == nullptr || nts == nullptr) {
            return 400;
        }
        // Both values must match exactly, letter case included.
        if (*nt != "upnp:event" || *nts != "upnp:propchange") {
            return 412;
        }
        const auto held = owner_.held_.find(QString::fromUtf8(*sid));
        // toIPv4Address maps an IPv4-mapped IPv6 peer to plain IPv4 before the comparison with the
        // held speaker address.
        const QHostAddress peer(connection.socket->peerAddress().toIPv4Address());
        // An unknown SID and a known SID from another address both get 412.
        if (held == owner_.held_.end() || QHostAddress(held->second) != peer) {
            return 412;
        }
        // Only Content-Length framing is accepted; any Transfer-Encoding is refused.
        if (field(*head, "transfer-encoding") != nullptr) {
            return 400;
        }
        qsizetype length = 0;
        if (const auto* value = field(*head, "content-length")) {
            bool ok = false;
            length = value->toLongLong(&ok);
            // toLongLong accepts a leading '+' or '-', so "+5" is refused by the prefix check and
            // "-5" by the sign check.
            if (!ok || length < 0 || value->startsWith('+')) {
                return 400;
            }
            if (length > kMaxBodyBytes) {
                return 413;
            }
        }
        connection.bodyLength = length;
        // Stores the SID as held, which is what onEvent_ receives.
        connection.acceptedSID = held->first;
        return 200;
    }

    void refuse(Connections::iterator at, int status) { answer(at, status); }

    // Answers and closes; whatever else the peer sends stays unread. Closing is asynchronous: the
    // connection goes when the socket says it has, or at its deadline.
    void answer(Connections::iterator at, int status) {
        // Stops further reads; whatever the peer sends after this is left unread.
        QObject::disconnect(at->socket, &QTcpSocket::readyRead, nullptr, nullptr);
        at->socket->write(response(status));
        // The response is written before the close completes; the disconnected signal then drops
        // the connection.
        at->socket->disconnectFromHost();
    }

    void drop(Connection& connection, Drop when) {
        // Makes drop idempotent, so a connection dropped once is skipped by the destructor.
        if (connection.socket == nullptr) {
            return;
        }
        QTcpSocket* socket = std::exchange(connection.socket, nullptr);
        // Removes every connection of the socket, including the timeout and disconnected lambdas,
        // so neither runs for it again.
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        socket->abort();
        if (when == Drop::now) {
            delete socket;
        } else {
            // Called from within the socket's or its timer's own signal, so deletion waits for the
            // event loop.
            socket->deleteLater();
        }
    }

    void erase(Connections::iterator at) { connections_.erase(at); }

    EventListener& owner_;
    QHostAddress local_;
    QTcpServer server_;
    Connections connections_;
};

// The path ends in a random 64-bit number in hex, so a NOTIFY must carry this listener's own path
// or get 404.
EventListener::EventListener(std::function<void(const QString& sid)> onEvent)
    : onEvent_(std::move(onEvent)),
      path_("/tessary/events/" + QByteArray::number(QRandomGenerator::system()->generate64(), 16)) {}

EventListener::~EventListener() = default;

bool EventListener::listen(const QHostAddress& local) {
    // For the same address, the current server, its port and its connections stay.
    if (server_ && server_->local() == local) {
        return true;
    }
    // The old server goes first, so if the new one fails to listen, nothing is listening
    // afterwards.
    server_.reset();
    auto server = std::make_unique<Server>(*this, local);
    if (!server->listen()) {
        return false;
    }
    server_ = std::move(server);
    return true;
}

void EventListener::close() {
    server_.reset();
}

bool EventListener::isListening() const {
    return server_ != nullptr;
}

// Built from the bound address and the port the system chose.
std::optional<QUrl> EventListener::callbackURL() const {
    if (!server_) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(server_->local().toString());
    url.setPort(server_->port());
    url.setPath(QString::fromLatin1(path_));
    return url;
}

void EventListener::hold(const QString& sid, const QString& speakerIP) {
    // A repeated hold of one SID replaces the speaker address it must come from.
    held_[sid] = speakerIP;
}

void EventListener::release(const QString& sid) {
    held_.erase(sid);
}

int EventListener::openConnections() const {
    return server_ ? server_->open() : 0;
}

std::optional<QHostAddress> localAddressToward(const QString& ip) {
    // Hostnames are refused, so nothing is resolved.
    if (!isIPv4Address(ip)) {
        return std::nullopt;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(1400);
    if (::inet_pton(AF_INET, ip.toLatin1().constData(), &destination.sin_addr) != 1) {
        return std::nullopt;
    }
    // SOCK_CLOEXEC keeps the descriptor from passing into a child process started meanwhile.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Connecting a datagram socket only picks the route and the source address; no packet leaves.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // The socket is connected, and getsockname then reads back the source address that the
    // system's routing picked for that destination.
    const bool found =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    ::close(fd);
    if (!found) {
        return std::nullopt;
    }
    // Converted to host order for QHostAddress's quint32 constructor.
    return QHostAddress(ntohl(local.sin_addr.s_addr));
}

} // namespace tessary
