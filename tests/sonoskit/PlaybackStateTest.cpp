/*
 * Checks the parsing side of playback state: the exact raw names of transport states and play
 * modes, how absent fields differ from empty ones, and how media and track info are read from a
 * SOAP reply and its once-escaped DIDL-Lite metadata. The reply tests build their input with
 * metadata() and reply(), run the parser and compare whole structures. The PrintTo overloads let a
 * failing row show every field. ClockTextsAsDurations fixes which H:MM:SS texts become durations
 * and which are rejected.
 */
#include "SonosKit/PlaybackState.h"

#include "tests/support/SOAPReply.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// Quotes a present text so that an empty string prints as "" while an absent one prints as absent.
// AbsentFieldsDifferFromEmptyTexts needs that difference to show in failure output.
static std::string text(const std::optional<QString>& value) {
    return value ? '"' + value->toStdString() + '"' : "absent";
}
// Found by argument-dependent lookup, so outside the unnamed namespace.
void PrintTo(const MediaInfo& info, std::ostream* out) {
    *out << "{uri " << text(info.uri) << ", title " << text(info.title) << '}';
}
// Prints a duration in whole milliseconds; duration_cast truncates, so 1.5 s prints as "1500 ms".
static std::string text(const std::optional<Duration>& value) {
    return value
               ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*value).count()) + " ms"
               : "absent";
}
// Prints each field this overload knows, in a fixed order, so a mismatched row names the field
// that differs. A field left out here is silently missing from failure messages.
void PrintTo(const TrackInfo& info, std::ostream* out) {
    *out << "{uri " << text(info.uri) << ", title " << text(info.title) << ", artist " << text(info.artist)
         << ", streamContent " << text(info.streamContent) << ", album " << text(info.album) << ", duration "
         << text(info.duration) << ", position " << text(info.position) << ", artURI " << text(info.artURI)
         << '}';
}

