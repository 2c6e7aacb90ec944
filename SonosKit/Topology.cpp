#include "SonosKit/Topology.h"

#include "SonosKit/IPAddress.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr QStringView kUUIDPrefix = u"uuid:";

// The member a "ZoneGroupMember" start tag describes, or nothing when it is hidden or unusable. Dropping is
// silent: a speaker that cannot be reached by address is of no use as a target, and one bad entry must not
// cost the rest of the household. A host name is unusable too: speakers list themselves by IPv4 address,
// and a name would have to be resolved, which may take as long as the system's resolver cares to wait.
std::optional<ZoneMember> visibleMember(const XMLAttributes& attributes) {
    if (attributes.value(u"Invisible") == u"1") {
        return std::nullopt;
    }
    const std::optional<QString> uuid = attributes.value(u"UUID");
    const std::optional<QString> location = attributes.value(u"Location");
    if (!uuid || !location) {
        return std::nullopt;
    }
    const QUrl url(*location, QUrl::StrictMode);
    if (!url.isValid() || !isIPv4Address(url.host())) {
        return std::nullopt;
    }
    return ZoneMember{bareUUID(*uuid), attributes.value(u"ZoneName").value_or(QString()), url.host()};
}

} // namespace

QString bareUUID(const QString& text) {
    return text.startsWith(kUUIDPrefix) ? text.sliced(kUUIDPrefix.size()) : text;
}

void TopologyParser::startElement(QStringView name, const XMLAttributes& attributes) {
    if (name == u"ZoneGroup") {
        // Real households never nest groups: a group's members are its own. Reading nested groups literally
        // would record the inner members again at every enclosing end, so a crafted document could make the
        // targets grow with the square of its size.
        if (inGroup_) {
            stop();
            return;
        }
        inGroup_ = true;
        const std::optional<QString> coordinator = attributes.value(u"Coordinator");
        coordinatorUUID_ = coordinator ? std::optional<QString>(bareUUID(*coordinator)) : std::nullopt;
        members_.clear();
    } else if (name == u"ZoneGroupMember" && inGroup_) {
        if (std::optional<ZoneMember> member = visibleMember(attributes)) {
            members_.append(std::move(*member));
        }
    }
}

void TopologyParser::endElement(QStringView name) {
    if (name != u"ZoneGroup") {
        return;
    }
    inGroup_ = false;
    if (members_.isEmpty()) {
        return;
    }
    // The "Coordinator" attribute may name a hidden member; the group still needs a visible coordinator.
    auto coordinator = std::find_if(members_.cbegin(), members_.cend(), [this](const ZoneMember& member) {
        return coordinatorUUID_ && member.uuid == *coordinatorUUID_;
    });
    if (coordinator == members_.cend()) {
        coordinator = members_.cbegin();
    }
    const ZoneMember chosen = *coordinator;
    groups_.append(ZoneGroup{chosen.uuid, chosen, members_});
}

Result<Topology, SonosError> Topology::parse(const QString& zoneGroupState) {
    TopologyParser parser;
    if (zoneGroupState.size() > kMaxZoneGroupStateSize || !parseXML(zoneGroupState.toUtf8(), parser)) {
        return Failure{SonosError::malformed(u"invalid zone group state"_s)};
    }
    return Topology{parser.groups()};
}

} // namespace tessary
