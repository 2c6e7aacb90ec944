// The household's zone topology: which speakers are grouped together and which of them coordinates each
// group, read from the zone-group state document a speaker reports (the text of its "ZoneGroupState"
// element). The target builder turns it into control targets.
//
// Threads and ownership: plain values, copied freely between threads. A TopologyParser belongs to one
// Topology::parse run on the calling thread and is discarded with it.
#pragma once

#include "SonosKit/SonosError.h"
#include "platform/Result.h"
#include "platform/XMLParser.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessary {

// One visible speaker of a group.
struct ZoneMember {
    QString uuid;     // the "UUID" attribute without a leading "uuid:"
    QString zoneName; // the room name; empty when the document gives none
    QString ip;       // the host of the member's "Location" URL, an IPv4 address; no scheme, port or path

    bool operator==(const ZoneMember&) const = default;
};

struct ZoneGroup {
    QString coordinatorUUID;   // always coordinator.uuid, whatever the "Coordinator" attribute said
    ZoneMember coordinator;    // one of `members`
    QList<ZoneMember> members; // visible members in document order, coordinator included; never empty

    bool operator==(const ZoneGroup&) const = default;
};

// The longest zone-group state read, in UTF-16 code units. Speakers refuse to report a state much over 16 KB
// (UPnP error 501), so anything near this is crafted; reading it would cost the main thread for nothing.
inline constexpr qsizetype kMaxZoneGroupStateSize = 1024 * 1024;
// The longest GetZoneGroupState reply read, in bytes, so that a larger one is refused before it is held: a
// state of kMaxZoneGroupStateSize code units escaped as speakers escape it (no code unit takes more than the
// 6 bytes of "&quot;"), and room for the envelope around it.
inline constexpr qint64 kMaxZoneGroupStateReplySize = 6 * qint64{kMaxZoneGroupStateSize} + 64 * 1024;

struct Topology {
    QList<ZoneGroup> groups; // in document order; empty for a household without groups

    bool operator==(const Topology&) const = default;

    // Reads a zone-group state document, already unescaped from its SOAP element. Hidden parts of bonded
    // speakers (the second half of a stereo pair, home-theatre satellites, a Boost) are not members. Fails
    // as a whole with malformed("invalid zone group state") when the document is not well-formed, nests a
    // group inside a group or is longer than kMaxZoneGroupStateSize, even when groups were read before the
    // fault.
    static Result<Topology, SonosError> parse(const QString& zoneGroupState);
};

// The text without a leading "uuid:" (exact case); shared with the target builder, whose ids are bare.
QString bareUUID(const QString& text);

// The handler of one Topology::parse run: collects the visible members of each "ZoneGroup" and picks its
// coordinator when the group ends; stops the run at a group inside a group. Every other element, satellites
// and vanished devices included, is passed over with its attributes.
class TopologyParser final : public XMLHandler {
public:
    void startElement(QStringView name, const XMLAttributes& attributes) override;
    void endElement(QStringView name) override;

    const QList<ZoneGroup>& groups() const { return groups_; }

private:
    QList<ZoneGroup> groups_;
    std::optional<QString> coordinatorUUID_; // of the group being read
    QList<ZoneMember> members_;              // of the group being read
    bool inGroup_ = false;
};

} // namespace tessary
