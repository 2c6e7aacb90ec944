// Reads a GetPositionInfo reply body, the metadata document inside it included.
#include "SonosKit/PlaybackState.h"
#include "fuzz/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto info = tessary::trackInfoFromReply(QString::fromUtf8(tessary::fuzz::bytes(data, size)));
    // A track's length is never zero or less (whoever shows progress divides by it), nor its position below
    // zero.
    if ((info.duration && *info.duration <= tessary::Duration::zero()) ||
        (info.position && *info.position < tessary::Duration::zero())) {
        std::abort();
    }
    return 0;
}
