// SOAP answers written the way a speaker writes them, for tests that answer from memory: the other direction
// of SentAction.h. A successful answer wraps its values in "<action>Response"; a fault is HTTP 500 with a
// UPnPError detail. The values go in exactly as they travel on the wire, so a test escapes what a speaker
// escapes (an `&` in a URI as `&amp;`, metadata as an escaped DIDL-Lite document) and can write odd forms on
// purpose.
//
// Threading: the test's thread. Pure functions.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosService.h"

#include <QByteArray>
#include <QString>

namespace tessary::test {

// The envelope of a successful answer to `action`; `values` are the response's child elements.
inline QByteArray soapResponse(const QString& action, const QString& values,
                               SonosService service = SonosService::avTransport) {
    return (QStringLiteral(
                R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><u:)") +
            action + QStringLiteral(R"(Response xmlns:u=")") + serviceType(service) +
            QStringLiteral(R"(">)") + values + QStringLiteral("</u:") + action +
            QStringLiteral("Response></s:Body></s:Envelope>"))
        .toUtf8();
}

// The envelope of a UPnP fault whose detail holds `errorCodeElement` as written
// ("<errorCode>701</errorCode>").
inline QByteArray upnpFaultEnvelope(const QByteArray& errorCodeElement) {
    return QByteArrayLiteral(
               R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
               R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>)"
               R"(<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>)"
               R"(<UPnPError xmlns="urn:schemas-upnp-org:control-1-0">)") +
           errorCodeElement + QByteArrayLiteral("</UPnPError></detail></s:Fault></s:Body></s:Envelope>");
}

inline QByteArray upnpFaultEnvelope(int code) {
    return upnpFaultEnvelope("<errorCode>" + QByteArray::number(code) + "</errorCode>");
}

// The same as whole HTTP answers: 200 with the response, 500 with the fault.
inline HTTPResult soapReply(const QString& action, const QString& values,
                            SonosService service = SonosService::avTransport) {
    return HTTPReply{200, soapResponse(action, values, service)};
}

inline HTTPResult upnpFault(int code) {
    return HTTPReply{500, upnpFaultEnvelope(code)};
}

} // namespace tessary::test
