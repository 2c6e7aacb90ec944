// What tessary-cli prints of a text from the network: the first byte chooses whether the rest is UTF-8 (as
// every reader hands it on) or raw UTF-16 (so that halves of surrogate pairs come too). The text form holds
// nothing a terminal acts on but tabs and line breaks, unit for unit; the JSON form reads back as the very
// text and holds nothing a terminal acts on but its own line breaks.
#include "fuzz/FuzzInput.h"
#include "tools/cli/TerminalText.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessary;
    fuzz::Input input(data, size);
    const bool utf16 = (input.choice() & 1) != 0;
    const QByteArray rest = input.rest();
    const QString text = utf16 ? QString(reinterpret_cast<const QChar*>(rest.constData()), rest.size() / 2)
                               : QString::fromUtf8(rest);

    const QString shown = cli::terminalSafe(text);
    fuzz::check(shown.size() == text.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        fuzz::check(c == u'\t' || c == u'\n' || !cli::actsOnTerminal(c.unicode()));
        fuzz::check(!c.isHighSurrogate() || (i + 1 < shown.size() && shown[i + 1].isLowSurrogate()));
        fuzz::check(!c.isLowSurrogate() || (i > 0 && shown[i - 1].isHighSurrogate()));
        fuzz::check(c == text[i] || c == QChar(0xFFFD));
    }

    if (!QStringView(text).isValidUtf16()) {
        return 0; // JSON has no exact form for half a pair
    }
    const QByteArray json = cli::terminalSafeJSON(QJsonDocument(QJsonObject{{u"t"_s, text}}).toJson());
    QJsonParseError error{};
    const QJsonDocument read = QJsonDocument::fromJson(json, &error);
    fuzz::check(error.error == QJsonParseError::NoError);
    fuzz::check(read.object().value(u"t"_s).toString() == text);
    for (const QChar c : QString::fromUtf8(json)) {
        fuzz::check(c == u'\n' || !cli::actsOnTerminal(c.unicode()));
    }
    return 0;
}
