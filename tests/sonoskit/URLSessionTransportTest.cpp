/*
 * Runs URLSessionTransport against small HTTP servers on the loopback interface, driving each send
 * as a job on a Qt event loop. TestServer accepts connections and buffers each request until its
 * header and its Content-Length body have arrived. It then records the request and hands it to a
 * Respond callback; answer, httpResponse and streamBody build those callbacks. The fixture owns
 * the QCoreApplication and a QtExecutor. Its run method spawns a task, spins the loop until the
 * task quits it or a 20 s guard fires, and returns the result if there is one.
 */
#include "SonosKit/URLSessionTransport.h"
#include "SonosKit/SOAPClient.h"

#include "platform/Job.h"
#include "platform/QtExecutor.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using Kind = TransportError::Kind;

// Body sizes below are multiples of this, matching limits that error descriptions state in MiB.
constexpr qint64 kMiB = 1024 * 1024;

// A tiny HTTP server on 127.0.0.1 for one test. It reads each request up to the end of its body and then
// hands it to `respond`, which writes whatever the test wants (or nothing) on the socket.
class TestServer {
public:
    using Respond = std::function<void(QTcpSocket&, const QByteArray& request)>;

    // Listens on the loopback interface, on `port` if one is given or on a free port when it is 0.
    // A failed listen is recorded as a test failure, but construction goes on. Each newConnection
    // signal drains every pending connection.
    explicit TestServer(Respond respond, quint16 port = 0) : respond_(std::move(respond)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, port)) << server_.errorString().toStdString();
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                accept(socket);
            }
        });
    }

    // Uses the port that was actually bound, so servers that asked for port 0 report the one the
    // system chose. The path is appended as given.
    QUrl url(const QString& path = u"/"_s) const {
        return QUrl(u"http://127.0.0.1:%1%2"_s.arg(server_.serverPort()).arg(path));
    }

    // Counters and the list of complete requests, which tests read during or after an exchange.
    // onConnection, if set, runs once a new socket's handlers are connected.
    int connections = 0;
    int disconnections = 0;
    QList<QByteArray> requests;
    std::function<void()> onConnection;

private:
    // Each socket has its own buffer, shared with its readyRead handler, so bytes that arrive in
    // several pieces accumulate. On disconnect the socket is counted and scheduled for deletion.
    void accept(QTcpSocket* socket) {
        ++connections;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            ++disconnections;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Nothing is handled until the blank line that ends the header has arrived.
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                return;
            }
            qsizetype length = 0;
            // Content-Length is matched in any case, and mid(15) skips the 15 characters of
            // "content-length:". A later line overrides an earlier one. Without the field, the
            // body is taken as empty.
            for (const QByteArray& line : buffer->first(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    length = line.mid(15).trimmed().toLongLong();
                }
            }
            // Waits until the header, the four bytes of the blank line and the announced body are
            // all buffered. For example, a header ending at offset 100 with a length of 20 needs
            // 124 bytes.
            if (buffer->size() < headerEnd + 4 + length) {
                return;
            }
            // The request is recorded before any response. The buffer is then emptied so that a
            // next request on the same connection starts fresh. Bytes past the body stay with this
            // request.
            requests.append(*buffer);
            const QByteArray request = std::exchange(*buffer, {});
            if (respond_) {
                respond_(*socket, request);
            }
        });
        if (onConnection) {
            onConnection();
        }
    }

    QTcpServer server_;
    Respond respond_;
};

// Writes the canned response in one piece, whatever the request was, and closes the connection
// once it has been written.
TestServer::Respond answer(QByteArray response) {
    return [response](QTcpSocket& socket, const QByteArray&) {
        socket.write(response);
        socket.disconnectFromHost();
    };
}

