// Reads the favorites of a DIDL-Lite document (the unescaped Result of a Browse), kinds and services
// included.
#include "SonosKit/Favorites.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_cast<void>(tessary::DIDL::favorites(QString::fromUtf8(tessary::fuzz::bytes(data, size))));
    return 0;
}
