/*
 * Tests the tray's status icon and title text. statusIconFromRaw and rawValue map icons to exact
 * strings. statusIcon picks an icon from the transport state, connection facts and the previous
 * icon. statusTitle joins the enabled pieces (speaker name, source, title and artist, volume) and
 * bounds each piece and the whole title in grapheme clusters and in UTF-16 code units. The helpers
 * q, showing and repeated build the Settings and long strings the rows need.
 */
#include "core/StatusTitle.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

// Lookup is exact: a different case, a trailing space or an empty string gives no icon. Every
// icon's rawValue gives back the very string it was parsed from.
TEST(StatusIcon, RawValuesRoundTripExactly) {
    struct Row {
        const char16_t* raw;
        std::optional<StatusIcon> icon;
    };
    for (const auto& row : std::initializer_list<Row>{
             {u"signal-slash", StatusIcon::disconnected},
             {u"speaker", StatusIcon::noSelection},
             {u"play", StatusIcon::play},
             {u"pause", StatusIcon::pause},
             {u"exclamation", StatusIcon::warning},
             {u"Speaker", std::nullopt},
             {u"speaker ", std::nullopt},
             {u"", std::nullopt},
         }) {
        const QString raw = QString::fromUtf16(row.raw);
        EXPECT_EQ(statusIconFromRaw(raw), row.icon) << raw.toStdString();
        if (row.icon) {
            EXPECT_EQ(rawValue(*row.icon), raw);
        }
    }
}

// Order seen in the rows: a lost connection with speakers known warns. Without a target, the icon
// is noSelection if speakers are known and disconnected if not. After that the icon shows the
// action on offer: pause while playing, play when paused or stopped. Transitioning keeps a
// previous play or pause and otherwise shows play. An unknown state shows disconnected.
TEST(StatusIcon, FirstRuleThatAppliesDecides) {
    using enum TransportState;
    using enum StatusIcon;
    struct Row {
        const char* name;
        StatusIconInput input;
        StatusIcon icon;
    };
    // By the row names, each input reads: state, a target chosen, speakers known, connection lost,
    // previous icon.
    const std::vector<Row> rows = {
        {"connection lost with speakers", {playing, true, true, true, pause}, warning},
        {"connection lost without speakers is no warning",
         {playing, false, false, true, pause},
         disconnected},
        {"no target, speakers known", {playing, false, true, false, pause}, noSelection},
        {"no target, no speakers", {playing, false, false, false, pause}, disconnected},
        {"playing", {playing, true, true, false, play}, pause},
        {"paused", {paused, true, true, false, pause}, play},
        {"stopped", {stopped, true, true, false, pause}, play},
        {"transitioning after play stays play", {transitioning, true, true, false, play}, play},
        {"transitioning after pause stays pause", {transitioning, true, true, false, pause}, pause},
        {"transitioning after no selection shows play",
         {transitioning, true, true, false, noSelection},
         play},
        {"transitioning after a warning shows play", {transitioning, true, true, false, warning}, play},
        {"unknown state", {unknown, true, true, false, pause}, disconnected},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(statusIcon(row.input), row.icon) << row.name;
    }
}

// Builds a QString from UTF-16, so the non-ASCII separators and ellipsis in expected titles come
// through as written.
QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Sets exactly the five display flags, in this argument order; every other Settings field keeps
// its default.
Settings showing(bool speaker, bool source, bool title, bool artist, bool volume) {
    Settings settings;
    settings.showSpeakerName = speaker;
    settings.showSource = source;
    settings.showTitle = title;
    settings.showArtist = artist;
    settings.showVolume = volume;
    return settings;
}

const Settings kAll = showing(true, true, true, true, true);
const Settings kNone = showing(false, false, false, false, false);