// Every response states Content-Length and Connection: close. extraHeaders must end each field
// with CRLF, because they sit between those two fields.
QByteArray httpResponse(const QByteArray& statusLine, const QByteArray& body,
                        const QByteArray& extraHeaders = {}) {
    return statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

// The reply without its header fields, for the tests about status and body.
HTTPResult statusAndBody(HTTPResult result) {
    // Header fields are cleared only on success, so comparisons of status and body ignore whatever
    // fields the transport kept.
    if (result) {
        result.value().headerFields.clear();
    }
    return result;
}

// Summarises a reply by its status and body size, or an error by its numeric kind and its
// description, for failure messages.
std::string describe(const HTTPResult& result) {
    if (result) {
        return "reply " + std::to_string(result.value().statusCode) + " of " +
               std::to_string(result.value().body.size()) + " bytes";
    }
    return "error " + std::to_string(static_cast<int>(result.error().kind)) + ": " +
           result.error().description.toStdString();
}

// The server writes a body of `size` bytes in pieces as the peer takes them, so `written` tells how much
// went out before the client stopped reading.
enum class Framing {
    announced,    // Content-Length, then the body
    closed,       // no length: the body ends when the connection does
    announcedOnly // Content-Length, and the body is held back: only the announcement can fail it early
};

// Sends the header at once, then writes the body in pieces of up to 64 KiB from the bytesWritten
// signal. It pauses while more than 256 KiB are still queued, so the server cannot run far ahead
// of what the client reads. Once all `size` bytes are written and flushed, it closes the
// connection, which is what ends a body in closed framing.
TestServer::Respond streamBody(qint64 size, Framing framing, std::shared_ptr<qint64> written) {
    return [size, framing, written](QTcpSocket& socket, const QByteArray&) {
        const bool announce = framing != Framing::closed;
        socket.write("HTTP/1.1 200 OK\r\n" +
                     (announce ? "Content-Length: " + QByteArray::number(size) + "\r\n" : "") +
                     "Connection: close\r\n\r\n");
        // The header alone is sent and the connection stays open, so only the announced length can
        // make the client give up.
        if (framing == Framing::announcedOnly) {
            return;
        }
        auto more = [&socket, size, written] {
            if (socket.bytesToWrite() > 256 * 1024) {
                return;
            }
            // With a size of 100 KiB, pieces of 64 KiB and 36 KiB are written. The next call finds
            // a piece of 0 and disconnects once bytesToWrite reaches zero.
            const qint64 piece = std::min<qint64>(64 * 1024, size - *written);
            if (piece > 0) {
                socket.write(QByteArray(piece, 'x'));
                *written += piece;
            } else if (socket.bytesToWrite() == 0) {
                socket.disconnectFromHost();
            }
        };
        // The socket is the context, so the handler goes away together with the socket it captures
        // by reference.
        QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, more);
        // The first call starts the writes; every later one comes from bytesWritten.
        more();
    };
}

class URLSessionTransportTest : public ::testing::Test {
protected:
    void SetUp() override { TESSARY_REQUIRE_PRIVATE_NETWORK(); }

    // Runs `task` as a job on the Qt event loop until it ends; `started` sees the job's handle first.
    template <typename T>
    std::optional<T> run(Task<T> task, const std::function<void(JobHandle)>& started = {}) {
        std::optional<T> result;
        // The task and the result are passed as parameters rather than captured. A coroutine
        // lambda's captures live in the temporary lambda object, not in the coroutine frame, and
        // would dangle once the coroutine suspends.
        auto job = spawn(executor_, [](Task<T> task, std::optional<T>& result) -> Task<void> {
            result.emplace(co_await std::move(task));
            QCoreApplication::quit();
        }(std::move(task), result));
        // started sees the handle before the loop runs, so it can cancel at once or arrange a
        // later cancellation.
        if (started) {
            started(job);
        }
        // The guard ends the loop with code 1 after 20 s, so a hung exchange gives an empty
        // optional instead of blocking the test run.
        QTimer::singleShot(20s, &app_, [] { QCoreApplication::exit(1); });
        app_.exec();
        // Empty when the guard ended the loop before the task finished.
        return result;
    }

    std::optional<HTTPResult> send(HTTPTransport& transport, HTTPRequest request,
                                   const std::function<void(JobHandle)>& started = {}) {
        return run(transport.send(std::move(request)), started);
    }

    // Runs the event loop until `condition` holds or `limit` has passed.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2s) {
        QDeadlineTimer deadline(limit);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return condition();
    }

    // Only the URL is set; method, body, timeouts and size limit keep HTTPRequest's defaults.
    static HTTPRequest get(QUrl url) {
        HTTPRequest request;
        request.url = std::move(url);
        return request;
    }

    // QCoreApplication needs argc and argv to stay valid for its whole life. These members are
    // declared before app_, so they are built first and outlive it.
    int argc_ = 1;
    char name_[16] = "network-tests";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    // Supplies the loop that spawn runs jobs on and the clock that now() reads for measured
    // durations.
    QtExecutor executor_;
};

