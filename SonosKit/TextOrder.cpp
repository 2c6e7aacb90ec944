#include "SonosKit/TextOrder.h"

#include <algorithm>

namespace tessary {

namespace {
// Moves the surrogates above U+E000-U+FFFF, so that code units compare as the code points they encode.
char16_t inCodePointOrder(char16_t unit) {
    if (unit >= 0xE000) {
        return static_cast<char16_t>(unit - 0x800);
    }
    if (unit >= 0xD800) {
        return static_cast<char16_t>(unit + 0x2000);
    }
    return unit;
}
} // namespace

int compareCodePoints(QStringView a, QStringView b) {
    const auto common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return inCodePointOrder(x) < inCodePointOrder(y) ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QString sortKey(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace tessary
