// Reads a GetPositionInfo reply body, the metadata document inside it included.
#include "SonosKit/PlaybackState.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessary::trackInfoFromReply(QString::fromUtf8(tessary::fuzz::bytes(data, size)));
    return 0;
}
