// The SOAP side of a simulated speaker: the table of UPnP services it serves, the reading of a control
// request (SOAPAction header and envelope) and the writing of replies and faults in the form real players
// use.
//
// Threading: pure functions over values; called on the simulator thread.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tessary::sim {

enum class Service {
    avTransport,
    renderingControl,
    groupRenderingControl,
    contentDirectory,
    zoneGroupTopology,
    alarmClock,
    deviceProperties,
};

struct ServiceInfo {
    Service service;
    QLatin1String name;        // "AVTransport", as the request log shows it
    QLatin1String controlPath; // "/MediaRenderer/AVTransport/Control"
    QLatin1String type;        // "urn:schemas-upnp-org:service:AVTransport:1"
};

const ServiceInfo& serviceInfo(Service service);
const ServiceInfo* serviceAtControlPath(const QString& path);

// Arguments in the order they were written; names may repeat.
using Arguments = std::vector<std::pair<QString, QString>>;

struct SoapAction {
    QString serviceType;
    QString action;

    bool operator==(const SoapAction&) const = default;
};

// The SOAPAction header: "<service type>#<action>", with or without the surrounding double quotes.
std::optional<SoapAction> parseSoapActionHeader(const QByteArray& value);

struct SoapCall {
    SoapAction action; // from the body: the action element's local name and namespace
    Arguments arguments;

    bool operator==(const SoapCall&) const = default;
};

// Reads a request envelope: s:Envelope, s:Body (an s:Header is skipped), then the action element whose child
// elements are the arguments. Absent when the body is not well-formed XML or not such an envelope.
std::optional<SoapCall> parseSoapEnvelope(const QByteArray& body);

QByteArray soapResponse(Service service, const QString& action, const Arguments& values);
QByteArray soapFault(int upnpCode);

// Escapes text for element content and attribute values, as players do in their replies (& < > ").
QString xmlEscaped(const QString& text);

} // namespace tessary::sim
