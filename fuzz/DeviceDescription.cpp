// Reads a device description as fetched from a LOCATION. A device always has a UDN and an address.
#include "SonosKit/Discovery.h"
#include "fuzz/FuzzInput.h"

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QUrl location(u"http://192.168.1.10:1400/xml/device_description.xml"_s);
    if (const auto device = tessary::Discovery::device(tessary::fuzz::bytes(data, size), location)) {
        tessary::fuzz::check(!device->udn.trimmed().isEmpty() && device->ip == location.host());
    }
    return 0;
}
