// RememberedHousehold: what tessary-cli keeps of the last discovery, so that a command naming a target by
// label or id can ask a speaker it already knows instead of searching the network for two seconds. The
// household file's format lives here: a JSON object with a version, each speaker's location, UUID, room name
// and when it was seen, and the targets' ids and labels (for the shell's completion). Pure values and
// functions, used on the main thread; reading and writing the file is the caller's.
#pragma once

#include "SonosKit/Discovery.h"
#include "core/Targets.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessary {

struct RememberedDevice {
    QString location; // its description's URL: "http://IP:1400/xml/device_description.xml"
    QString uuid;     // bare, without "uuid:"
    QString roomName;
    WallTime seen;

    // The host of `location`.
    QString ip() const;

    bool operator==(const RememberedDevice&) const = default;
};

struct RememberedTarget {
    QString id;
    QString label;

    bool operator==(const RememberedTarget&) const = default;
};

struct RememberedHousehold {
    std::vector<RememberedDevice> devices; // in the order they are to be asked
    std::vector<RememberedTarget> targets; // as `buildTargets` sorted them

    bool operator==(const RememberedHousehold&) const = default;
};

// A file of another version is someone else's format: never read, replaced at the next discovery.
inline constexpr int kRememberedHouseholdVersion = 1;
// Far above a large household (32 speakers and 40 targets write about 12 KB).
inline constexpr qsizetype kMaxRememberedHouseholdSize = 256 * 1024;

// What a discovery found, seen at `seen`. The speakers that the targets name come first (in discovery order):
// they list themselves in the topology they answer with, while a Boost or the hidden half of a stereo pair
// would first have to be asked for its description to show it is still itself.
RememberedHousehold rememberHousehold(const std::vector<SonosDevice>& devices,
                                      const std::vector<Target>& targets, WallTime seen);

QByteArray serialiseHousehold(const RememberedHousehold& household);

// Absent for anything that is not exactly this version's format: not JSON, another version, a device
// without a usable location (http, a host, no user part) or UUID, a field of the wrong type.
std::optional<RememberedHousehold> parseHousehold(const QByteArray& bytes);

// What the shell may complete a TARGET with: every target's label, each once, in the targets' order; none
// that is empty or holds a control character. Ids are left to be pasted: shells cut words at their colon.
QStringList targetNames(const RememberedHousehold& household);

} // namespace tessary
