/*
 * Tests the logging layer. formatLogMessage expands printf-style placeholders, each with an
 * optional brace list of flags such as public, private and bool, and shows private values as
 * <private> unless asked to reveal them. Log objects, one per area of the program, send each line
 * to Qt's logging under their own category and level. LogCapture collects what reaches Qt, and its
 * mode argument makes it reveal private values. Log::line builds the entry a call is expected to
 * produce, so the tests compare whole lines rather than loose text.
 */
#include "platform/Log.h"

#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// One format with its arguments and the text expected in each privacy mode; the two texts differ
// only where a value is private.
struct FormatCase {
    const char* format;
    std::vector<LogArg> args;
    const char* redacted;
    const char* revealed;
};

TEST(Log, FormatsPlaceholdersWithTheirPrivacy) {
    // A null C string, to check that a missing text prints as (null).
    const char* const noText = nullptr;
    // Defaults shown here: %s is private and %d public unless marked. A type mismatch prints <?>,
    // a placeholder with no argument prints <missing>, and %% prints one %. Text that is not a
    // whole placeholder, such as %x, a trailing % or an unclosed %{, stays as written and takes no
    // argument. For example, "%{bool}d" with 2 prints true, and "%d" with true prints 1.
    const FormatCase cases[] = {
        {"SSDP found %ld location(s)", {3}, "SSDP found 3 location(s)", "SSDP found 3 location(s)"},
        {"action failed: %{public}s",
         {u"Couldn't reach Kitchen"_s},
         "action failed: Couldn't reach Kitchen",
         "action failed: Couldn't reach Kitchen"},
        {"playing favorite %{private}s", {u"Jazz"_s}, "playing favorite <private>", "playing favorite Jazz"},
        {"texts are private unless marked: %s",
         {"Jazz"},
         "texts are private unless marked: <private>",
         "texts are private unless marked: Jazz"},
        {"numbers are public unless marked: %d %{private}d",
         {13, 42},
         "numbers are public unless marked: 13 <private>",
         "numbers are public unless marked: 13 42"},
        {"built %{public}ld target(s), active: %{bool,public}d",
         {4, true},
         "built 4 target(s), active: true",
         "built 4 target(s), active: true"},
        {"%{bool}d %{ public , bool }d %{bool}d %d %d",
         {0, 2, false, true, false},
         "false true false 1 0",
         "false true false 1 0"},
        {"%ld %lu %lld %zu %hd %i",
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(), -1LL,
          std::size_t{7}, short{-3}, 0u},
         "-9223372036854775808 18446744073709551615 -1 7 -3 0",
         "-9223372036854775808 18446744073709551615 -1 7 -3 0"},
        {"%{public}s|%{public}s|%{public}s|%{public}s|%{public}s",
         {QStringView(u"view"), "K\u00FCche", std::string("std"), QByteArray("bytes"), noText},
         "view|K\u00FCche|std|bytes|(null)",
         "view|K\u00FCche|std|bytes|(null)"},
        {"100%% done, %%d stays", {5}, "100% done, %d stays", "100% done, %d stays"},
        {"a missing argument: %d and %{public}s",
         {1},
         "a missing argument: 1 and <missing>",
         "a missing argument: 1 and <missing>"},
        {"mismatches: %d %{public}s %{public}s %{bool}d %{private}s",
         {u"text"_s, 7, true, "x", 9},
         "mismatches: <?> <?> <?> <?> <?>",
         "mismatches: <?> <?> <?> <?> <?>"},
        {"no placeholder takes no argument: 50% off %x %{public %d",
         {5},
         "no placeholder takes no argument: 50% off %x %{public 5",
         "no placeholder takes no argument: 50% off %x %{public 5"},
        {"a trailing %", {}, "a trailing %", "a trailing %"},
        {"surplus arguments are ignored: %d",
         {1, 2},
         "surplus arguments are ignored: 1",
         "surplus arguments are ignored: 1"},
    };
    // Each case is formatted twice, redacted and revealed; SCOPED_TRACE names the failing format
    // because all cases share one test.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatLogMessage(c.format, c.args, PrivacyMode::redact).toStdString(), c.redacted);
        EXPECT_EQ(formatLogMessage(c.format, c.args, PrivacyMode::reveal).toStdString(), c.revealed);
    }
}

