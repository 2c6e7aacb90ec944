/*
 * Renders a SonosError as its log text, one form per kind, with its code or text filled in.
 */
#include "SonosKit/SonosError.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary {

QString SonosError::description() const {
    switch (kind) {
    case Kind::upnp:
        return u"upnp(code: %1)"_s.arg(code);
    case Kind::http:
        return u"http(status: %1)"_s.arg(code);
    case Kind::malformed:
        return u"malformed(\"%1\")"_s.arg(text);
    case Kind::unreachable:
        break;
    }
    // Reached by unreachable and by any value outside the enumeration, as the switch has no
    // default.
    return u"unreachable"_s;
}

} // namespace tessary
