/*
 * Answers GENA subscription requests and builds the event notifications of a simulated speaker. A
 * fixed table links each evented service to its event path and to the Get actions whose results
 * form its state; eventBody runs those actions on a copy of the household and wraps the results as
 * a LastChange or, for topology, a ZoneGroupState property. subscriptionReply creates, renews or
 * removes Subscription records on the speaker, and dueEvents later prunes expired ones, builds
 * each needed body once per speaker and service, and yields a Notification only where the body
 * differs from what that subscription last saw. notifyRequest turns one Notification into raw HTTP
 * text.
 */
#include "tools/sim/Events.h"

#include "tools/sim/Actions.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// One row of the event table: which service, where it is subscribed to, and which reads describe
// it.
struct EventService {
    Service service;
    QLatin1String path;
    // The Get actions whose answers make up the event's state.
    std::vector<QLatin1String> reads;
};

// Built once, on first call, as a function-local static; its row order is the order in which
// serviceAtEventPath tries paths.
const std::array<EventService, 7>& eventServices() {
    // Rows with no reads always yield an event with an empty InstanceID, so their body never
    // changes and, once a subscription has recorded it, no further notification follows.
    static const std::array<EventService, 7> services{{
        {Service::avTransport,
         QLatin1String("/MediaRenderer/AVTransport/Event"),
         {QLatin1String("GetTransportInfo"), QLatin1String("GetMediaInfo"), QLatin1String("GetPositionInfo"),
          QLatin1String("GetTransportSettings"), QLatin1String("GetCurrentTransportActions")}},
        {Service::renderingControl,
         QLatin1String("/MediaRenderer/RenderingControl/Event"),
         {QLatin1String("GetVolume"), QLatin1String("GetMute")}},
        {Service::groupRenderingControl,
         QLatin1String("/MediaRenderer/GroupRenderingControl/Event"),
         {QLatin1String("GetGroupVolume"), QLatin1String("GetGroupMute")}},
        {Service::contentDirectory, QLatin1String("/MediaServer/ContentDirectory/Event"), {}},
        {Service::zoneGroupTopology,
         QLatin1String("/ZoneGroupTopology/Event"),
         {QLatin1String("GetZoneGroupState")}},
        {Service::alarmClock, QLatin1String("/AlarmClock/Event"), {}},
        {Service::deviceProperties, QLatin1String("/DeviceProperties/Event"), {}},
    }};
    return services;
}

const EventService& eventService(Service service) {
    const auto& services = eventServices();
    // The service must be one of the seven in the table; the search result is dereferenced without
    // a check.
    return *std::find_if(services.begin(), services.end(),
                         [service](const EventService& entry) { return entry.service == service; });
}

// The play position moves all the time; players leave it out of their events.
bool isPosition(const QString& name) {
    return name == u"RelTime"_s || name == u"AbsTime"_s || name == u"RelCount"_s || name == u"AbsCount"_s;
}

// The event body of one service of one speaker, read from a copy of the household: a read may settle state
// (a transition that has run out), and the live household must not change by being looked at.
QByteArray eventBody(const Household& household, SpeakerIndex index, Service service, qint64 nowMs) {
    // The copy includes every speaker and its subscriptions, so each body costs one full household
    // copy.
    Household copy = household;
    // Every Get action receives these same arguments, including those that take no Channel.
    const Arguments arguments{{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}};
    QString state;
    QString topology;
    for (const auto& action : eventService(service).reads) {
        const auto outcome = performAction(copy, index, service, action, arguments, nowMs);
        if (outcome.upnpError != 0) {
            // A failed read still shows in the body as an element carrying its error code, so an
            // error that starts or stops changes the body and causes a notification.
            state += u"<%1 error=\"%2\"/>"_s.arg(action).arg(outcome.upnpError);
            continue;
        }
        for (const auto& [name, value] : outcome.values) {
            // The zone-group state is kept apart because it goes out as its own property rather
            // than inside LastChange.
            if (name == u"ZoneGroupState"_s) {
                topology = value;
            } else if (!isPosition(name)) {
                state += u"<%1 val=\"%2\"/>"_s.arg(name, xmlEscaped(value));
            }
        }
    }
    QString properties;
    if (service == Service::zoneGroupTopology) {
        properties =
            u"<e:property><ZoneGroupState>%1</ZoneGroupState></e:property>"_s.arg(xmlEscaped(topology));
    } else {
        const QString lastChange =
            u"<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/%1/\"><InstanceID val=\"0\">%2</InstanceID></Event>"_s
                .arg(serviceInfo(service).name, state);
        // Values were escaped once when put into state; escaping the whole LastChange again leaves
        // them escaped twice in the body.
        properties = u"<e:property><LastChange>%1</LastChange></e:property>"_s.arg(xmlEscaped(lastChange));
    }
    return (u"<?xml version=\"1.0\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"_s +
            properties + u"</e:propertyset>"_s)
        .toUtf8();
}