// Statuses outside 2xx are replies, not errors. The expected code comes from characters 9 to 11 of
// the status line, so "HTTP/1.1 404 Not Found" gives 404.
TEST_F(URLSessionTransportTest, AnyStatusComesBackAsAReplyWithItsBody) {
    for (const auto& [status, body] : std::initializer_list<std::pair<QByteArray, QByteArray>>{
             {"HTTP/1.1 200 OK", "<ok/>"},
             {"HTTP/1.1 500 Internal Server Error", "<s:Fault>701</s:Fault>"},
             {"HTTP/1.1 404 Not Found", ""},
             {"HTTP/1.1 403 Forbidden", "local control is off"},
         }) {
        // Each row gets a new server and a new transport.
        TestServer server(answer(httpResponse(status, body)));
        URLSessionTransport transport(5s);
        const auto result = send(transport, get(server.url()));
        ASSERT_TRUE(result.has_value()) << status.toStdString();
        EXPECT_EQ(statusAndBody(*result), (HTTPResult(HTTPReply{status.sliced(9, 3).toInt(), body})))
            << describe(*result);
    }
}

// Speakers delimit their answers with Content-Length; other devices answering a search may send chunks or
// close the connection at the end.
TEST_F(URLSessionTransportTest, EveryFramingOfTheBodyIsReadWhole) {
    // The body is 70013 bytes: 6 for the opening tag, 70000 filler bytes and 7 for the closing
    // tag.
    const QByteArray body = "<root>" + QByteArray(70000, 'x') + "</root>";
    const QByteArray head = "HTTP/1.1 200 OK\r\n";
    QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // This makes 17 chunks of 4096 bytes and a last one of 381. Each chunk's size is written in
    // hexadecimal before its data.
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        const QByteArray piece = body.mid(at, 4096);
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    // The zero-length chunk that ends the chunked body.
    chunked += "0\r\n\r\n";
    struct Row {
        const char* name;
        QByteArray response;
    };
    const std::vector<Row> rows = {
        {"Content-Length", httpResponse("HTTP/1.1 200 OK", body)},
        {"chunked", chunked},
        {"until the connection closes", head + "Connection: close\r\n\r\n" + body},
        {"HTTP/1.0, until the connection closes", "HTTP/1.0 200 OK\r\n\r\n" + body},
    };
    // One transport serves every row, each against a new server.
    URLSessionTransport transport(5s);
    for (const auto& row : rows) {
        TestServer server(answer(row.response));
        const auto result = send(transport, get(server.url()));
        ASSERT_TRUE(result.has_value()) << row.name;
        EXPECT_EQ(statusAndBody(*result), (HTTPResult(HTTPReply{200, body})))
            << row.name << ": " << describe(*result);
    }
}

// The SOAP client over the real transport, to a "speaker" at 127.0.0.1:1400: what goes on the wire and how a
// fault comes back.
TEST_F(URLSessionTransportTest, ASOAPCallSendsOneLengthDelimitedPostAndReadsTheFault) {
    const QByteArray fault =
        R"(<?xml version="1.0"?><s:Envelope><s:Body><s:Fault><detail><UPnPError>)"
        R"(<errorCode>701</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>)";
    // The server must take port 1400, because client.call is given only a host. The single
    // recorded request shows that the client aimed at that port.
    TestServer server(answer(httpResponse("HTTP/1.1 500 Internal Server Error", fault)), 1400);
    SOAPClient client(std::make_shared<URLSessionTransport>(5s));
    const auto result = run(client.call(u"127.0.0.1"_s, SonosService::avTransport, u"Play"_s,
                                        {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}}));
    ASSERT_TRUE(result.has_value());
    // A 500 status whose body carries UPnP error code 701 must become a upnp(701) failure rather
    // than a transport error.
    EXPECT_EQ(*result, SonosResult<QString>(Failure{SonosFailure(SonosError::upnp(701))}));

    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray& request = server.requests.front();
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    // The header is lower-cased and kept up to and including the last field's CRLF. Every field
    // can then be matched as CRLF, name, value, CRLF.
    const QByteArray head = request.first(headerEnd + 2).toLower();
    const QByteArray body = request.sliced(headerEnd + 4);
    EXPECT_TRUE(request.startsWith("POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\n"))
        << request.toStdString();
    EXPECT_EQ(body, soapEnvelope(SonosService::avTransport, u"Play",
                                 {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}}));
    // Exactly one length field, equal to the body's size. Together with the absent
    // transfer-encoding, this shows the body is length-delimited.
    EXPECT_EQ(head.count("\r\ncontent-length: " + QByteArray::number(body.size()) + "\r\n"), 1);
    EXPECT_EQ(head.count("\r\ncontent-length:"), 1);
    EXPECT_TRUE(head.contains("\r\ncontent-type: text/xml; charset=\"utf-8\"\r\n"));
    EXPECT_TRUE(head.contains("\r\nsoapaction: \"urn:schemas-upnp-org:service:avtransport:1#play\"\r\n"));
    EXPECT_FALSE(head.contains("transfer-encoding"));
    EXPECT_FALSE(head.contains("proxy"));
}

