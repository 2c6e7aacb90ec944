// SonosService: the UPnP services of a speaker that the program talks to, each with the path of its control
// URL on the speaker's port 1400 and the service type that names it in a SOAP request. Plain values and pure
// functions, usable on any thread.
#pragma once

#include <QString>

namespace tessary {

enum class SonosService {
    avTransport,
    renderingControl,
    groupRenderingControl,
    contentDirectory,
    zoneGroupTopology,
    alarmClock,
    deviceProperties,
};

// Appended to the speaker's base URL, "http://<ip>:1400".
QString controlPath(SonosService service);
// The service's identifier in the envelope and in the SOAPAction header.
QString serviceType(SonosService service);
// The path speakers serve the service's event subscriptions at, when their description names none.
QString eventPath(SonosService service);

} // namespace tessary
