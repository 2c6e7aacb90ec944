/*
 * Decides the reply to one HTTP request to a simulated speaker without touching sockets. exchange
 * first fills the log entry and works out a fault scope, then either lets a fault replace the
 * answer or routes the request through normalReply and lets a fault spoil the result; a fault's
 * delay is copied onto the reply either way. Routing tries control paths, event paths, the
 * description path and art paths in that order, and falls back to 404. Every reply built here
 * carries the speaker's server string.
 */
#include "tools/sim/Exchange.h"

#include "tools/sim/Actions.h"
#include "tools/sim/Art.h"
#include "tools/sim/Description.h"
#include "tools/sim/Events.h"

#include <optional>

namespace tessary::sim {
namespace {

const QByteArray kSoapContentType = "text/xml; charset=\"utf-8\"";
const QByteArray kDescriptionContentType = "text/xml";

Reply plain(const Speaker& speaker, int status) {
    // Fields in Reply's declared order: status, content type, body, delivery, delay, server,
    // location, headers.
    return {status, {}, {}, Reply::Delivery::whole, 0, speaker.server().toUtf8(), {}, {}};
}

Reply xml(const Speaker& speaker, int status, const QByteArray& contentType, QByteArray body) {
    return {status, contentType, std::move(body), Reply::Delivery::whole, 0, speaker.server().toUtf8(),
            {},     {}};
}

Reply upnpFault(const Speaker& speaker, int code) {
    return xml(speaker, 500, kSoapContentType, soapFault(code));
}

// The request as the control path sees it: the SOAPAction header and the envelope, each absent when
// unreadable.
struct Control {
    const ServiceInfo& service;
    std::optional<SoapAction> header;
    std::optional<SoapCall> call;
};

Reply controlReply(Household& household, SpeakerIndex index, const Control& control, qint64 nowMs) {
    const auto& speaker = household.speakers[index];
    const auto& [service, header, call] = control;
    // Checks run in this order: a missing or foreign SOAPAction is an invalid-action fault, an
    // unreadable envelope a plain 400, and an envelope naming another action than the header again
    // invalid-action.
    if (!header || header->serviceType != service.type) {
        return upnpFault(speaker, upnp::kInvalidAction);
    }
    if (!call) {
        return plain(speaker, 400);
    }
    if (call->action != *header) {
        return upnpFault(speaker, upnp::kInvalidAction);
    }
    // A canned reply stored under the action name is sent as it is and the action is not
    // performed, so the household does not change.
    if (const auto raw = speaker.replies.find(header->action); raw != speaker.replies.end()) {
        return xml(speaker, 200, kSoapContentType, raw->second);
    }
    const auto outcome =
        performAction(household, index, service.service, header->action, call->arguments, nowMs);
    if (outcome.upnpError != 0) {
        return upnpFault(speaker, outcome.upnpError);
    }
    return xml(speaker, 200, kSoapContentType, soapResponse(service.service, header->action, outcome.values));
}

Reply normalReply(Household& household, SpeakerIndex index, const QString& address,
                  const HttpRequest& request, const std::optional<Control>& control, qint64 nowMs) {
    const auto& speaker = household.speakers[index];
    // A control path accepts only POST; any other method is 405 without looking at SOAPAction or
    // body.
    if (control) {
        return request.method == "POST" ? controlReply(household, index, *control, nowMs)
                                        : plain(speaker, 405);
    }
    // Event paths take every method here; subscriptionReply itself answers 405 for methods other
    // than SUBSCRIBE and UNSUBSCRIBE.
    if (const auto service = serviceAtEventPath(QString::fromUtf8(request.path()))) {
        return subscriptionReply(household, index, *service, request, nowMs);
    }
    if (QString::fromUtf8(request.path()) == kDescriptionPath) {
        if (request.method != "GET") {
            return plain(speaker, 405);
        }
        const auto description = deviceDescription(speaker, address);
        return description ? xml(speaker, 200, kDescriptionContentType, *description) : plain(speaker, 404);
    }
    if (auto art = artReply(speaker, QString::fromUtf8(request.path()))) {
        return request.method == "GET" ? *std::move(art) : plain(speaker, 405);
    }
    return plain(speaker, 404);
}

// Faults that answer instead of the speaker; the action is not performed.
Reply replacingReply(const Speaker& speaker, const Fault& fault, const HttpRequest& request) {
    // Starts from the speaker's plain reply with status 0; each case then sets what it needs.
    Reply reply = plain(speaker, 0);
    switch (fault.kind) {
    case FaultKind::redirect:
        // The same URL again, by the Host the client named: a client that follows sends the request twice.
        reply.status = 307;
        reply.location = "http://" + request.header("Host") + request.target;
        break;
    case FaultKind::refuse:
        reply.delivery = Reply::Delivery::closeAtOnce;
        break;
    case FaultKind::hang:
        reply.delivery = Reply::Delivery::never;
        break;
    case FaultKind::forbidden:
        reply.status = 403;
        break;
    default:
        // Any other non-spoiling kind answers with a SOAP fault carrying the fault's own UPnP
        // code.
        reply = upnpFault(speaker, fault.upnpCode);
        break;
    }
    return reply;
}

// Faults that spoil the speaker's own answer; the action was performed.
bool spoilsAnswer(FaultKind kind) {
    // slow is listed here but has no case in spoil, so a slow fault leaves the answer intact and
    // acts only through the delay set in exchange.
    return kind == FaultKind::slow || kind == FaultKind::truncated || kind == FaultKind::malformed ||
           kind == FaultKind::oversized;
}

void spoil(Reply& reply, FaultKind kind) {
    switch (kind) {
    case FaultKind::truncated:
        reply.delivery = Reply::Delivery::truncated;
        break;
    case FaultKind::oversized:
        // Oversized and malformed force 200, so even an action that faulted gets an answer that
        // looks successful before it is broken.
        reply.status = 200;
        reply.delivery = Reply::Delivery::oversized;
        break;
    case FaultKind::malformed:
        // Keeps the start, so that it still looks like a reply, and breaks the rest for every XML reader.
        reply.status = 200;
        // Keeps three fifths of the body: a 500-byte body keeps its first 300 bytes before the
        // broken tail.
        reply.body = reply.body.left(reply.body.size() * 3 / 5) + "<</s:Body>&bogus;";
        break;
    default:
        break;
    }
}

} // namespace

Exchange exchange(Household& household, SpeakerIndex index, const QString& address,
                  const HttpRequest& request, qint64 nowMs) {
    Exchange result;
    auto& logged = result.logged;
    logged.timeMs = nowMs;
    logged.speaker = address;
    logged.method = request.method;
    logged.path = QString::fromUtf8(request.path());

    std::optional<Control> control;
    // The fault scope is the request path unless a readable SOAPAction names an action; then
    // faults are looked up by that action name.
    QString scope = logged.path;
    if (const auto* service = serviceAtControlPath(logged.path)) {
        control.emplace(Control{*service, parseSoapActionHeader(request.header("SOAPAction")),
                                parseSoapEnvelope(request.body)});
        logged.service = service->name;
        if (control->header) {
            logged.action = control->header->action;
            scope = control->header->action;
        }
        if (control->call) {
            logged.arguments = control->call->arguments;
        }
    } else if (serviceAtEventPath(logged.path)) {
        // What a subscription request says is in its header fields; the log shows them as its arguments.
        for (const char* name : {"SID", "CALLBACK", "NT", "TIMEOUT"}) {
            if (const auto value = request.header(name); !value.isEmpty()) {
                logged.arguments.emplace_back(QString::fromLatin1(name), QString::fromUtf8(value));
            }
        }
    }

    // The log entry is complete before faults apply, so faulted requests are logged like any
    // other.
    const Fault* fault = household.speakers.at(index).faultFor(scope);
    if (fault && !spoilsAnswer(fault->kind)) {
        result.reply = replacingReply(household.speakers[index], *fault, request);
    } else {
        result.reply = normalReply(household, index, address, request, control, nowMs);
        if (fault) {
            spoil(result.reply, fault->kind);
        }
    }
    if (fault) {
        // The delay applies to every fault kind, replacing or spoiling.
        result.reply.delayMs = fault->delayMs;
    }
    return result;
}

Reply badRequestReply(const Speaker& speaker, int status) {
    return plain(speaker, status);
}

} // namespace tessary::sim