// The first reply sets a cookie; the second request must carry none in any spelling.
TEST_F(URLSessionTransportTest, CookiesAreNeitherKeptNorSent) {
    TestServer server([](QTcpSocket& socket, const QByteArray&) {
        socket.write(httpResponse("HTTP/1.1 200 OK", "x", "Set-Cookie: session=42; Path=/\r\n"));
        socket.disconnectFromHost();
    });
    URLSessionTransport transport(5s);
    ASSERT_TRUE(send(transport, get(server.url())).value());
    ASSERT_TRUE(send(transport, get(server.url())).value());
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_FALSE(server.requests[1].toLower().contains("cookie")) << server.requests[1].toStdString();
}

// The interim 100 Continue's fields must be discarded. The final answer's values are trimmed of
// surrounding spaces and looked up in any case. Ten filler fields more than kMaxReplyHeaderFields
// are sent, so the count must stop at the limit.
TEST_F(URLSessionTransportTest, KeepsTheFinalAnswersHeaderFieldsUpToTheLimit) {
    QByteArray many;
    for (std::size_t i = 0; i < kMaxReplyHeaderFields + 10; ++i) {
        many += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    }
    // SID and TIMEOUT come before the filler fields, so they survive the cut. The extra space
    // around the SID value tests the trimming.
    TestServer server(answer(
        "HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n" +
        httpResponse("HTTP/1.1 200 OK", "", "SID:  uuid:RINCON_1_sub9 \r\nTIMEOUT: Second-60\r\n" + many)));
    URLSessionTransport transport(5s);
    auto request = get(server.url());
    request.method = "SUBSCRIBE";
    const auto result = send(transport, request);
    ASSERT_TRUE(result && *result) << (result ? describe(*result) : "no result");
    const auto& reply = result->value();
    EXPECT_EQ(headerValue(reply, "sid"), QByteArray("uuid:RINCON_1_sub9"));
    EXPECT_EQ(headerValue(reply, "Timeout"), QByteArray("Second-60"));
    EXPECT_EQ(headerValue(reply, "X-Interim"), std::nullopt);
    EXPECT_EQ(reply.headerFields.size(), kMaxReplyHeaderFields);
    ASSERT_EQ(server.requests.size(), 1);
    // The custom method must reach the wire unchanged, with the URL's empty path sent as "/".
    EXPECT_TRUE(server.requests[0].startsWith("SUBSCRIBE / HTTP/1.1\r\n"))
        << server.requests[0].toStdString();
}

// Every common proxy variable points at a second server. The reply must come from the direct
// server, and the proxy must see no connection at all.
TEST_F(URLSessionTransportTest, AProxyFromTheEnvironmentIsNotUsed) {
    TestServer proxy(answer(httpResponse("HTTP/1.1 200 OK", "through the proxy")));
    TestServer server(answer(httpResponse("HTTP/1.1 200 OK", "direct")));
    const std::vector<const char*> variables = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char* variable : variables) {
        qputenv(variable, proxy.url().toEncoded());
    }
    URLSessionTransport transport(5s);
    const auto result = send(transport, get(server.url()));
    // The variables are removed right after the send, before any assertion can end the test early.
    for (const char* variable : variables) {
        qunsetenv(variable);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(statusAndBody(*result), (HTTPResult(HTTPReply{200, "direct"}))) << describe(*result);
    EXPECT_EQ(proxy.connections, 0);
}

