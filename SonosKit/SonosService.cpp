/*
 * Maps each SonosService to its control path, service type and event path through one constant
 * table indexed by the enumeration's value. Each public function returns a new QString built from
 * that row's UTF-16 text.
 */
#include "SonosKit/SonosService.h"

#include <array>
#include <cstddef>

namespace tessary {

namespace {
// One row of the table; the pointers refer to string literals, which live as long as the program.
struct ServiceNames {
    const char16_t* controlPath;
    const char16_t* serviceType;
    const char16_t* eventPath;
};

// In the order of the enumeration.
constexpr std::array<ServiceNames, 7> kServiceNames = {{
    {u"/MediaRenderer/AVTransport/Control", u"urn:schemas-upnp-org:service:AVTransport:1",
     u"/MediaRenderer/AVTransport/Event"},
    {u"/MediaRenderer/RenderingControl/Control", u"urn:schemas-upnp-org:service:RenderingControl:1",
     u"/MediaRenderer/RenderingControl/Event"},
    {u"/MediaRenderer/GroupRenderingControl/Control", u"urn:schemas-upnp-org:service:GroupRenderingControl:1",
     u"/MediaRenderer/GroupRenderingControl/Event"},
    {u"/MediaServer/ContentDirectory/Control", u"urn:schemas-upnp-org:service:ContentDirectory:1",
     u"/MediaServer/ContentDirectory/Event"},
    {u"/ZoneGroupTopology/Control", u"urn:schemas-upnp-org:service:ZoneGroupTopology:1",
     u"/ZoneGroupTopology/Event"},
    {u"/AlarmClock/Control", u"urn:schemas-upnp-org:service:AlarmClock:1", u"/AlarmClock/Event"},
    {u"/DeviceProperties/Control", u"urn:schemas-upnp-org:service:DeviceProperties:1",
     u"/DeviceProperties/Event"},
}};
// Fails the build when enumerators and rows differ in number, as long as deviceProperties stays
// the last enumerator.
static_assert(static_cast<std::size_t>(SonosService::deviceProperties) + 1 == kServiceNames.size());

const ServiceNames& namesOf(SonosService service) {
    // at() throws std::out_of_range for a value cast from outside the enumeration instead of
    // reading past the table.
    return kServiceNames.at(static_cast<std::size_t>(service));
}
} // namespace

QString controlPath(SonosService service) {
    return QString::fromUtf16(namesOf(service).controlPath);
}

QString serviceType(SonosService service) {
    return QString::fromUtf16(namesOf(service).serviceType);
}

QString eventPath(SonosService service) {
    return QString::fromUtf16(namesOf(service).eventPath);
}

} // namespace tessary
