// GoogleTest printers for the Qt values tests compare, so that a failed expectation shows text rather than
// object bytes. Include in any test that compares QString, QByteArray or QUrl values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QUrl& url, std::ostream* out) {
    *out << '<' << url.toString().toStdString() << '>';
}