TEST_F(URLSessionTransportTest, TimesOutAfterTheTransportTimeoutNotTheRequestDefault) {
    // Never answers, or answers one byte every 100 ms forever: the first trips the wait for data, the second
    // only the deadline of the whole exchange.
    auto silent = [](QTcpSocket&, const QByteArray&) {};
    // Announces 100000 bytes, then sends one byte every 100 ms, far too slowly to finish within
    // any timeout here. The timer is parented to the socket and dies with it.
    auto dribble = [](QTcpSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        auto* timer = new QTimer(&socket);
        QObject::connect(timer, &QTimer::timeout, &socket, [&socket] { socket.write("x"); });
        timer->start(100ms);
    };
    struct Row {
        const char* name;
        TestServer::Respond respond;
        Duration transportTimeout;
        Duration requestTimeout;
        Duration expected;
        const char* description;
    };
    // With the request's default timeout, the transport's timeout applies; a shorter request
    // timeout wins over the transport's. A silent server trips the wait for data. A dribbling one
    // trips only the deadline of the whole exchange.
    const std::vector<Row> rows = {
        {"silent server", silent, 500ms, HTTPRequest::defaultTimeout, 500ms, nullptr},
        {"a shorter request timeout decides", silent, 5s, 300ms, 300ms, "no data for 0.3 s"},
        {"dribbling server", dribble, 500ms, HTTPRequest::defaultTimeout, 500ms,
         "no complete answer within 0.5 s"},
    };
    for (const auto& row : rows) {
        TestServer server(row.respond);
        URLSessionTransport transport(row.transportTimeout);
        auto request = get(server.url());
        request.timeout = row.requestTimeout;
        const auto started = executor_.now();
        const auto result = send(transport, request);
        const auto took = executor_.now() - started;
        ASSERT_TRUE(result.has_value()) << row.name;
        ASSERT_FALSE(*result) << row.name << ": " << describe(*result);
        EXPECT_EQ(result->error().kind, Kind::timedOut) << row.name << ": " << describe(*result);
        if (row.description) {
            EXPECT_EQ(result->error().description, QLatin1StringView(row.description)) << row.name;
        }
        // Qt's transfer timer is coarse: it may fire up to 5 % early.
        EXPECT_GE(took, row.expected - row.expected / 16) << row.name;
        EXPECT_LT(took, row.expected + 1500ms) << row.name;
        // One connection per row: a timed-out exchange is never retried.
        EXPECT_EQ(server.connections, 1) << row.name;
    }
}

// Cancellation comes 50 ms after the server accepts, so the exchange is already under way. It must
// end as cancelled within 2 s, and the server must see the connection close.
TEST_F(URLSessionTransportTest, CancellingTheJobAbortsTheExchange) {
    TestServer server([](QTcpSocket&, const QByteArray&) {});
    URLSessionTransport transport(5s);
    const auto started = executor_.now();
    // onConnection is set from started, before the loop runs, so it is in place when the
    // connection arrives.
    const auto result = send(transport, get(server.url()), [&server](JobHandle job) {
        server.onConnection = [job] { QTimer::singleShot(50ms, [job] { job.cancel(); }); };
    });
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result) << describe(*result);
    EXPECT_EQ(result->error().kind, Kind::cancelled);
    EXPECT_LT(executor_.now() - started, 2s);
    EXPECT_TRUE(waitFor([&] { return server.disconnections == 1; })) << "the connection must be closed";

    // Cancelled before it begins: nothing is sent at all.
    const auto early = send(transport, get(server.url()), [](JobHandle job) { job.cancel(); });
    ASSERT_TRUE(early.has_value());
    ASSERT_FALSE(*early) << describe(*early);
    EXPECT_EQ(early->error().kind, Kind::cancelled);
    // Runs the loop for 100 ms so that a late connection would still be counted.
    waitFor([] { return false; }, 100ms);
    // Still the single connection from the first exchange.
    EXPECT_EQ(server.connections, 1);
}

// The transport is destroyed 50 ms after the connection is accepted, while its exchange waits for
// an answer. The send must still finish, with Kind::other, and the connection must be closed.
TEST_F(URLSessionTransportTest, DestroyingTheTransportEndsItsExchanges) {
    TestServer server([](QTcpSocket&, const QByteArray&) {});
    auto transport = std::make_unique<URLSessionTransport>(5s);
    server.onConnection = [&transport] { QTimer::singleShot(50ms, [&transport] { transport.reset(); }); };
    const auto result = send(*transport, get(server.url()));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result) << describe(*result);
    EXPECT_EQ(result->error().kind, Kind::other) << describe(*result);
    EXPECT_TRUE(waitFor([&] { return server.disconnections == 1; })) << "the connection must be closed";
}

