// What tessary-cli prints of texts that come from the network (room names, titles, ids, states) without
// letting them act on the terminal: U+009B followed by "2J" in a room's name would clear the screen (U+009B
// is a terminal's CSI), U+0085 starts a new line on some terminals, and U+202E turns the rest of the line
// around, so that a name could pose as another or hide what follows it. Pure functions.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tessary::cli {

// True for a character that a terminal or the line's display acts on rather than shows: the C0 and C1
// controls and DEL, the bidirectional marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and the deprecated format controls after them (U+206A-U+206F), the line
// and paragraph separators, and the interlinear annotation controls (U+FFF9-U+FFFB). Other format
// characters stay: the joiners of emoji sequences and of many scripts, the tags of flag sequences and the
// soft hyphen are part of real names and move nothing.
bool actsOnTerminal(char32_t character);

// `text` with every such character, and every half of a surrogate pair without its other half, replaced by
// U+FFFD; tab and line feed stay, since the output itself is made of tab-separated lines.
QString terminalSafe(QStringView text);

// A JSON document as Qt writes it (UTF-8, control characters inside strings already escaped) with every
// other such character, and U+FEFF, written as a JSON escape (backslash, u, four hex digits): the same
// document to a JSON reader, and harmless on a terminal.
QByteArray terminalSafeJSON(const QByteArray& json);

} // namespace tessary::cli
