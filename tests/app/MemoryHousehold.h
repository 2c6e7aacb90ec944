// MemoryHousehold: the speakers of an app flow test, answering from memory through a FakeHTTPTransport. A
// SOAP action is answered from `answers` by address and action, or by action alone for every address; an
// action listed nowhere is refused with UPnP error 701. A description is served from `descriptions` by
// address, else HTTP 404. An address in `unreachable` fails every exchange as a refused connection.
//
// Threading: the test's thread. Owned by the test; its client shares the transport.
#pragma once

#include "SonosKit/SonosClient.h"
#include "core/Targets.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/SOAPReply.h"
#include "tests/support/SentAction.h"

#include <QSet>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>

namespace tessary::test {

// Kitchen coordinates a group with Den: the group, and Den as a speaker of it.
inline const QString kKitchenIP = QStringLiteral("10.0.0.2");
inline const QString kDenIP = QStringLiteral("10.0.0.3");
inline const Target kKitchenAndDen{.id = QStringLiteral("group:RINCON_K"),
                                   .kind = TargetKind::group,
                                   .label = QStringLiteral("Kitchen + Den"),
                                   .ip = kKitchenIP,
                                   .coordinatorIP = kKitchenIP,
                                   .coordinatorUUID = QStringLiteral("RINCON_K"),
                                   .memberIPs = {kKitchenIP, kDenIP}};
inline const Target kDenOfKitchen{.id = QStringLiteral("speaker:RINCON_D"),
                                  .kind = TargetKind::speaker,
                                  .label = QStringLiteral("Den"),
                                  .ip = kDenIP,
                                  .coordinatorIP = kKitchenIP,
                                  .coordinatorUUID = QStringLiteral("RINCON_K"),
                                  .memberIPs = {kDenIP}};

// One member of a zone-group state, located at `ip`.
inline QString zoneGroupMember(const QString& uuid, const QString& room, const QString& ip) {
    return QStringLiteral(
               R"(<ZoneGroupMember UUID="%1" Location="http://%3:1400/xml/device_description.xml" ZoneName="%2"/>)")
        .arg(uuid, room, ip);
}

// Kitchen (RINCON_K) coordinates Den (RINCON_D), at kKitchenIP and kDenIP.
inline const QString kKitchenAndDenGroup =
    QStringLiteral(R"(<ZoneGroup Coordinator="RINCON_K" ID="RINCON_K:1">)") +
    zoneGroupMember(QStringLiteral("RINCON_K"), QStringLiteral("Kitchen"), kKitchenIP) +
    zoneGroupMember(QStringLiteral("RINCON_D"), QStringLiteral("Den"), kDenIP) +
    QStringLiteral("</ZoneGroup>");

// A device description that names only its room and UDN.
inline QByteArray deviceDescription(const char* udn, const char* room) {
    return QByteArray(R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>)") +
           "<roomName>" + room + "</roomName><UDN>" + udn + "</UDN></device></root>";
}

class MemoryHousehold {
public:
    MemoryHousehold() = default;
    MemoryHousehold(const MemoryHousehold&) = delete; // the transport answers through `this`
    MemoryHousehold& operator=(const MemoryHousehold&) = delete;

    // The elements of a response, by (address, action); an empty address stands for every address.
    std::map<std::pair<QString, QString>, QString> answers;
    std::map<QString, QByteArray> descriptions;
    QSet<QString> unreachable;

    const std::shared_ptr<FakeHTTPTransport> transport =
        std::make_shared<FakeHTTPTransport>([this](const HTTPRequest& request) { return answer(request); });

    SonosClient client() const { return SonosClient(transport); }

    // Everything sent so far as "address Action" (a description fetch as "address description").
    QStringList sent() const {
        QStringList lines;
        for (const auto& request : transport->requests()) {
            const auto action = sentAction(request).action;
            lines << request.url.host() + u' ' + (action.isEmpty() ? QStringLiteral("description") : action);
        }
        return lines;
    }

    static QString escaped(const QString& document) { return document.toHtmlEscaped(); }

    // The GetZoneGroupState answer as the speakers give it; `groups` are <ZoneGroup> elements.
    static QString zoneGroupState(const QString& groups) {
        return QStringLiteral("<ZoneGroupState>") +
               escaped(QStringLiteral("<ZoneGroupState><ZoneGroups>") + groups +
                       QStringLiteral("</ZoneGroups><VanishedDevices/></ZoneGroupState>")) +
               QStringLiteral("</ZoneGroupState>");
    }

private:
    HTTPResult answer(const HTTPRequest& request) const {
        const QString ip = request.url.host();
        if (unreachable.contains(ip)) {
            return FakeHTTPTransport::failure(TransportError::Kind::cannotConnect);
        }
        if (request.method == "GET") {
            const auto description = descriptions.find(ip);
            return description == descriptions.end() ? FakeHTTPTransport::reply(404)
                                                     : FakeHTTPTransport::reply(200, description->second);
        }
        const QString action = sentAction(request).action;
        auto found = answers.find({ip, action});
        if (found == answers.end()) {
            found = answers.find({QString(), action});
        }
        if (found == answers.end()) {
            return upnpFault(701);
        }
        // Answered in the namespace of the service it was sent to, as a speaker answers.
        return soapReply(action, found->second,
                         sentAction(request).service.value_or(SonosService::avTransport));
    }
};

} // namespace tessary::test
