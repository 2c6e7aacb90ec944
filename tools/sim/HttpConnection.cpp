/*
 * Serves one request per accepted socket. The constructor takes over the socket, wires its
 * signals, starts the request timeout and reads any bytes that are already waiting. readAvailable
 * feeds the reader until it is complete or bad, then asks the responder once for a Reply and calls
 * deliver, at once or after the reply's delay. deliver writes according to Reply::Delivery; for an
 * oversized body, streamOversized stays attached to bytesWritten until the announced count has
 * gone out. end schedules deletion, which takes the socket with it.
 */
#include "tools/sim/HttpConnection.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace tessary::sim {
namespace {

// An oversized body goes out in pieces of this size whenever less than two are waiting in the socket, so the
// simulator never holds more than that however large the body claims to be.
constexpr qint64 kStreamChunk = 64 * 1024;

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, Responder responder, QObject* parent)
    : QObject(parent), socket_(socket), responder_(std::move(responder)), requestTimer_(new QTimer(this)) {
    // Reparented so the socket is deleted with this connection.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::end);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer that closes is left to the disconnected handler; any other error ends the
        // connection at once.
        if (error != QAbstractSocket::RemoteHostClosedError) {
            end();
        }
    });
    requestTimer_->setSingleShot(true);
    connect(requestTimer_, &QTimer::timeout, this, [this] {
        // Only a request still unanswered is cut off; once answered, the timer has been stopped.
        if (!answered_) {
            socket_->abort();
            end();
        }
    });
    requestTimer_->start(requestTimeoutMs);
    // Bytes may have arrived before readyRead was connected, and this read catches them.
    readAvailable();
}

void HttpConnection::readAvailable() {
    // The socket is read dry even after the answer, so later bytes do not pile up.
    const auto bytes = socket_->readAll();
    if (answered_) {
        return; // one request per connection; whatever follows is dropped
    }
    if (reader_.feed(bytes) == HttpRequestReader::Status::incomplete) {
        // A client that closed halfway through will never complete its request.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            end();
        }
        return;
    }
    // Reached for a bad request as well as a complete one; the responder sees the reader and picks
    // the reply, for instance from errorStatus. The timer is stopped first so a slow reply is not
    // aborted.
    answered_ = true;
    requestTimer_->stop();
    reply_ = responder_(reader_);
    if (reply_.delayMs > 0) {
        // The timer's context is this object, so deletion cancels a pending delivery.
        QTimer::singleShot(reply_.delayMs, this, &HttpConnection::deliver);
    } else {
        deliver();
    }
}

void HttpConnection::deliver() {
    // The client may have left during the delay.
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        end();
        return;
    }
    const auto& body = reply_.body;
    switch (reply_.delivery) {
    case Reply::Delivery::never:
        // Nothing is written and the socket stays open; with the request timer stopped, only the
        // peer closing or an error ends the connection.
        return;
    case Reply::Delivery::closeAtOnce:
        socket_->abort();
        end();
        return;
    case Reply::Delivery::whole:
        socket_->write(responseHead(reply_.status, body.size(), reply_.contentType, reply_.server,
                                    reply_.location, reply_.headers) +
                       body);
        break;
    case Reply::Delivery::truncated: {
        // Announces the full size, at least 1 so an empty body still promises a byte, but sends
        // only half with integer division: a 5-byte body announces 5 and sends 2.
        const qint64 announced = std::max<qint64>(body.size(), 1);
        socket_->write(responseHead(reply_.status, announced, reply_.contentType, reply_.server) +
                       body.left(body.size() / 2));
        break;
    }
    case Reply::Delivery::oversized:
        socket_->write(responseHead(reply_.status, kOversizedBodyBytes, reply_.contentType, reply_.server) +
                       body.left(kOversizedBodyBytes));
        // What the real body did not cover is made up with blanks; a body longer than the
        // announced size is cut to it.
        remaining_ = kOversizedBodyBytes - std::min<qint64>(body.size(), kOversizedBodyBytes);
        connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::streamOversized);
        streamOversized();
        return;
    }
    // Reached after whole and truncated deliveries; the socket closes once its queued bytes are
    // written.
    socket_->disconnectFromHost();
}

// Trailing blanks keep the body well-formed XML; only its size is wrong.
void HttpConnection::streamOversized() {
    // Refills while less than two chunks are queued, and each bytesWritten tops it up. With 100
    // KiB remaining and an empty queue, it writes 64 KiB, then 36 KiB, and is done.
    while (remaining_ > 0 && socket_->bytesToWrite() < 2 * kStreamChunk) {
        const auto size = std::min(remaining_, kStreamChunk);
        socket_->write(QByteArray(size, ' '));
        remaining_ -= size;
    }
    if (remaining_ == 0) {
        // Detached before closing so later bytesWritten signals do not re-enter.
        disconnect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::streamOversized);
        socket_->disconnectFromHost();
    }
}

void HttpConnection::end() {
    // Deferred, so end can run inside socket signal handlers, and the timeout followed by
    // disconnected still deletes only once.
    deleteLater();
}

} // namespace tessary::sim
