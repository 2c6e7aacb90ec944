#include "SonosKit/SonosError.h"

namespace tessary {

QString SonosError::description() const {
    switch (kind) {
    case Kind::upnp:
        return QStringLiteral("upnp(code: %1)").arg(code);
    case Kind::http:
        return QStringLiteral("http(status: %1)").arg(code);
    case Kind::malformed:
        return QStringLiteral("malformed(\"%1\")").arg(text);
    case Kind::unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

} // namespace tessary
