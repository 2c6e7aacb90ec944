// What the simulator received, as tests assert it: every HTTP request (with the SOAP action and its arguments
// in the order they were sent) and every M-SEARCH. Times are milliseconds on the monotonic clock since the
// simulator started.
//
// Threading: plain values; the Simulator appends them on its thread and hands out copies.
#pragma once

#include "tools/sim/Soap.h"

#include <QByteArray>
#include <QString>

namespace tessary::sim {

struct LoggedRequest {
    qint64 timeMs = 0;
    QString speaker; // the address the request came to
    QByteArray method;
    QString path;
    QString service; // "AVTransport" ...; empty when the path is no control path
    QString action;  // empty when there is no readable SOAP action
    Arguments arguments;

    bool operator==(const LoggedRequest&) const = default;
};

struct LoggedSearch {
    qint64 timeMs = 0;
    QString source; // "address:port" of the searcher
    QString searchTarget;
    bool operator==(const LoggedSearch&) const = default;
};

// An event the simulator sent (or tried to send) to a subscriber's callback.
struct LoggedEvent {
    qint64 timeMs = 0; // when it went out
    QString speaker;   // the address it left from
    QString sid;
    quint32 seq = 0;
    QByteArray callback;
    // The callback's answer; 0 when none came (refused, closed, or no answer in time), -1 when the callback
    // is not on the loopback interface and nothing was sent.
    int status = 0;

    bool operator==(const LoggedEvent&) const = default;
};

// One line for the program's log: "  1234 ms 127.0.0.2 POST AVTransport#Play InstanceID=0 Speed=1".
QString describe(const LoggedRequest& request);
QString describe(const LoggedSearch& search);
QString describe(const LoggedEvent& event);

} // namespace tessary::sim