Reply headersOnly(const Speaker& speaker, int status,
                  std::vector<std::pair<QByteArray, QByteArray>> headers = {}) {
    Reply reply;
    reply.status = status;
    reply.server = speaker.server().toUtf8();
    reply.headers = std::move(headers);
    return reply;
}

// "<http://a/b><http://c/d>" → the first URL, when it is an http URL.
std::optional<QByteArray> firstCallback(const QByteArray& header) {
    if (!header.startsWith('<')) {
        return std::nullopt;
    }
    const auto end = header.indexOf('>');
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray url = header.mid(1, end - 1);
    const QUrl parsed = QUrl::fromEncoded(url, QUrl::StrictMode);
    // Strict parsing plus these checks reject https, relative URLs and URLs without a host.
    if (!parsed.isValid() || parsed.scheme() != u"http"_s || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// "Second-N" → N, bounded by what the speaker grants; "infinite" and anything unreadable → the most.
int grantedSeconds(const QByteArray& header, int most) {
    if (header.startsWith("Second-")) {
        bool ok = false;
        // With a ceiling of 3600, "Second-1800" grants 1800 and "Second-7200" grants 3600;
        // "Second-0", a negative or an unparsable number gives the ceiling.
        const int asked = header.mid(7).toInt(&ok);
        if (ok && asked > 0) {
            return std::min(asked, most);
        }
    }
    return most;
}

} // namespace

std::optional<Service> serviceAtEventPath(const QString& path) {
    for (const auto& entry : eventServices()) {
        if (path == entry.path) {
            return entry.service;
        }
    }
    return std::nullopt;
}

QString eventPathOf(Service service) {
    return eventService(service).path;
}

Reply subscriptionReply(Household& household, SpeakerIndex index, Service service, const HttpRequest& request,
                        qint64 nowMs) {
    auto& speaker = household.speakers.at(index);
    auto& subscriptions = speaker.subscriptions;
    const QString sid = QString::fromUtf8(request.header("SID"));
    // A record matches only for a non-empty SID, the same service and an expiry still ahead;
    // expired records that dueEvents has not pruned yet count as unknown.
    const auto held = std::find_if(subscriptions.begin(), subscriptions.end(), [&](const Subscription& s) {
        return !sid.isEmpty() && s.sid == sid && s.service == service && s.expiresMs > nowMs;
    });
    const auto callback = request.header("CALLBACK");
    const auto nt = request.header("NT");

    // Checks go in this order: missing SID 412, SID with CALLBACK or NT 400, unknown SID 412; only
    // after all three is the record removed.
    if (request.method == "UNSUBSCRIBE") {
        if (sid.isEmpty()) {
            return headersOnly(speaker, 412);
        }
        if (!callback.isEmpty() || !nt.isEmpty()) {
            return headersOnly(speaker, 400);
        }
        if (held == subscriptions.end()) {
            return headersOnly(speaker, 412);
        }
        subscriptions.erase(held);
        return headersOnly(speaker, 200);
    }
    if (request.method != "SUBSCRIBE") {
        return headersOnly(speaker, 405);
    }
    // The granted time is worked out before validation but used only by a successful subscribe or
    // renewal.
    const int seconds = grantedSeconds(request.header("TIMEOUT"), speaker.eventing.maxTimeoutSeconds);
    Subscription* subscription = nullptr;
    // A renewal keeps the record's SID, callback, next SEQ and last body, and only moves its
    // expiry.
    if (!sid.isEmpty()) {
        if (!callback.isEmpty() || !nt.isEmpty()) {
            return headersOnly(speaker, 400);
        }
        if (held == subscriptions.end()) {
            return headersOnly(speaker, 412);
        }
        subscription = &*held;
    } else {
        // A new subscription needs a CALLBACK and an NT of exactly "upnp:event"; a callback
        // without a usable http URL is also answered 412.
        if (callback.isEmpty() || nt != "upnp:event") {
            return headersOnly(speaker, 412);
        }
        const auto url = firstCallback(callback);
        if (!url) {
            return headersOnly(speaker, 412);
        }
        subscription = &subscriptions.emplace_back();
        // The counter belongs to the household, so SIDs stay distinct across speakers: with
        // counter 7 the SID ends in "_sub0000000007", padded to ten decimal digits.
        subscription->sid = u"uuid:%1_sub%2"_s.arg(speaker.uuid())
                                .arg(household.nextSubscriptionNumber++, 10, 10, QLatin1Char('0'));
        subscription->service = service;
        subscription->callback = *url;
    }
    // Widening to qint64 before multiplying keeps large grants from overflowing int.
    subscription->expiresMs = nowMs + qint64(seconds) * 1000;
    return headersOnly(
        speaker, 200,
        {{"SID", subscription->sid.toUtf8()}, {"TIMEOUT", "Second-" + QByteArray::number(seconds)}});
}

std::vector<Notification> dueEvents(Household& household, qint64 nowMs) {
    std::vector<Notification> due;
    // Bodies are cached per speaker and service within one call, so several subscriptions to the
    // same service share one evaluation.
    std::map<std::pair<SpeakerIndex, Service>, QByteArray> bodies;
    for (SpeakerIndex index = 0; index < household.speakers.size(); ++index) {
        auto& speaker = household.speakers[index];
        // Uses <= so that a record expiring exactly now is dropped, matching the strict > test in
        // subscriptionReply.
        std::erase_if(speaker.subscriptions, [nowMs](const Subscription& s) { return s.expiresMs <= nowMs; });
        for (auto& subscription : speaker.subscriptions) {
            const auto key = std::pair(index, subscription.service);
            auto body = bodies.find(key);
            if (body == bodies.end()) {
                body = bodies.emplace(key, eventBody(household, index, subscription.service, nowMs)).first;
            }
            // An unchanged body consumes no SEQ and sends nothing.
            if (body->second == subscription.lastBody) {
                continue;
            }
            subscription.lastBody = body->second;
            // SEQ is taken before the never-send check, so a speaker that never sends still
            // advances its subscribers' counters and last bodies.
            const quint32 seq = subscription.nextSeq++;
            if (speaker.eventing.sending == EventSending::never) {
                continue;
            }
            due.push_back({speaker.ip, subscription.callback, subscription.sid, seq, body->second,
                           speaker.eventing.delayMs, speaker.eventing.answerTimeoutMs});
        }
    }
    return due;
}

QByteArray notifyRequest(const Notification& notification, const QByteArray& host, const QByteArray& path) {
    // Content-Length counts the body bytes; the caller supplies host and path, and each NOTIFY
    // asks for the connection to close.
    return "NOTIFY " + path + " HTTP/1.1\r\nHOST: " + host +
           "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: "
           "upnp:propchange\r\nSID: " +
           notification.sid.toUtf8() + "\r\nSEQ: " + QByteArray::number(notification.seq) +
           "\r\nCONTENT-LENGTH: " + QByteArray::number(notification.body.size()) +
           "\r\nConnection: close\r\n\r\n" + notification.body;
}

} // namespace tessary::sim