// Bodies at the 8 MiB limit arrive whole in both framings, and one byte more fails as tooLarge.
// The server must have written less than 40 MiB, and the refusal must come within 5 s. A 100 MiB
// body is therefore refused long before its end, even when only announced.
TEST_F(URLSessionTransportTest, BodiesOver8MiBFailAsTooLargeWithoutBeingReadWhole) {
    struct Row {
        const char* name;
        qint64 size;
        Framing framing;
        bool tooLarge;
    };
    const std::vector<Row> rows = {
        {"exactly 8 kMiB, announced", 8 * kMiB, Framing::announced, false},
        {"exactly 8 kMiB, closed", 8 * kMiB, Framing::closed, false},
        {"one byte more, announced", 8 * kMiB + 1, Framing::announced, true},
        {"one byte more, closed", 8 * kMiB + 1, Framing::closed, true},
        {"100 kMiB, announced", 100 * kMiB, Framing::announced, true},
        {"100 kMiB, closed", 100 * kMiB, Framing::closed, true},
        {"100 kMiB, only announced", 100 * kMiB, Framing::announcedOnly, true},
    };
    for (const auto& row : rows) {
        auto written = std::make_shared<qint64>(0);
        TestServer server(streamBody(row.size, row.framing, written));
        URLSessionTransport transport(10s);
        const auto started = executor_.now();
        const auto result = send(transport, get(server.url()));
        ASSERT_TRUE(result.has_value()) << row.name;
        if (row.tooLarge) {
            ASSERT_FALSE(*result) << row.name << ": " << describe(*result);
            EXPECT_EQ(result->error().kind, Kind::tooLarge) << row.name;
            // streamBody pauses while 256 KiB are queued, so `written` stays close to what the
            // client actually took.
            EXPECT_LT(*written, 40 * kMiB) << row.name << ": the rest must not be read";
            EXPECT_LT(executor_.now() - started, 5s) << row.name;
        } else {
            ASSERT_TRUE(*result) << row.name << ": " << describe(*result);
            EXPECT_EQ(result->value().body.size(), row.size) << row.name;
        }
    }
}

// A request's own limit (a description's 1 MiB) refuses a longer body as early as the transport's 8 MiB does;
// a limit above the transport's changes nothing.
TEST_F(URLSessionTransportTest, ARequestsOwnSizeLimitRefusesLongerBodiesUnread) {
    // With closed framing the client learns the size only while reading, so the limit must stop
    // the read as soon as it is passed. The description names the lower of the request's limit and
    // the transport's: whole MiB in MiB, anything else in bytes. A 1000-byte limit gives "1000
    // bytes", and a 64 MiB request limit still gives "8 MiB".
    struct Row {
        const char* name;
        std::optional<qint64> limit;
        qint64 size;
        bool announce;
        bool tooLarge;
        const char* description;
    };
    const std::vector<Row> rows = {
        {"exactly the limit, announced", kMiB, kMiB, true, false, nullptr},
        {"exactly the limit, closed", kMiB, kMiB, false, false, nullptr},
        {"one byte more, announced", kMiB, kMiB + 1, true, true, "the answer is larger than 1 MiB"},
        {"one byte more, closed", kMiB, kMiB + 1, false, true, "the answer is larger than 1 MiB"},
        {"100 MiB against 1 MiB, closed", kMiB, 100 * kMiB, false, true, "the answer is larger than 1 MiB"},
        {"a limit of bytes", 1000, 1001, false, true, "the answer is larger than 1000 bytes"},
        {"a limit over the transport's", 64 * kMiB, 8 * kMiB + 1, false, true,
         "the answer is larger than 8 MiB"},
    };
    for (const auto& row : rows) {
        auto written = std::make_shared<qint64>(0);
        TestServer server(streamBody(row.size, row.announce ? Framing::announced : Framing::closed, written));
        URLSessionTransport transport(10s);
        auto request = get(server.url());
        request.maximumBodySize = row.limit;
        const auto result = send(transport, request);
        ASSERT_TRUE(result.has_value()) << row.name;
        if (row.tooLarge) {
            ASSERT_FALSE(*result) << row.name << ": " << describe(*result);
            EXPECT_EQ(result->error(), (TransportError{Kind::tooLarge, QString::fromLatin1(row.description)}))
                << row.name;
            EXPECT_LT(*written, 40 * kMiB) << row.name << ": the rest must not be read";
        } else {
            ASSERT_TRUE(*result) << row.name << ": " << describe(*result);
            EXPECT_EQ(result->value().body.size(), row.size) << row.name;
        }
    }
}