TEST(Log, LinesReachQtLoggingWithTheirCategoryAndLevel) {
    const LogCapture capture;
    const Log& log = Log::discovery();
    // One call per level. As the expected lines show, notice reaches Qt as an info message
    // prefixed with [notice], and error as a critical message.
    log.debug("description fetch failed: %{public}s", "timed out");
    log.info(u"SSDP found %ld location(s)", 2);
    log.notice("discovery found %{public}ld device(s)", 3);
    log.error("sendto failed: %d", 101);

    const QByteArray category = "org.tessary.Tessary2.discovery";
    const std::vector<LogLine> expected = {
        {category, QtDebugMsg, u"description fetch failed: timed out"_s},
        {category, QtInfoMsg, u"SSDP found 2 location(s)"_s},
        {category, QtInfoMsg, u"[notice] discovery found 3 device(s)"_s},
        {category, QtCriticalMsg, u"sendto failed: 101"_s},
    };
    EXPECT_EQ(capture.lines(), expected);
    // line builds the same entry the capture recorded, which lets the other tests write
    // expectations with it.
    EXPECT_EQ(log.line(LogLevel::notice, u"discovery found 3 device(s)"_s), expected[2]);
    EXPECT_EQ(log.line(LogLevel::error, u"sendto failed: 101"_s), expected[3]);
}

TEST(Log, PrivateValuesShowOnlyWhenTheLoggingRulesSaySo) {
    // Redaction is the default, and it must be back in place after the captures below are gone.
    EXPECT_EQ(privateLogging(), PrivacyMode::redact);
    for (const PrivacyMode mode : {PrivacyMode::redact, PrivacyMode::reveal}) {
        // The capture sets the privacy mode for its lifetime; the check after the loop shows the
        // mode is put back when it goes.
        const LogCapture capture(mode);
        Log::favorites().info("playing favorite %{private}s", "Morning Jazz");
        const QString shown = mode == PrivacyMode::reveal ? u"Morning Jazz"_s : u"<private>"_s;
        EXPECT_THAT(capture.lines(), testing::ElementsAre(Log::favorites().line(
                                         LogLevel::info, u"playing favorite "_s + shown)));
    }
    EXPECT_EQ(privateLogging(), PrivacyMode::redact);
}

TEST(Log, ALevelTurnedOffByTheRulesWritesNothing) {
    const LogCapture capture;
    // Turns off debug for the model category only; info from the same category still passes.
    QLoggingCategory::setFilterRules(u"org.tessary.Tessary2.model.debug=false"_s);
    Log::model().debug("hidden");
    Log::model().info("shown %d", 2);
    EXPECT_THAT(capture.lines(), testing::ElementsAre(Log::model().line(LogLevel::info, u"shown 2"_s)));
}

TEST(Log, EachAreaHasItsCategory) {
    const std::pair<const Log*, const char*> areas[] = {
        {&Log::app(), "org.tessary.Tessary2.app"},
        {&Log::model(), "org.tessary.Tessary2.model"},
        {&Log::playback(), "org.tessary.Tessary2.playback"},
        {&Log::scroll(), "org.tessary.Tessary2.scroll"},
        {&Log::discovery(), "org.tessary.Tessary2.discovery"},
        {&Log::favorites(), "org.tessary.Tessary2.favorites"},
        {&Log::art(), "org.tessary.Tessary2.art"},
    };
    // Each area's Log has a fixed category name, the same name that filter rules like the one
    // above match.
    for (const auto& [log, name] : areas) {
        EXPECT_STREQ(log->category().categoryName(), name);
    }
}

} // namespace
} // namespace tessary
