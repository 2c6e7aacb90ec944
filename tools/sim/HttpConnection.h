// HttpConnection: one accepted connection of a simulated speaker. It reads one request, asks its responder
// for the Reply and delivers it as the reply says: whole with Content-Length and then closed, as real players
// do, or after a delay, cut short, streamed past 8 MiB, never, or not at all.
//
// Threading: the simulator thread. Owns its socket; a child of the listener's owner, and deletes itself once
// the connection has ended.
#pragma once

#include "tools/sim/Exchange.h"
#include "tools/sim/Http.h"

#include <QObject>

#include <functional>

class QTcpSocket;
class QTimer;

namespace tessary::sim {

class HttpConnection final : public QObject {
public:
    // Called once, when the reader is complete or bad.
    using Responder = std::function<Reply(const HttpRequestReader&)>;

    // A request that has not arrived whole by then is given up, so that half-open clients cannot pile up.
    static constexpr int requestTimeoutMs = 30'000;

    HttpConnection(QTcpSocket* socket, Responder responder, QObject* parent);

private:
    void readAvailable();
    void deliver();
    void streamOversized();
    void end();

    QTcpSocket* socket_;
    Responder responder_;
    HttpRequestReader reader_;
    QTimer* requestTimer_;
    Reply reply_;
    bool answered_ = false;
    qint64 remaining_ = 0; // of an oversized body
};

} // namespace tessary::sim
