/*
 * Serves the SOAP control side of a simulated speaker. A fixed table maps each Service to its
 * name, control path and UPnP type, and lookups find an entry by enum or by request path. The
 * parsers turn a SOAPAction header and a request envelope into an action with its arguments.
 * Replies and faults are built as text between one shared prefix and suffix, with argument values
 * escaped. No function keeps state beyond the constant table.
 */
#include "tools/sim/Soap.h"

#include <QXmlStreamReader>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// serviceInfo indexes this table by the Service enum, so the entries must stay in the enum's
// order.
const std::array<ServiceInfo, 7> kServices{{
    {Service::avTransport, QLatin1String("AVTransport"), QLatin1String("/MediaRenderer/AVTransport/Control"),
     QLatin1String("urn:schemas-upnp-org:service:AVTransport:1")},
    {Service::renderingControl, QLatin1String("RenderingControl"),
     QLatin1String("/MediaRenderer/RenderingControl/Control"),
     QLatin1String("urn:schemas-upnp-org:service:RenderingControl:1")},
    {Service::groupRenderingControl, QLatin1String("GroupRenderingControl"),
     QLatin1String("/MediaRenderer/GroupRenderingControl/Control"),
     QLatin1String("urn:schemas-upnp-org:service:GroupRenderingControl:1")},
    {Service::contentDirectory, QLatin1String("ContentDirectory"),
     QLatin1String("/MediaServer/ContentDirectory/Control"),
     QLatin1String("urn:schemas-upnp-org:service:ContentDirectory:1")},
    {Service::zoneGroupTopology, QLatin1String("ZoneGroupTopology"),
     QLatin1String("/ZoneGroupTopology/Control"),
     QLatin1String("urn:schemas-upnp-org:service:ZoneGroupTopology:1")},
    {Service::alarmClock, QLatin1String("AlarmClock"), QLatin1String("/AlarmClock/Control"),
     QLatin1String("urn:schemas-upnp-org:service:AlarmClock:1")},
    {Service::deviceProperties, QLatin1String("DeviceProperties"), QLatin1String("/DeviceProperties/Control"),
     QLatin1String("urn:schemas-upnp-org:service:DeviceProperties:1")},
}};

const QLatin1String kEnvelopeNamespace("http://schemas.xmlsoap.org/soap/envelope/");

// Every reply starts like this on a real player: a bare declaration, no encoding.
const QLatin1String
    kReplyPrefix("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>");
const QLatin1String kReplySuffix("</s:Body></s:Envelope>");

// Matches on local name and namespace URI, so any prefix the client chose for the envelope
// namespace is accepted.
bool isEnvelopeElement(const QXmlStreamReader& reader, QLatin1String name) {
    return reader.name() == name && reader.namespaceUri() == kEnvelopeNamespace;
}

} // namespace

const ServiceInfo& serviceInfo(Service service) {
    // at() throws std::out_of_range for a value outside the table rather than reading past it.
    return kServices.at(static_cast<std::size_t>(service));
}

// Exact, case-sensitive comparison, so a path with a query or a trailing slash finds nothing and
// yields null. The returned pointer refers to the static table and stays valid for the program's
// life.
const ServiceInfo* serviceAtControlPath(const QString& path) {
    for (const auto& info : kServices) {
        if (path == info.controlPath) {
            return &info;
        }
    }
    return nullptr;
}

// For example, "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"" gives the AVTransport type
// and the action Play, split at the last '#'. A missing '#' (-1), an empty type (hash at 0) or an
// empty action (hash at the end) returns absent.
std::optional<SoapAction> parseSoapActionHeader(const QByteArray& value) {
    QByteArray text = value.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) {
        text = text.mid(1, text.size() - 2);
    }
    const auto hash = text.lastIndexOf('#');
    if (hash <= 0 || hash == text.size() - 1) {
        return std::nullopt;
    }
    return SoapAction{QString::fromUtf8(text.left(hash)), QString::fromUtf8(text.mid(hash + 1))};
}

std::optional<SoapCall> parseSoapEnvelope(const QByteArray& body) {
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || !isEnvelopeElement(reader, QLatin1String("Envelope"))) {
        return std::nullopt;
    }
    bool inBody = false;
    // Children of Envelope before Body, such as a Header, are skipped whole. Reaching the end of
    // Envelope without a Body leaves inBody false.
    while (reader.readNextStartElement()) {
        if (isEnvelopeElement(reader, QLatin1String("Body"))) {
            inBody = true;
            break;
        }
        reader.skipCurrentElement();
    }
    // The first element inside Body is taken as the action, so an empty Body fails here.
    if (!inBody || !reader.readNextStartElement()) {
        return std::nullopt;
    }
    SoapCall call;
    call.action = {reader.namespaceUri().toString(), reader.name().toString()};
    while (reader.readNextStartElement()) {
        auto name = reader.name().toString();
        // IncludeChildElements joins the text of nested elements, so an argument holding markup
        // yields its concatenated text rather than an error. Repeated names are kept in order.
        auto value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        call.arguments.emplace_back(std::move(name), std::move(value));
    }
    // The rest must still be well-formed: a request cut short is no request.
    while (!reader.atEnd()) {
        reader.readNext();
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return call;
}

QByteArray soapResponse(Service service, const QString& action, const Arguments& values) {
    const auto& info = serviceInfo(service);
    QString text = kReplyPrefix;
    // The multi-argument arg fills %1 and %2 in one pass, so an action name containing "%2" is not
    // substituted again.
    text += u"<u:%1Response xmlns:u=\"%2\">"_s.arg(action, info.type);
    for (const auto& [name, value] : values) {
        // Names are inserted as given and only values are escaped; for example, the value a<b is
        // written as a&lt;b.
        text += u"<%1>%2</%1>"_s.arg(name, xmlEscaped(value));
    }
    text += u"</u:%1Response>"_s.arg(action);
    text += kReplySuffix;
    return text.toUtf8();
}

// Every fault carries faultcode s:Client and faultstring UPnPError. Only the error code, written
// as given, differs.
QByteArray soapFault(int upnpCode) {
    QString text = kReplyPrefix;
    text += u"<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring>"
            "<detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>%1"
            "</errorCode></UPnPError></detail></s:Fault>"_s.arg(upnpCode);
    text += kReplySuffix;
    return text.toUtf8();
}

// Apostrophes pass through unchanged, so the output suits double-quoted attributes. reserve uses
// the input length as a lower bound; for example, "a&b" grows from 3 to 7 characters.
QString xmlEscaped(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += QLatin1String("&amp;");
            break;
        case u'<':
            escaped += QLatin1String("&lt;");
            break;
        case u'>':
            escaped += QLatin1String("&gt;");
            break;
        case u'"':
            escaped += QLatin1String("&quot;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace tessary::sim
