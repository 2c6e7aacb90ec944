#include "SonosKit/SonosService.h"

namespace tessary {

QString controlPath(SonosService service) {
    switch (service) {
    case SonosService::avTransport:
        return QStringLiteral("/MediaRenderer/AVTransport/Control");
    case SonosService::renderingControl:
        return QStringLiteral("/MediaRenderer/RenderingControl/Control");
    case SonosService::groupRenderingControl:
        return QStringLiteral("/MediaRenderer/GroupRenderingControl/Control");
    case SonosService::contentDirectory:
        return QStringLiteral("/MediaServer/ContentDirectory/Control");
    case SonosService::zoneGroupTopology:
        return QStringLiteral("/ZoneGroupTopology/Control");
    case SonosService::alarmClock:
        return QStringLiteral("/AlarmClock/Control");
    case SonosService::deviceProperties:
        break;
    }
    return QStringLiteral("/DeviceProperties/Control");
}

QString serviceType(SonosService service) {
    switch (service) {
    case SonosService::avTransport:
        return QStringLiteral("urn:schemas-upnp-org:service:AVTransport:1");
    case SonosService::renderingControl:
        return QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:1");
    case SonosService::groupRenderingControl:
        return QStringLiteral("urn:schemas-upnp-org:service:GroupRenderingControl:1");
    case SonosService::contentDirectory:
        return QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1");
    case SonosService::zoneGroupTopology:
        return QStringLiteral("urn:schemas-upnp-org:service:ZoneGroupTopology:1");
    case SonosService::alarmClock:
        return QStringLiteral("urn:schemas-upnp-org:service:AlarmClock:1");
    case SonosService::deviceProperties:
        break;
    }
    return QStringLiteral("urn:schemas-upnp-org:service:DeviceProperties:1");
}

} // namespace tessary