namespace {

// Raw names must match exactly, with no case folding, trimming or prefix match. "PAUSED" is not a
// short form of "PAUSED_PLAYBACK", and the lowercase and padded forms fail.
TEST(PlaybackState, RawValuesMatchExactlyAndRoundTrip) {
    struct Row {
        const char16_t* raw;
        std::optional<TransportState> state;
    };
    for (const auto& row : std::initializer_list<Row>{
             {u"PLAYING", TransportState::playing},
             {u"PAUSED_PLAYBACK", TransportState::paused},
             {u"STOPPED", TransportState::stopped},
             {u"TRANSITIONING", TransportState::transitioning},
             {u"UNKNOWN", TransportState::unknown},
             {u"PAUSED", std::nullopt},
             {u"playing", std::nullopt},
             {u" PLAYING", std::nullopt},
             {u"", std::nullopt},
         }) {
        // fromUtf16 with no length reads up to the terminating zero, so the empty row gives an
        // empty QString.
        const QString raw = QString::fromUtf16(row.raw);
        EXPECT_EQ(transportStateFromRaw(raw), row.state) << raw.toStdString();
        // Rows that parse also check the reverse direction, so rawValue must give back the exact
        // text the parser accepts.
        if (row.state) {
            EXPECT_EQ(rawValue(*row.state), raw);
        }
    }

    // Every mode in kAllPlayModes must survive rawValue followed by playModeFromRaw.
    for (PlayMode mode : kAllPlayModes) {
        EXPECT_EQ(playModeFromRaw(rawValue(mode)), mode) << rawValue(mode).toStdString();
    }
    // These spot checks tie the round trip to literal texts, so a pair of functions that agree on
    // wrong names still fails. Lowercase is rejected here as well.
    EXPECT_EQ(playModeFromRaw(u"SHUFFLE_REPEAT_ONE"), PlayMode::shuffleRepeatOne);
    EXPECT_EQ(playModeFromRaw(u"REPEAT_ALL"), PlayMode::repeatAll);
    EXPECT_EQ(playModeFromRaw(u"repeat_all"), std::nullopt);
}

// nullopt and a present empty QString compare unequal in both structs, so each parser must choose
// between them; the reply tests below depend on that choice.
TEST(PlaybackState, AbsentFieldsDifferFromEmptyTexts) {
    EXPECT_EQ(MediaInfo{}, MediaInfo{});
    EXPECT_NE(MediaInfo{}, (MediaInfo{QString(), std::nullopt}));
    EXPECT_NE((TrackInfo{std::nullopt, u"a"_s, std::nullopt, std::nullopt}), TrackInfo{});
}

// Metadata as it sits inside its reply element: a DIDL-Lite document escaped once.
QString metadata(const QString& itemChildren) {
    // Wraps the item children in a DIDL-Lite root that declares the dc, upnp and r prefixes, then
    // escapes the whole text once. toHtmlEscaped turns "<" into "&lt;" and "&" into "&amp;". An
    // "&amp;" already inside itemChildren becomes "&amp;amp;", and only a second round of
    // unescaping gives "&" back.
    return (uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" )"
            uR"(xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"
            uR"(<item id="-1" parentID="-1" restricted="true">)"_s +
            itemChildren + u"</item></DIDL-Lite>"_s)
        .toHtmlEscaped();
}

// Puts the given value elements into a full SOAP response through the shared helper, then decodes
// it from UTF-8 for the parsers.
QString reply(const QString& values) {
    return QString::fromUtf8(test::soapResponse(u"Get"_s, values));
}

TEST(PlaybackState, MediaInfoFromAReply) {
    struct Row {
        const char* name;
        QString values;
        MediaInfo expected;
    };
    // The URI is trimmed and its entities are resolved once, so "&amp;" in the reply gives "&". An
    // empty URI is absent. The title is the trimmed dc:title from CurrentURIMetaData only. It
    // stays absent when it is blank or when the metadata is empty or a plain word. It also stays
    // absent when only a dc:subtitle is present, or when the title sits in NextURIMetaData or
    // outside any metadata.
    const std::vector<Row> rows = {
        {"radio: the station name from the metadata, entities of the URI resolved",
         u"<CurrentURI>x-sonosapi-stream:s6712?sid=254&amp;flags=32</CurrentURI><CurrentURIMetaData>"_s +
             metadata(u"<dc:title>\n  Radio 1 \t</dc:title><upnp:class>object.item</upnp:class>"_s) +
             u"</CurrentURIMetaData>"_s,
         {u"x-sonosapi-stream:s6712?sid=254&flags=32"_s, u"Radio 1"_s}},
        {"queue: empty metadata",
         u"<NrTracks>3</NrTracks><CurrentURI> x-rincon-queue:RINCON_000E58A0123401400#0\n</CurrentURI>"
         u"<CurrentURIMetaData></CurrentURIMetaData>"_s,
         {u"x-rincon-queue:RINCON_000E58A0123401400#0"_s, std::nullopt}},
        {"TV: placeholder metadata is no document",
         u"<CurrentURI>x-sonos-htastream:RINCON_X:spdif</CurrentURI><CurrentURIMetaData>NOT_IMPLEMENTED"
         u"</CurrentURIMetaData>"_s,
         {u"x-sonos-htastream:RINCON_X:spdif"_s, std::nullopt}},
        {"an empty URI is absent, not empty", u"<CurrentURI></CurrentURI>"_s, {}},
        {"a blank title is absent",
         u"<CurrentURI>x</CurrentURI><CurrentURIMetaData>"_s + metadata(u"<dc:title> \n </dc:title>"_s) +
             u"</CurrentURIMetaData>"_s,
         {u"x"_s, std::nullopt}},
        {"the title is the metadata's, not the next element's",
         u"<CurrentURIMetaData>"_s + metadata(u"<dc:subtitle>Sub</dc:subtitle>"_s) +
             u"</CurrentURIMetaData><NextURIMetaData>"_s + metadata(u"<dc:title>Next</dc:title>"_s) +
             u"</NextURIMetaData>"_s,
         {}},
        {"a title outside the metadata does not count",
         u"<CurrentURI>x</CurrentURI><title>Stray</title>"_s,
         {u"x"_s, std::nullopt}},
    };
    // The row name goes into the failure message because MediaInfo's printer shows values, not
    // which case failed.
    for (const auto& row : rows) {
        EXPECT_EQ(mediaInfoFromReply(reply(row.values)), row.expected) << row.name;
    }
}

TEST(PlaybackState, TrackInfoFromAReply) {
    struct Row {
        const char* name;
        QString values;
        TrackInfo expected;
    };
    // Positional rows fill uri, title, artist and streamContent in that order; the later rows use
    // designated initializers. Every text is trimmed and a blank one is absent. A stream-content
    // placeholder is kept as given. Metadata that breaks after its title still yields the title,
    // but a reply cut off before its first close yields nothing. Times: "0:03:25" is 3*60+25 = 205
    // s and "0:01:02" is 62 s. A "0:00:00" duration is absent, while the same position is zero.
    const std::vector<Row> rows = {
        {"prefixed title, creator and streamContent, each trimmed",
         u"<Track>1</Track><TrackURI>x-sonosapi-stream:s6712?sid=254&amp;flags=32</TrackURI><TrackMetaData>"_s +
             metadata(u"<dc:title> Says </dc:title><dc:creator>\nNils Frahm\n</dc:creator>"
                      u"<r:streamContent>\tNils Frahm - Says \t</r:streamContent>"_s) +
             u"</TrackMetaData>"_s,
         {u"x-sonosapi-stream:s6712?sid=254&flags=32"_s, u"Says"_s, u"Nils Frahm"_s, u"Nils Frahm - Says"_s}},
        {"radio starting: only the stream content, a placeholder",
         u"<TrackURI></TrackURI><TrackMetaData>"_s +
             metadata(u"<r:streamContent>ZPSTR_CONNECTING</r:streamContent>"_s) + u"</TrackMetaData>"_s,
         {std::nullopt, std::nullopt, std::nullopt, u"ZPSTR_CONNECTING"_s}},
        {"a plain word instead of a document",
         u"<TrackURI>x-rincon-stream:RINCON_X</TrackURI><TrackMetaData>NOT_IMPLEMENTED</TrackMetaData>"_s,
         {u"x-rincon-stream:RINCON_X"_s, std::nullopt, std::nullopt, std::nullopt}},
        {"no metadata element",
         u"<TrackURI>x</TrackURI><dc:creator>Stray</dc:creator>"_s,
         {u"x"_s, std::nullopt, std::nullopt, std::nullopt}},
        {"metadata broken after the title keeps the title",
         u"<TrackMetaData>&lt;DIDL-Lite&gt;&lt;item&gt;&lt;dc:title&gt;Says&lt;/"
         u"dc:title&gt;&lt;dc:creator&gt;"
         u"Nils</TrackMetaData>"_s,
         {std::nullopt, u"Says"_s, std::nullopt, std::nullopt}},
        {"not a reply at all", u"<TrackURI>x"_s, {}},
        {"a queued track: album, art path with its query, duration and position",
         u"<TrackDuration>0:03:25</TrackDuration><TrackMetaData>"_s +
             metadata(
                 u"<dc:title>So What</dc:title><upnp:album> Kind of Blue </upnp:album>"
                 u"<upnp:albumArtURI>/getaa?s=1&amp;u=x-sonos-spotify%3atrack%3a1</upnp:albumArtURI>"_s) +
             u"</TrackMetaData><RelTime>0:01:02</RelTime>"_s,
         {.title = u"So What"_s,
          .album = u"Kind of Blue"_s,
          .duration = std::chrono::seconds(205),
          .position = std::chrono::seconds(62),
          .artURI = u"/getaa?s=1&u=x-sonos-spotify%3atrack%3a1"_s}},
        {"a stream: no length, but its position from the start of listening",
         u"<TrackDuration>0:00:00</TrackDuration><RelTime>0:00:00</RelTime><TrackMetaData>"_s +
             metadata(u"<upnp:albumArtURI>http://cdn.example/logo.png</upnp:albumArtURI>"_s) +
             u"</TrackMetaData>"_s,
         {.position = Duration::zero(), .artURI = u"http://cdn.example/logo.png"_s}},
        {"TV: neither length nor position",
         u"<TrackDuration>NOT_IMPLEMENTED</TrackDuration><RelTime>NOT_IMPLEMENTED</RelTime>"
         u"<TrackMetaData></TrackMetaData>"_s,
         {}},
        {"art, album and times blank",
         u"<TrackDuration> </TrackDuration><RelTime></RelTime><TrackMetaData>"_s +
             metadata(u"<upnp:album> </upnp:album><upnp:albumArtURI>\n</upnp:albumArtURI>"_s) +
             u"</TrackMetaData>"_s,
         {}},
    };
    // Each row's name is attached to the failure output, since PrintTo shows only field values.
    for (const auto& row : rows) {
        EXPECT_EQ(trackInfoFromReply(reply(row.values)), row.expected) << row.name;
    }
}

TEST(PlaybackState, ClockTextsAsDurations) {
    using std::chrono::hours;
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    using std::chrono::seconds;
    struct Row {
        const char16_t* text;
        std::optional<Duration> expected;
    };
    // Hours from 0 up to 999999 are accepted; 1000000 is not. Minutes and seconds take one or two
    // digits and must be below 60. An optional fraction needs at least one digit and keeps
    // milliseconds by truncation, so ".2509" gives 1250 ms in total; ten fraction digits are
    // rejected. Example: "123:59:59" is 123*3600+59*60+59 s. Also rejected: two fields, signs,
    // leading space, non-digit or fractional hours, and three-digit minutes.
    for (const auto& row : std::initializer_list<Row>{
             {u"0:03:25", seconds(205)},
             {u"1:00:00", hours(1)},
             {u"00:3:5", minutes(3) + seconds(5)},
             {u"123:59:59", hours(123) + minutes(59) + seconds(59)},
             {u"0:00:01.5", milliseconds(1500)},
             {u"0:00:01.250", milliseconds(1250)},
             {u"0:00:01.2509", milliseconds(1250)},
             {u"0:00:00", Duration::zero()},
             {u"999999:00:00", hours(999999)},
             {u"1000000:00:00", std::nullopt},
             {u"NOT_IMPLEMENTED", std::nullopt},
             {u"", std::nullopt},
             {u"3:25", std::nullopt},
             {u"0:60:00", std::nullopt},
             {u"0:00:60", std::nullopt},
             {u"0:000:00", std::nullopt},
             {u"-1:00:00", std::nullopt},
             {u"+1:00:00", std::nullopt},
             {u" 0:00:01", std::nullopt},
             {u"0:00:01.", std::nullopt},
             {u"0:00:01.x", std::nullopt},
             {u"0:00:01.1234567890", std::nullopt},
             {u"0:00:\u0661\u0662", std::nullopt}, // Arabic-Indic digits are digits, but not ours
             {u"0.5:00:00", std::nullopt},
         }) {
        // The text is converted for the message so the failing input is visible.
        EXPECT_EQ(clockDuration(row.text), row.expected) << QString::fromUtf16(row.text).toStdString();
    }
}

} // namespace
} // namespace tessary
