// The HTTP/1.1 a simulated speaker speaks: an incremental reader of one request (whatever way its bytes are
// split across reads) with limits that keep garbage and floods cheap, and the head of a reply in the form
// real players send (Content-Length always, Connection: close).
//
// Threading: HttpRequestReader belongs to one connection on the simulator thread; the rest are pure
// functions.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace tessary::sim {

struct HttpRequest {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when there is none.
    QByteArray header(QByteArrayView name) const;
    // The target without query or fragment.
    QByteArray path() const;

    bool operator==(const HttpRequest&) const = default;
};

class HttpRequestReader {
public:
    static constexpr qsizetype maxHeaderBytes = 16 * 1024;
    static constexpr qsizetype maxBodyBytes = 1024 * 1024;

    enum class Status { incomplete, complete, bad };

    // Feed the bytes as they arrive. Once complete or bad, further bytes are ignored: a player answers one
    // request per connection.
    Status feed(QByteArrayView bytes);

    Status status() const { return status_; }
    const HttpRequest& request() const { return request_; }
    // The status to answer a bad request with: 400, 413 or 501.
    int errorStatus() const { return errorStatus_; }

private:
    Status fail(int status);
    Status parseHead(qsizetype headEnd, qsizetype separatorLength);

    Status status_ = Status::incomplete;
    int errorStatus_ = 0;
    bool headDone_ = false;
    qsizetype bodyLength_ = 0;
    QByteArray buffer_;
    HttpRequest request_;
};

QByteArray reasonPhrase(int status);

using HeaderFields = std::vector<std::pair<QByteArray, QByteArray>>;

// Status line and headers up to the blank line; the body follows with exactly `contentLength` bytes unless a
// fault says otherwise.
QByteArray responseHead(int status, qint64 contentLength, QByteArrayView contentType, QByteArrayView server,
                        QByteArrayView location = {}, const HeaderFields& extra = {});

} // namespace tessary::sim
