// HTTPTransport: the one HTTP operation of the speaker protocol. Discovery fetches device descriptions
// through it and the SOAP client posts every control request through it, so protocol code can be tested
// against a transport that answers from memory.
//
// Threading: send() is awaited from jobs on the main thread. Lifetime: implementations are shared between
// their users (std::shared_ptr<HTTPTransport>), hold no state between exchanges, and allow any number of
// exchanges at the same time.
#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/Task.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace tessary {

// The transport keeps no cache, so the protocol's default is the only policy there is; the field is kept
// so that callers say what they want and tests can see it.
enum class CachePolicy {
    useProtocolDefault,
};

struct HTTPHeaderField {
    QByteArray name;
    QByteArray value;

    bool operator==(const HTTPHeaderField&) const = default;
};

struct HTTPRequest {
    // What a request waits at most for further data unless its caller says otherwise; a transport's own
    // timeout is shorter and then decides.
    static constexpr Duration defaultTimeout = std::chrono::seconds(60);

    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");
    std::vector<HTTPHeaderField> headerFields;
    std::optional<QByteArray> body;
    Duration timeout = defaultTimeout;
    CachePolicy cachePolicy = CachePolicy::useProtocolDefault;
    // The longest whole exchange, when the caller has less time than the transport's own timeout allows (a
    // fetch that must end by a deadline shared with others).
    std::optional<Duration> wholeTimeout;
    // The longest body the caller will read, in bytes; a longer one fails as `tooLarge` as soon as it shows,
    // without being read. The transport's own limit applies when absent or larger.
    std::optional<qint64> maximumBodySize;

    bool operator==(const HTTPRequest&) const = default;
};

// The answer of any HTTP status: judging the status is the caller's business.
struct HTTPReply {
    // A constructor rather than an aggregate, so that the many replies made of a status and a body need not
    // name the header fields.
    HTTPReply() = default;
    HTTPReply(int statusCode, QByteArray body, std::vector<HTTPHeaderField> headerFields = {})
        : statusCode(statusCode), body(std::move(body)), headerFields(std::move(headerFields)) {}

    int statusCode = 0;
    QByteArray body;
    // The header fields of the final answer, names as sent, values trimmed, at most kMaxReplyHeaderFields.
    std::vector<HTTPHeaderField> headerFields;

    bool operator==(const HTTPReply&) const = default;
};

// The most header fields a reply keeps; further ones are dropped. A speaker sends about ten.
inline constexpr std::size_t kMaxReplyHeaderFields = 64;

// The value of the first header field of that name, compared without regard to case; absent when none.
std::optional<QByteArray> headerValue(const HTTPReply& reply, QByteArrayView name);

struct TransportError {
    enum class Kind {
        cancelled,     // the awaiting job was cancelled; says nothing about the peer
        timedOut,      // no data for too long, or the whole exchange took too long (never a cancellation)
        cannotConnect, // no route, refused, reset or closed before a complete answer
        notHTTP,       // the answer (or the URL's scheme) is not HTTP
        tooLarge,      // the body passed the size limit (the request's own, or the transport's)
        other,
    };

    Kind kind = Kind::other;
    // For the log: what happened, in words.
    QString description;

    bool operator==(const TransportError&) const = default;
};

using HTTPResult = Result<HTTPReply, TransportError>;

class HTTPTransport {
public:
    HTTPTransport() = default;
    virtual ~HTTPTransport() = default;
    HTTPTransport(const HTTPTransport&) = delete;
    HTTPTransport& operator=(const HTTPTransport&) = delete;

    // Performs one exchange. Ends with kind `cancelled` when the awaiting job is cancelled before or during
    // it.
    virtual Task<HTTPResult> send(HTTPRequest request) = 0;
};

} // namespace tessary
