/*
 * Looks up reply headers by a case-insensitive linear scan; the first field of that name wins.
 */
#include "SonosKit/HTTPTransport.h"

namespace tessary {

std::optional<QByteArray> headerValue(const HTTPReply& reply, QByteArrayView name) {
    for (const auto& field : reply.headerFields) {
        if (QByteArrayView(field.name).compare(name, Qt::CaseInsensitive) == 0) {
            return field.value;
        }
    }
    return std::nullopt;
}

} // namespace tessary
