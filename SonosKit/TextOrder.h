// The order in which the protocol sorts names: exact and case-sensitive, by Unicode code point, with
// canonically equivalent texts equal. QString compares UTF-16 code units, which puts characters beyond the
// Basic Multilingual Plane (stored as surrogates, 0xD800-0xDFFF) before U+E000-U+FFFF; these functions do
// not. Pure functions, any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace tessary {

// Negative, zero or positive as `a` sorts before, with or after `b` by code point. Compares the texts as
// given: normalise first where equivalence matters.
int compareCodePoints(QStringView a, QStringView b);

// The key under which a text sorts: its composed (NFC) form. Compare keys with compareCodePoints.
QString sortKey(const QString& text);

} // namespace tessary
