/*
 * Raw POSIX sockets drive the simulator the way a remote client would. httpExchange connects over
 * TCP, writes the whole request and keeps every byte until the server closes or one shared
 * deadline passes. HttpResult's accessors then slice those bytes at the first CRLF and the first
 * blank line. getRequest, soapRequest and mSearch only build request text. ssdpSearch sends one
 * datagram to the SSDP multicast group and collects each reply with its sender until its listening
 * time ends. A Descriptor closes each socket on every return path.
 */
#include "tests/sim/WireClient.h"

#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one socket descriptor and closes it when the scope ends, so the early return after a failed
// connect leaks nothing; a negative value, as socket() gives on failure, is never closed.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Builds an IPv4 endpoint; the port is stored in network byte order through htons, and the address
// text must be dotted IPv4 for inet_pton to fill sin_addr.
sockaddr_in endpoint(const QString& ip, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip.toLatin1().constData(), &address.sin_addr);
    return address;
}

// Turns one absolute deadline into the timeout for the next poll, so every wait in a loop draws on
// the same budget; clamping at 0 matters because poll treats a negative timeout as waiting without
// limit.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace

// Takes the status line up to the first CRLF and returns its second space-separated piece, so
// "HTTP/1.1 204 No Content" gives 204; a line with fewer than two pieces, or a non-numeric second
// piece, gives 0.
int HttpResult::status() const {
    const auto line = received.left(received.indexOf("\r\n"));
    const auto parts = line.split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// Scans the lines before the first blank line, starting from the second because the first is the
// status line; splitting on '\n' and trimming also drops each CR, a line whose colon is at index 0
// is skipped, and the value loses its outer blanks.
QByteArray HttpResult::header(const QByteArray& name) const {
    const auto head = received.left(received.indexOf("\r\n\r\n"));
    const auto lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto line = lines[i].trimmed();
        const auto colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// The body starts 4 bytes after the first CRLFCRLF, so a blank line at index 40 puts the body at
// 44; with no blank line there is no body.
QByteArray HttpResult::body() const {
    const auto end = received.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : received.mid(end + 4);
}

// An absent or empty header gives -1, while non-numeric text converts to 0.
qint64 HttpResult::contentLength() const {
    const auto value = header("Content-Length");
    return value.isEmpty() ? -1 : value.toLongLong();
}

// The deadline is taken before connect, so time spent connecting shortens the read window; a
// failed connect returns with nothing received and both flags false.
HttpResult httpExchange(const QString& ip, quint16 port, const QByteArray& request,
                        std::chrono::milliseconds timeout) {
    HttpResult result;
    const auto deadline = Clock::now() + timeout;
    // SOCK_CLOEXEC keeps the descriptor out of any child process started during the test.
    Descriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    const auto address = endpoint(ip, port);
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result.connectError = errno;
        return result;
    }
    // Sending stops at the first failed or zero-byte send, but reading still follows, so whatever
    // the server answered is kept.
    qsizetype sent = 0;
    while (sent < request.size()) {
        const auto n =
            ::send(socket.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += n;
    }
    char buffer[64 * 1024];
    while (true) {
        pollfd waiting{socket.fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, remainingMs(deadline));
        // No readable data before the deadline: the connection is still open.
        if (ready == 0) {
            result.timedOut = true;
            break;
        }
        const auto n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        // Zero means an orderly close; a negative result also ends the exchange under the same
        // flag.
        if (n <= 0) {
            result.closedByServer = true;
            break;
        }
        result.received.append(buffer, n);
    }
    return result;
}

// The Host header always names port 1400, whatever port the exchange uses; Connection: close lets
// httpExchange end on the server's close rather than on its deadline.
QByteArray getRequest(const QString& ip, const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + ip.toLatin1() + ":1400\r\nConnection: close\r\n\r\n";
}

// Only '&' and '<' in argument values are escaped; argument names, the action and the service type
// go in as given, and Content-Length counts UTF-8 bytes, so a value "é" adds 2.
QByteArray soapRequest(const QString& ip, const QByteArray& controlPath, const QString& serviceType,
                       const QString& action, const std::vector<std::pair<QString, QString>>& arguments) {
    QString body = u"<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
                   "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"_s;
    body += u"<u:%1 xmlns:u=\"%2\">"_s.arg(action, serviceType);
    for (const auto& [name, value] : arguments) {
        QString escaped = value;
        // '&' is replaced first so the '&' that "&lt;" brings in is not escaped a second time.
        escaped.replace(QLatin1Char('&'), u"&amp;"_s).replace(QLatin1Char('<'), u"&lt;"_s);
        body += u"<%1>%2</%1>"_s.arg(name, escaped);
    }
    body += u"</u:%1></s:Body></s:Envelope>"_s.arg(action);
    const auto bytes = body.toUtf8();
    return "POST " + controlPath + " HTTP/1.1\r\nHost: " + ip.toLatin1() +
           ":1400\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"" + serviceType.toUtf8() +
           '#' + action.toUtf8() + "\"\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n" +
           bytes;
}

// Elements match by local name, so a prefixed element counts too; IncludeChildElements gathers the
// text of nested elements, and reading stops at the first match.
QString firstElementText(const QByteArray& xml, const QString& localName) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == localName) {
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return {};
}

bool isWellFormedXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

// The socket is never bound, so sending gives it an ephemeral port, and unicast replies come back
// to that port; the send's result is not checked.
std::vector<SsdpReply> ssdpSearch(const QByteArray& request, std::chrono::milliseconds listen) {
    std::vector<SsdpReply> replies;
    Descriptor socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    const auto group = endpoint(u"239.255.255.250"_s, 1900);
    ::sendto(socket.fd, request.constData(), size_t(request.size()), 0,
             reinterpret_cast<const sockaddr*>(&group), sizeof group);
    // The listening window starts only after the request has gone out.
    const auto deadline = Clock::now() + listen;
    char buffer[4096];
    while (true) {
        pollfd waiting{socket.fd, POLLIN, 0};
        // Either the deadline passing or a poll failure ends the collection.
        if (::poll(&waiting, 1, remainingMs(deadline)) <= 0) {
            break;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const auto n =
            ::recvfrom(socket.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Empty datagrams are dropped; a datagram longer than the 4096-byte buffer arrives cut to
        // that size.
        if (n > 0) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            replies.push_back({QString::fromLatin1(text), QByteArray(buffer, n)});
        }
    }
    return replies;
}

// MX: 1 asks responders to answer within one second, so a listening window shorter than that may
// miss replies.
QByteArray mSearch(const QByteArray& searchTarget) {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: " +
           searchTarget + "\r\n\r\n";
}

} // namespace tessary::sim::test
