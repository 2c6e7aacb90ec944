// The first-element text reader on any document, asked for one of the names the protocol code asks for (the
// first byte chooses), and for a name taken from the input itself.
#include "SonosKit/SOAPValue.h"
#include "fuzz/FuzzInput.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::array<QString, 8> tags = {
        u"errorCode"_s,     u"ZoneGroupState"_s, u"Result"_s,        u"TrackMetaData"_s,
        u"CurrentVolume"_s, u"Actions"_s,        u"streamContent"_s, u"title"_s,
    };
    tessary::fuzz::Input input(data, size);
    const uint8_t choice = input.choice();
    if (choice < tags.size()) {
        tessary::soapValue(QString::fromUtf8(input.rest()), tags[choice]);
    } else {
        const QString tag = input.field();
        tessary::soapValue(QString::fromUtf8(input.rest()), tag);
    }
    return 0;
}
