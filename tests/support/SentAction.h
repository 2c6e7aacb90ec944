// SentAction: a SOAP control request read back from what a transport was given, so that a test can compare
// "which action, to which speaker and service, with which arguments in order" instead of envelope bytes. The
// argument values come back unescaped, exactly as the caller passed them.
//
// Threading: the test's thread. Plain values.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SOAPClient.h"
#include "SonosKit/SonosService.h"

#include <QXmlStreamReader>

#include <array>
#include <optional>
#include <ostream>
#include <vector>

namespace tessary::test {

struct SentAction {
    QString ip;
    std::optional<SonosService> service; // absent when the URL path is no control path
    QString action;
    SOAPArguments arguments;

    bool operator==(const SentAction&) const = default;
};

inline SentAction sentAction(const HTTPRequest& request) {
    static constexpr std::array kServices = {
        SonosService::avTransport,      SonosService::renderingControl,  SonosService::groupRenderingControl,
        SonosService::contentDirectory, SonosService::zoneGroupTopology, SonosService::alarmClock,
        SonosService::deviceProperties,
    };
    SentAction sent;
    sent.ip = request.url.host();
    for (const SonosService service : kServices) {
        if (controlPath(service) == request.url.path()) {
            sent.service = service;
        }
    }
    // Envelope (1) > Body (2) > the action (3) > its arguments (4).
    QXmlStreamReader reader(request.body.value_or(QByteArray()));
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 3) {
                sent.action = reader.name().toString();
            } else if (depth == 4) {
                const QString name = reader.qualifiedName().toString();
                sent.arguments.push_back({name, reader.readElementText()});
                --depth; // readElementText consumed the end tag
            }
        }
    }
    return sent;
}

inline std::vector<SentAction> sentActions(const std::vector<HTTPRequest>& requests) {
    std::vector<SentAction> sent;
    for (const auto& request : requests) {
        sent.push_back(sentAction(request));
    }
    return sent;
}

inline void PrintTo(const SentAction& sent, std::ostream* out) {
    *out << sent.action.toStdString() << " to " << sent.ip.toStdString() << " ("
         << (sent.service ? serviceType(*sent.service).toStdString() : std::string("no service")) << ") [";
    const char* separator = "";
    for (const auto& argument : sent.arguments) {
        *out << separator << argument.name.toStdString() << "=\"" << argument.value.toStdString() << '"';
        separator = ", ";
    }
    *out << ']';
}

} // namespace tessary::test
