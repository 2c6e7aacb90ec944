/*
 * Checks that terminalSafe swaps each character a terminal could act on for U+FFFD and leaves
 * everything else alone. The replaced characters are C0 controls other than tab and line feed,
 * DEL, C1 controls, bidi controls, line and paragraph separators, interlinear annotation marks and
 * lone surrogate halves. The same kTexts table then drives a JSON round trip. terminalSafeJSON
 * must escape those characters in a serialized document, so that it parses back to the exact given
 * string and only the layout's own line breaks appear raw.
 */
#include "tools/cli/TerminalText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary::cli {
namespace {

// Builds a QString from a NUL-terminated UTF-16 literal, so rows can spell characters by code
// point; it stops at U+0000, which is why the carriage return, NUL and DEL row uses the
// length-taking overload with 7 units instead.
QString text(const char16_t* utf16) {
    return QString::fromUtf16(utf16);
}

// Each row pairs an input with the exact string terminalSafe must return, and name labels a
// failure. The neighbours row lists the code point just outside each replaced range (U+0020 after
// U+001F, U+00A0 after U+009F, U+202F after U+202E, U+FFFC after U+FFFB and so on) and expects it
// back unchanged, pinning every range bound.
const struct {
    const char* name;
    QString given;
    QString shown;
} kTexts[] = {
    {"plain text", u"Living Room"_s, u"Living Room"_s},
    {"the output's own tab and line break", u"a\tb\n"_s, u"a\tb\n"_s},
    {"escape sequences", u"Kitchen\x1b[2J\x1b]0;owned\x07"_s, text(u"Kitchen\uFFFD[2J\uFFFD]0;owned\uFFFD")},
    {"carriage return, NUL, DEL",
     QString::fromUtf16(u"a\rb\0c\x7f"
                        "d",
                        7),
     text(u"a\uFFFDb\uFFFDc\uFFFDd")},
    {"C1: CSI, NEL, OSC, and both ends", text(u"\u009b2J\u0085\u009d\u0080\u009f"),
     text(u"\uFFFD2J\uFFFD\uFFFD\uFFFD\uFFFD")},
    {"bidi overrides and embeddings", text(u"\u202Egnp.exe\u202A\u202B\u202C\u202D"),
     text(u"\uFFFDgnp.exe\uFFFD\uFFFD\uFFFD\uFFFD")},
    {"bidi isolates and marks", text(u"\u2066a\u2067b\u2068c\u2069\u200E\u200F\u061C"),
     text(u"\uFFFDa\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD\uFFFD")},
    {"deprecated format controls", text(u"\u206A\u206F"), text(u"\uFFFD\uFFFD")},
    {"line and paragraph separators", text(u"a\u2028b\u2029c"), text(u"a\uFFFDb\uFFFDc")},
    {"interlinear annotation", text(u"\uFFF9a\uFFFAb\uFFFB"), text(u"\uFFFDa\uFFFDb\uFFFD")},
    {"the neighbours of each range stay",
     text(u"\u0020\u007E\u00A0\u061B\u061D\u200D\u2027\u202F\u2065\u2070\uFFF8\uFFFC"),
     text(u"\u0020\u007E\u00A0\u061B\u061D\u200D\u2027\u202F\u2065\u2070\uFFF8\uFFFC")},
    {"names in other scripts", text(u"K\u00FCche \u05E1\u05DC\u05D5\u05DF \u0635\u0627\u0644\u0629"),
     text(u"K\u00FCche \u05E1\u05DC\u05D5\u05DF \u0635\u0627\u0644\u0629")},
    {"emoji joined, a flag of tags, a soft hyphen",
     text(
         u"\U0001F469\u200D\U0001F4BB \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F "
         u"Wohn\u00ADzimmer"),
     text(
         u"\U0001F469\u200D\U0001F4BB \U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F "
         u"Wohn\u00ADzimmer")},
    {"halves of surrogate pairs alone",
     QString(QChar(0xD83D)) + u'a' + QChar(0xDC69) + QChar(0xDC69) + QChar(0xD83D),
     text(u"\uFFFDa\uFFFD\uFFFD\uFFFD")},
    {"the replacement character itself", text(u"\uFFFD"), text(u"\uFFFD")},
    {"a byte order mark inside a name", text(u"a\uFEFFb"), text(u"a\uFEFFb")},
};

TEST(TerminalText, ReplacesWhatATerminalWouldActOn) {
    for (const auto& row : kTexts) {
        // Streaming the row name after the check makes a failure say which case broke, since all
        // rows share one test.
        EXPECT_EQ(terminalSafe(row.given), row.shown) << row.name;
    }
}

// The escaped document reads back as the very text, and nothing in it acts on a terminal but its own line
// breaks.
TEST(TerminalText, JSONKeepsEveryTextExactWithEscapes) {
    for (const auto& row : kTexts) {
        // U+DC69 occurs only in the lone-surrogate row, so this test skips exactly that row. The
        // JSON is written and read as UTF-8, and the exact-text check below would fail for it.
        if (row.given.contains(QChar(0xDC69))) {
            continue; // lone halves have no exact UTF-8 form; no reader of ours makes them
        }
        // toJson defaults to the indented form, so the written bytes hold line feeds of their own;
        // that is why the per-character check below lets U+000A through.
        const QByteArray written = QJsonDocument(QJsonObject{{u"name"_s, row.given}}).toJson();
        const QByteArray safe = terminalSafeJSON(written);
        QJsonParseError error{};
        const QJsonDocument read = QJsonDocument::fromJson(safe, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << row.name << ": " << safe.toStdString();
        EXPECT_EQ(read.object().value(u"name"_s).toString(), row.given) << row.name;
        // Decoding the escaped bytes and testing every UTF-16 unit shows that no acting character
        // survives in raw form; only escapes spell them.
        for (const QChar c : QString::fromUtf8(safe)) {
            EXPECT_TRUE(c == u'\n' || !actsOnTerminal(c.unicode()))
                << row.name << ": U+" << std::hex << unsigned(c.unicode());
        }
        // Text that terminalSafe leaves unchanged should need no escaping, so the bytes must equal
        // the writer's output. The byte-order-mark row is left out because terminalSafeJSON is not
        // held to leaving U+FEFF raw, even though terminalSafe keeps it.
        if (row.given == row.shown && !row.given.contains(u'\uFEFF')) {
            EXPECT_EQ(safe, written) << row.name << ": nothing to escape";
        }
    }
    // The compact form pins the exact spelling: a C1 control, a bidi override and DEL each become
    // a lowercase backslash-u escape, while braces, quotes and the key stay as written.
    EXPECT_EQ(
        terminalSafeJSON(
            QJsonDocument(QJsonObject{{u"n"_s, text(u"\u009b\u202e\u007f")}}).toJson(QJsonDocument::Compact)),
        QByteArray(R"({"n":"\u009b\u202e\u007f"})"));
}

} // namespace
} // namespace tessary::cli