// Speakers never redirect, and following one would send a command twice (a 307 to the same URL) or to
// another host with its SOAPAction: every redirect comes back as its status, and nothing else is sent.
TEST_F(URLSessionTransportTest, RedirectsComeBackAsTheirStatusAndAreNeverFollowed) {
    // Any redirect aimed elsewhere points here; the test ends by checking that this server never
    // saw a connection.
    TestServer elsewhere(answer(httpResponse("HTTP/1.1 200 OK", "<elsewhere/>")));
    for (const QByteArray status : {"301 Moved Permanently", "302 Found", "303 See Other",
                                    "307 Temporary Redirect", "308 Permanent Redirect"}) {
        for (const bool toItself : {true, false}) {
            const std::string name = status.toStdString() + (toItself ? ", to the same URL" : ", elsewhere");
            QUrl self;
            // self is captured by reference because the URL is known only after the server has
            // bound its port. It is filled in before any request arrives.
            TestServer server([&self, &elsewhere, status, toItself](QTcpSocket& socket, const QByteArray&) {
                const QUrl target = toItself ? self : elsewhere.url(u"/MediaRenderer/AVTransport/Control"_s);
                socket.write(
                    httpResponse("HTTP/1.1 " + status, "moved", "Location: " + target.toEncoded() + "\r\n"));
                socket.disconnectFromHost();
            });
            self = server.url(u"/MediaRenderer/AVTransport/Control"_s);
            URLSessionTransport transport(5s);
            auto request = get(self);
            request.method = "POST";
            request.body = QByteArray("<s:Envelope/>");
            const auto result = send(transport, request);
            ASSERT_TRUE(result.has_value()) << name;
            // first(3) takes the code, so "307 Temporary Redirect" must come back as status 307
            // with the redirect's own body.
            EXPECT_EQ(statusAndBody(*result), (HTTPResult(HTTPReply{status.first(3).toInt(), "moved"})))
                << name << ": " << describe(*result);
            // Runs the loop for 100 ms so that a followed redirect would have time to arrive.
            waitFor([] { return false; }, 100ms);
            EXPECT_EQ(server.requests.size(), 1) << name;
        }
    }
    EXPECT_EQ(elsewhere.connections, 0);
}

// A fetch that must end by a deadline shared with others asks for less than the transport's timeout; a
// dribbling peer that keeps the wait for data alive still ends then.
TEST_F(URLSessionTransportTest, ARequestsWholeTimeoutEndsAnExchangeThatKeepsSendingData) {
    // Announces 100000 bytes but sends one byte every 50 ms, so data keeps arriving and the wait
    // for data never trips.
    TestServer server([](QTcpSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        auto* timer = new QTimer(&socket);
        QObject::connect(timer, &QTimer::timeout, &socket, [&socket] { socket.write("x"); });
        timer->start(50ms);
    });
    URLSessionTransport transport(5s);
    auto request = get(server.url());
    // wholeTimeout bounds the whole exchange below the transport's 5 s; 400 ms appears in the
    // description as "0.4 s".
    request.wholeTimeout = 400ms;
    const auto started = executor_.now();
    const auto result = send(transport, request);
    const auto took = executor_.now() - started;
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result) << describe(*result);
    EXPECT_EQ(result->error(), (TransportError{Kind::timedOut, u"no complete answer within 0.4 s"_s}));
    // 400 ms minus a sixteenth, that is 375 ms, is the earliest end accepted.
    EXPECT_GE(took, 400ms - 400ms / 16);
    EXPECT_LT(took, 1500ms);
}

// Each non-http URL, and the empty one, must fail as notHTTP without any connection being made.
TEST_F(URLSessionTransportTest, OnlyHTTPURLsAreSent) {
    TestServer server(answer(httpResponse("HTTP/1.1 200 OK", "x")));
    const QString port = QString::number(server.url().port());
    URLSessionTransport transport(5s);
    for (const QString& url : {u"ftp://127.0.0.1:%1/x"_s.arg(port), u"file:///etc/hostname"_s,
                               u"gopher://127.0.0.1:%1/"_s.arg(port), u"data:text/plain,hello"_s, u""_s}) {
        const auto result = send(transport, get(QUrl(url)));
        ASSERT_TRUE(result.has_value()) << url.toStdString();
        ASSERT_FALSE(*result) << url.toStdString() << ": " << describe(*result);
        EXPECT_EQ(result->error().kind, Kind::notHTTP) << url.toStdString();
    }
    waitFor([] { return false; }, 100ms);
    EXPECT_EQ(server.connections, 0);
    // The scheme compares in any case.
    EXPECT_TRUE(send(transport, get(QUrl(u"HTTP://127.0.0.1:%1/"_s.arg(port)))).value());
}

