/*
 * Turns logged requests, searches and events into the one-line text of the program's log.
 */
#include "tools/sim/RequestLog.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {

// The time is right-aligned in seven characters. A SOAP request shows service#action and any other
// shows its path; arguments follow in order as unquoted name=value pairs.
QString describe(const LoggedRequest& request) {
    QString line =
        u"%1 ms %2 %3 "_s.arg(request.timeMs, 7).arg(request.speaker, QString::fromLatin1(request.method));
    if (request.action.isEmpty()) {
        line += request.path;
    } else {
        line += request.service + QLatin1Char('#') + request.action;
    }
    for (const auto& [name, value] : request.arguments) {
        line += QLatin1Char(' ') + name + QLatin1Char('=') + value;
    }
    return line;
}

QString describe(const LoggedSearch& search) {
    return u"%1 ms M-SEARCH from %2 ST %3"_s.arg(search.timeMs, 7).arg(search.source, search.searchTarget);
}

// A positive status is printed as a number; 0 and -1 both read "no answer".
QString describe(const LoggedEvent& event) {
    return u"%1 ms %2 NOTIFY %3 SEQ %4 to %5: %6"_s.arg(event.timeMs, 7)
        .arg(event.speaker, event.sid)
        .arg(event.seq)
        .arg(QString::fromUtf8(event.callback))
        .arg(event.status > 0 ? QString::number(event.status) : u"no answer"_s);
}

} // namespace tessary::sim