// `count` copies of piece.
QString repeated(const QString& piece, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

// Budgets traced from the rows: a source, title or artist of up to 25 characters stays whole; a
// longer one becomes 24 and an ellipsis. The joined title may hold 50 characters. When it is
// longer, the artist is dropped first, then the title, and only then is the whole string cut to 49
// and an ellipsis. A transient message replaces everything, stays whole up to 100 characters, and
// beyond that is cut to 99 and an ellipsis.
TEST(StatusTitle, ComposesWithinTheBudget) {
    const NowPlaying song{q(u"Spotify"), q(u"Song"), q(u"Singer")};
    const QString thirty = q(u"A Title Of Exactly Thirty Char");
    ASSERT_EQ(thirty.size(), 30);
    const QString twentyFive = repeated(q(u"x"), 25);
    const QString twentySix = repeated(q(u"y"), 26);
    // Label 20 + source 25 + title 25 + artist 25 + volume: far over 50.
    const NowPlaying longSong{twentyFive, repeated(q(u"t"), 30), repeated(q(u"a"), 30)};
    const QString room = q(u"Living Room");
    const QString longRoom = repeated(q(u"R"), 60);

    struct Row {
        const char* name;
        StatusTitleInput input;
        QString title;
    };
    // Input fields in order: state, speaker label, volume, settings, a recent volume change, a
    // transient message, and now playing as source, title and artist. Pieces are joined with a
    // spaced middle dot, title and artist with a spaced en dash. The volume shows when showVolume
    // is on or it changed recently, never when absent.
    const std::vector<Row> rows = {
        {"a transient message replaces everything, even when unknown and long",
         {TransportState::unknown, room, 35, kAll, true, repeated(q(u"m"), 70), song},
         repeated(q(u"m"), 70)},
        {"a transient message of twice the budget is still whole",
         {TransportState::playing, room, 35, kAll, false, repeated(q(u"m"), 100), song},
         repeated(q(u"m"), 100)},
        {"a longer transient message is cut like the title",
         {TransportState::playing, room, 35, kAll, false, q(u"Couldn't reach ") + repeated(q(u"R"), 90),
          song},
         q(u"Couldn't reach ") + repeated(q(u"R"), 84) + q(u"\u2026")},
        {"an unknown state shows nothing", {TransportState::unknown, room, 35, kAll, true, {}, song}, q(u"")},
        {"everything off and no recent volume change",
         {TransportState::playing, room, 35, kNone, false, {}, song},
         q(u"")},
        {"everything on",
         {TransportState::playing, room, 35, kAll, false, {}, song},
         q(u"Living Room \u00B7 Spotify \u00B7 Song \u2013 Singer \u00B7 35%")},
        {"paused shows the same",
         {TransportState::paused, room, 0, kAll, false, {}, song},
         q(u"Living Room \u00B7 Spotify \u00B7 Song \u2013 Singer \u00B7 0%")},
        {"artist without title is the whole track part",
         {TransportState::playing, room, 35, showing(false, false, false, true, false), false, {}, song},
         q(u"Singer")},
        {"absent parts leave no separators",
         {TransportState::playing,
          std::nullopt,
          std::nullopt,
          kAll,
          false,
          {},
          {std::nullopt, q(u"Song"), {}}},
         q(u"Song")},
        {"a recent volume change is shown with showVolume off",
         {TransportState::playing, room, 40, kNone, true, {}, song},
         q(u"40%")},
        {"an absent volume is never shown",
         {TransportState::playing,
          room,
          std::nullopt,
          showing(false, false, false, false, true),
          true,
          {},
          song},
         q(u"")},
        {"a 30-character title is shortened to 24 and an ellipsis",
         {TransportState::playing,
          room,
          35,
          showing(false, false, true, false, false),
          false,
          {},
          {std::nullopt, thirty, std::nullopt}},
         q(u"A Title Of Exactly Thirt\u2026")},
        {"a piece of 25 characters stays whole",
         {TransportState::playing,
          room,
          35,
          showing(false, false, true, false, false),
          false,
          {},
          {std::nullopt, twentyFive, std::nullopt}},
         twentyFive},
        {"a piece of 26 characters is shortened",
         {TransportState::playing,
          room,
          35,
          showing(false, true, false, false, false),
          false,
          {},
          {twentySix, std::nullopt, std::nullopt}},
         repeated(q(u"y"), 24) + q(u"\u2026")},
        {"too long: the artist goes first",
         {TransportState::playing,
          q(u"Kitchen"),
          35,
          kAll,
          false,
          {},
          {q(u"Spotify"), q(u"A Rather Long Song Name"), q(u"Somebody Famous")}},
         q(u"Kitchen \u00B7 Spotify \u00B7 A Rather Long Song Name \u00B7 35%")},
        {"still too long: the title goes too",
         {TransportState::playing, repeated(q(u"K"), 15), 100, kAll, false, {}, longSong},
         repeated(q(u"K"), 15) + q(u" \u00B7 ") + twentyFive + q(u" \u00B7 100%")},
        {"the speaker name is never shortened, only the whole title cut",
         {TransportState::playing, longRoom, 35, kAll, false, {}, song},
         repeated(q(u"R"), 49) + q(u"\u2026")},
        {"exactly 50 characters are not cut",
         {TransportState::playing, repeated(q(u"R"), 50), std::nullopt, kAll, false, {}, NowPlaying::none()},
         repeated(q(u"R"), 50)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(statusTitle(row.input), row.title) << row.name;
    }
}

// graphemeCount counts extended grapheme clusters. A letter with any stack of marks, a
// zero-width-joined emoji, a pair of regional indicators, an emoji with a skin-tone modifier, a
// jamo syllable and CR LF each count as one.
TEST(StatusTitle, CountsUserPerceivedCharacters) {
    const QString accented = q(u"e\u0301"); // e + combining acute: one character
    const QString family = q(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one emoji of three people
    const QString flag = q(u"\U0001F1E9\U0001F1EA");                         // regional indicators D E
    const QString hangul = q(u"\u1100\u1161\u11A8");                         // one syllable of jamo

    struct Row {
        const char* name;
        QString text;
        qsizetype count;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"empty", q(u""), 0},
             {"combining marks", repeated(accented, 3), 3},
             {"a stack of marks on one letter", q(u"a\u0301\u0302\u0303"), 1},
             {"a joined emoji", family, 1},
             {"a flag", repeated(flag, 2), 2},
             {"a skin-tone emoji", q(u"\U0001F44D\U0001F3FD"), 1},
             {"conjoining jamo", hangul, 1},
             {"CR LF", q(u"\r\n"), 1},
         }) {
        EXPECT_EQ(graphemeCount(row.text), row.count) << row.name;
    }

    // 30 accented letters are 60 code units but only 30 characters: longer than 25, so shortened to 24 and
    // the ellipsis without splitting a letter from its mark.
    StatusTitleInput input{TransportState::playing,
                           std::nullopt,
                           std::nullopt,
                           showing(false, false, true, false, false),
                           false,
                           {},
                           {std::nullopt, repeated(accented, 30), std::nullopt}};
    EXPECT_EQ(statusTitle(input), repeated(accented, 24) + q(u"\u2026"));

    // A label of 60 joined emoji is cut after 49 of them.
    input.settings = showing(true, false, false, false, false);
    input.targetLabel = repeated(family, 60);
    EXPECT_EQ(statusTitle(input), repeated(family, 49) + q(u"\u2026"));

    // 25 flags fit a piece exactly; 49 accented letters and a flag make a title of exactly 50.
    input.settings = showing(false, true, false, false, false);
    input.nowPlaying = {repeated(flag, 25), std::nullopt, std::nullopt};
    EXPECT_EQ(statusTitle(input), repeated(flag, 25));
    input.settings = showing(true, false, false, false, false);
    input.targetLabel = repeated(accented, 49) + flag;
    EXPECT_EQ(statusTitle(input), repeated(accented, 49) + flag);
}

// One grapheme cluster can be any number of code units; what reaches the tray is bounded in both.
TEST(StatusTitle, BoundsCodeUnitsAsWellAsCharacters) {
    // One letter and a million marks is a single grapheme, so a character budget alone would let
    // the whole string through.
    const QString marks = repeated(q(u"\u0301"), 1'000'000);
    const QString tones = repeated(q(u"\U0001F3FD"), 1'000); // skin-tone modifiers extend the cluster
    const QString ellipsis = q(u"\u2026");
    struct Row {
        const char* name;
        std::optional<QString> label;
        std::optional<QString> title;
        QString expected;
        // No transient message unless the row sets one; only the last row does.
        std::optional<QString> transient = {};
    };
    // Traced: the base letter and the ellipsis take one unit each, so keeping
    // kStatusTitlePieceUnitBudget - 2 marks fills the piece's unit budget exactly. The emoji takes
    // two units, and the tones are cut to end on a whole modifier rather than split a pair. When
    // whole clusters come before an oversized one, only the whole ones are kept and the oversized
    // one goes.
    const std::vector<Row> rows = {
        {"a letter with a million marks as the title piece is cut inside its cluster", std::nullopt,
         q(u"a") + marks, q(u"a") + marks.left(kStatusTitlePieceUnitBudget - 2) + ellipsis},
        {"the same as the speaker name is cut to the title's bound", q(u"R") + marks, std::nullopt,
         q(u"R") + marks.left(kStatusTitleUnitBudget - 2) + ellipsis},
        {"a cut inside a cluster never splits a surrogate pair", std::nullopt, q(u"\U0001F600") + tones,
         q(u"\U0001F600") + tones.left(kStatusTitlePieceUnitBudget - 4) + ellipsis},
        {"whole clusters before a long one are kept, the long one dropped", std::nullopt,
         q(u"Song ") + q(u"a") + marks, q(u"Song ") + ellipsis},
        {"a transient message of a letter with a million marks is cut to its own bound", std::nullopt,
         std::nullopt, q(u"a") + marks.left(kStatusTitleTransientUnitBudget - 2) + ellipsis, q(u"a") + marks},
    };
    for (const Row& row : rows) {
        // The speaker name is shown only when the row has a label; the title piece is always
        // shown.
        const StatusTitleInput input{TransportState::playing,
                                     row.label,
                                     std::nullopt,
                                     showing(row.label.has_value(), false, true, false, false),
                                     false,
                                     row.transient,
                                     {std::nullopt, row.title, std::nullopt}};
        const QString title = statusTitle(input);
        EXPECT_EQ(title, row.expected) << row.name;
        // Every result stays within the transient unit budget for a message, or the title's unit
        // budget otherwise.
        EXPECT_LE(title.size(), row.transient ? kStatusTitleTransientUnitBudget : kStatusTitleUnitBudget)
            << row.name;
    }
}

} // namespace
} // namespace tessary