// A speaker must see each request once: a repeated Next skips two tracks. A peer that reads the request and
// closes before any byte of the answer is exactly where an HTTP client tempted to retry sends it again, above
// all on a connection kept open from an earlier answer.
TEST_F(URLSessionTransportTest, APeerThatHangsUpReceivesTheRequestOnce) {
    // reset aborts the socket at once; close disconnects it in the normal way.
    enum class HangUp { reset, close };
    struct Row {
        const char* name;
        QByteArray method;
        std::optional<QByteArray> body;
        HangUp hangUp;
    };
    const std::vector<Row> rows = {
        {"GET, reset", "GET", std::nullopt, HangUp::reset},
        {"GET, closed", "GET", std::nullopt, HangUp::close},
        {"POST, reset", "POST", QByteArray("<s:Envelope/>"), HangUp::reset},
        {"POST, closed", "POST", QByteArray("<s:Envelope/>"), HangUp::close},
    };
    for (const auto& row : rows) {
        // Answers the first request and keeps the connection open; hangs up on every later one.
        TestServer server([&row, answered = false](QTcpSocket& socket, const QByteArray&) mutable {
            if (!std::exchange(answered, true)) {
                socket.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            } else if (row.hangUp == HangUp::reset) {
                socket.abort();
            } else {
                socket.disconnectFromHost();
            }
        });
        URLSessionTransport transport(5s);
        // The first GET is answered and its connection left open, because the reply has a length
        // and no Connection: close. The second request can then go out on that reused connection.
        ASSERT_TRUE(send(transport, get(server.url())).value()) << row.name;

        auto request = get(server.url(u"/MediaRenderer/AVTransport/Control"_s));
        request.method = row.method;
        request.body = row.body;
        const auto result = send(transport, request);
        ASSERT_TRUE(result.has_value()) << row.name;
        ASSERT_FALSE(*result) << row.name << ": " << describe(*result);
        // A hang-up before any byte of the answer must come back as cannotConnect, never as a
        // retry.
        EXPECT_EQ(result->error().kind, Kind::cannotConnect) << row.name << ": " << describe(*result);
        // Give a late resend the time to arrive.
        waitFor([] { return false; }, 200ms);
        // Two requests in total: the first GET and a single copy of the second.
        EXPECT_EQ(server.requests.size(), 2) << row.name << ": the request must be sent exactly once";
    }
}

TEST_F(URLSessionTransportTest, FailedExchangesKeepTheirKind) {
    // The probe's port is free again once the probe closes at the end of the block, so nothing
    // listens on it.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // The reply is a text banner that is not an HTTP status line, so the exchange must fail as
    // notHTTP.
    TestServer notHTTP(
        [](QTcpSocket& socket, const QByteArray&) { socket.write("SSH-2.0-OpenSSH_9.2\r\n\r\n"); });
    // Aborting on the request means no byte of an answer is ever sent.
    TestServer hangsUp([](QTcpSocket& socket, const QByteArray&) { socket.abort(); });
    struct Row {
        const char* name;
        QUrl url;
        Kind kind;
    };
    const std::vector<Row> rows = {
        {"nothing listens", QUrl(u"http://127.0.0.1:%1/"_s.arg(closedPort)), Kind::cannotConnect},
        {"the peer hangs up without an answer", hangsUp.url(), Kind::cannotConnect},
        {"the answer is not HTTP", notHTTP.url(), Kind::notHTTP},
    };
    URLSessionTransport transport(5s);
    for (const auto& row : rows) {
        const auto result = send(transport, get(row.url));
        ASSERT_TRUE(result.has_value()) << row.name;
        ASSERT_FALSE(*result) << row.name << ": " << describe(*result);
        EXPECT_EQ(result->error().kind, row.kind) << row.name << ": " << describe(*result);
        // Every kind of failure must also carry a description.
        EXPECT_FALSE(result->error().description.isEmpty()) << row.name;
    }
}

} // namespace
} // namespace tessary
