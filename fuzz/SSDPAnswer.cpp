// Reads an SSDP answer datagram as the search loop does: the LOCATION header, which must be a valid URL.
#include "SonosKit/Discovery.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString answer = QString::fromUtf8(tessary::fuzz::bytes(data, size));
    if (const auto location = tessary::Discovery::locationHeader(answer)) {
        tessary::fuzz::check(location->isValid());
    }
    return 0;
}
