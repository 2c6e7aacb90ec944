#include "tools/cli/TerminalText.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary::cli {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

} // namespace

bool actsOnTerminal(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB);
}

QString terminalSafe(QStringView text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Every character the rule names lies in the first plane: a pair passes whole.
            safe += c;
            safe += text[++i];
        } else if (c.isSurrogate() || (actsOnTerminal(c.unicode()) && c != u'\t' && c != u'\n')) {
            safe += QChar(kReplacement);
        } else {
            safe += c;
        }
    }
    return safe;
}

QByteArray terminalSafeJSON(const QByteArray& json) {
    // Every character the rule names is in the first plane, so UTF-16 code units are enough. The bytes
    // below 0x20 that Qt leaves unescaped are the document's own line breaks and indentation.
    const QString text = QString::fromUtf8(json);
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        // U+FEFF too: Qt's own JSON reader drops it from inside a string, the escape it reads.
        if ((c.unicode() >= 0x20 && actsOnTerminal(c.unicode())) || c == u'\uFEFF') {
            safe += u"\\u"_s + QString::number(c.unicode(), 16).rightJustified(4, u'0');
        } else {
            safe += c;
        }
    }
    return safe.toUtf8();
}

} // namespace tessary::cli
