/*
 * Table tests of the now-playing rules. cleanDisplayText trims text and drops blanks, placeholder
 * codes, RINCON ids and URI-like strings. nowPlaying combines optional media and track info into a
 * source, title, artist, album, duration, position and art URI. needsTrackInfo decides from
 * Settings and the media URI whether track info has to be read at all.
 */
#include "core/NowPlaying.h"

#include "core/Settings.h"
#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

using Text = std::optional<QString>;

// Wraps a UTF-16 literal as a present optional text.
Text t(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(CleanDisplayText, TrimsAndDropsPlaceholdersCodesAndURLs) {
    struct Row {
        Text raw;
        Text clean;
    };
    for (const auto& row : std::initializer_list<Row>{
             {std::nullopt, std::nullopt},
             {t(u""), std::nullopt},
             {t(u" \t\n "), std::nullopt},
             {t(u"  Radio Paradise \n"), t(u"Radio Paradise")},
             {t(u"NOT_IMPLEMENTED"), std::nullopt},
             {t(u" NOT_IMPLEMENTED "), std::nullopt},
             {t(u"NOT_IMPLEMENTED yet"), t(u"NOT_IMPLEMENTED yet")},
             {t(u"ZPSTR_CONNECTING"), std::nullopt},
             {t(u"RINCON_000E58A0123401400"), std::nullopt},
             {t(u"x-sonosapi-stream:s6712"), std::nullopt},
             {t(u"http://example.invalid/a.mp3"), std::nullopt},
             {t(u"https://example.invalid/a.mp3"), std::nullopt},
             {t(u"aac://example.invalid/a"), std::nullopt},
             {t(u"hls-radio://example.invalid/a"), std::nullopt},
             {t(u"  http://after-blanks.invalid"), std::nullopt},
             {t(u"X-Ray Spex"), t(u"X-Ray Spex")},
             {t(u"zpstr_lowercase"), t(u"zpstr_lowercase")},
             {t(u"HTTP://shouting.invalid"), t(u"HTTP://shouting.invalid")},
             {t(u"Ex-Girlfriend"), t(u"Ex-Girlfriend")},
         }) {
        // An absent input prints as "(absent)" so a failure still names its row.
        EXPECT_EQ(cleanDisplayText(row.raw), row.clean) << (row.raw ? row.raw->toStdString() : "(absent)");
    }
}

// One nowPlaying case: optional media and track info in, the expected result out; only source,
// title and artist are compared from it.
struct NowPlayingRow {
    const char* name;
    std::optional<MediaInfo> media;
    std::optional<TrackInfo> track;
    NowPlaying expected;
};

// Builds MediaInfo from a URI and an optional title, in that order.
MediaInfo media(Text uri, Text title = std::nullopt) {
    return {std::move(uri), std::move(title)};
}
// Builds TrackInfo from URI, title, artist and stream content, in that order.
TrackInfo track(Text uri, Text title, Text artist = std::nullopt, Text streamContent = std::nullopt) {
    return {std::move(uri), std::move(title), std::move(artist), std::move(streamContent)};
}

// Source rules shown by the rows: the TV stream URI gives "TV" and x-rincon-stream gives
// "Line-In". A virtual line-in takes the service word after its first comma, matched exactly.
// Radio schemes take the cleaned media title. Otherwise a sid parameter of 12 gives "Spotify",
// with the media's id winning over the track's.
TEST(NowPlaying, DerivesSourceTitleAndArtist) {
    // A queue URI carries no sid, so in queue rows the source comes from the track's URI.
    const Text queue = t(u"x-rincon-queue:RINCON_000E58A0123401400#0");
    // An expected value of {} leaves source, title and artist all absent. In the overflow row,
    // 99999999999999999999 exceeds 2^64 − 1 (about 1.8 × 10^19), so the media's id is unreadable
    // and the track's 12 is used. "0012" still reads as 12. Arabic-Indic digits are no id at all.
    // Title, artist and stream content that match the source ignoring case and surrounding blanks
    // are dropped.
    const std::vector<NowPlayingRow> rows = {
        {"nothing known", std::nullopt, std::nullopt, NowPlaying::none()},
        {"TV whatever the track says",
         media(t(u"x-sonos-htastream:RINCON_000E58A0123401400:spdif")),
         track(t(u"x-sonos-htastream:x"), t(u"NOT_IMPLEMENTED"), t(u"NOT_IMPLEMENTED")),
         {t(u"TV"), std::nullopt, std::nullopt}},
        {"line-in",
         media(t(u"x-rincon-stream:RINCON_000E58A0123401400")),
         std::nullopt,
         {t(u"Line-In"), {}, {}}},
        {"AirPlay through the virtual line-in",
         media(t(u"x-sonos-vli:RINCON_000E58A0123401400:1,airplay:8d3b")),
         track(std::nullopt, t(u"Song"), t(u"Singer")),
         {t(u"AirPlay"), t(u"Song"), t(u"Singer")}},
        {"Spotify Connect through the virtual line-in, nothing after the word",
         media(t(u"x-sonos-vli:RINCON_1,spotify")),
         std::nullopt,
         {t(u"Spotify"), {}, {}}},
        {"the service word is matched exactly", media(t(u"x-sonos-vli:RINCON_1,AirPlay:8d3b")), {}, {}},
        {"a virtual line-in without a comma has no source", media(t(u"x-sonos-vli:airplay:8d3b")), {}, {}},
        {"only the first comma counts", media(t(u"x-sonos-vli:RINCON_1,foo,airplay:2")), {}, {}},
        {"radio: the station is the source and the stream content the title",
         media(t(u"x-sonosapi-stream:s6712?sid=254&flags=32"), t(u"  Radio Paradise ")),
         track(t(u"x-sonosapi-stream:s6712"), t(u"x-sonosapi-stream:s6712"), std::nullopt,
               t(u"Miles Davis - So What")),
         {t(u"Radio Paradise"), t(u"Miles Davis - So What"), std::nullopt}},
        {"mp3 radio",
         media(t(u"x-rincon-mp3radio://a.invalid/s"), t(u"FIP")),
         std::nullopt,
         {t(u"FIP"), {}, {}}},
        {"aac radio", media(t(u"aac://a.invalid/s"), t(u"FIP")), std::nullopt, {t(u"FIP"), {}, {}}},
        {"hls radio", media(t(u"hls-radio://a.invalid/s"), t(u"FIP")), std::nullopt, {t(u"FIP"), {}, {}}},
        {"a radio station named by its URL has no source",
         media(t(u"x-rincon-mp3radio://a.invalid/s"), t(u"http://a.invalid/s")),
         std::nullopt,
         {}},
        {"a radio still connecting has no source",
         media(t(u"x-sonosapi-stream:s1"), t(u"ZPSTR_CONNECTING")),
         std::nullopt,
         {}},
        {"radio without a media title", media(t(u"x-sonosapi-stream:s1")), std::nullopt, {}},
        {"a queue has no service id; the track says Spotify",
         media(queue),
         track(t(u"x-sonos-spotify:spotify%3atrack%3a1?sid=12&flags=8224&sn=1"), t(u"Song"), t(u"Singer")),
         {t(u"Spotify"), t(u"Song"), t(u"Singer")}},
        {"only service 12 is known",
         media(queue),
         track(t(u"x-sonos-http:librarytrack%3a1.mp4?sid=204&flags=8224"), t(u"Song")),
         {std::nullopt, t(u"Song"), std::nullopt}},
        {"sid after a semicolon counts",
         media(t(u"x-sonos-http:a;sid=12")),
         std::nullopt,
         {t(u"Spotify"), {}, {}}},
        {"sid not after ? & or ; does not count",
         media(t(u"x-sonos-http:a?xsid=12")),
         track(t(u"x-sonos-http:b/sid=12"), std::nullopt),
         {}},
        {"the media's service id wins over the track's",
         media(t(u"x-sonos-http:a?sid=204")),
         track(t(u"x-sonos-http:b?sid=12"), std::nullopt),
         {}},
        {"a service id too large for 64 bits falls back to the track's",
         media(t(u"x-sonos-http:a?sid=99999999999999999999")),
         track(t(u"x-sonos-http:b?sid=12"), std::nullopt),
         {t(u"Spotify"), {}, {}}},
        {"leading zeros still read as 12",
         media(t(u"x-sonos-http:a?sid=0012")),
         std::nullopt,
         {t(u"Spotify"), {}, {}}},
        {"non-ASCII digits are no service id: the track's counts",
         media(t(u"x-sonos-http:a?sid=\u0661\u0662")),
         track(t(u"x-sonos-http:b?sid=12"), std::nullopt),
         {t(u"Spotify"), {}, {}}},
        {"stream content equal to the source but for case is ignored for the track title",
         media(t(u"x-sonosapi-stream:s1"), t(u"FIP")),
         track(std::nullopt, t(u"Song"), std::nullopt, t(u"fip")),
         {t(u"FIP"), t(u"Song"), std::nullopt}},
        {"a title and artist that only repeat the source are dropped",
         media(t(u"x-sonosapi-stream:s1"), t(u"FIP")),
         track(std::nullopt, t(u"Fip"), t(u" FIP "), std::nullopt),
         {t(u"FIP"), std::nullopt, std::nullopt}},
        {"without a source the stream content is the title",
         std::nullopt,
         track(std::nullopt, t(u"Ignored"), t(u"Singer"), t(u"Live now")),
         {std::nullopt, t(u"Live now"), t(u"Singer")}},
        {"blank or coded title and artist are absent",
         media(queue),
         track(t(u"x-file-cifs://nas/a.flac"), t(u"   "), t(u"x-unknown"), t(u"http://a.invalid")),
         {}},
    };
    for (const auto& row : rows) {
        // Comparing field by field makes a failure name the field that differs; the remaining
        // fields are covered by the next test.
        const NowPlaying got = nowPlaying(row.media, row.track);
        EXPECT_EQ(got.source, row.expected.source) << row.name;
        EXPECT_EQ(got.title, row.expected.title) << row.name;
        EXPECT_EQ(got.artist, row.expected.artist) << row.name;
    }
}

// The album is trimmed and cleaned like the display texts and is dropped when it only repeats the
// source. Duration and position are copied from the track, and the art URI is kept as given.
TEST(NowPlaying, CarriesAlbumLengthPositionAndArtOfTheTrack) {
    using std::chrono::seconds;
    TrackInfo song = track(t(u"x-sonos-spotify:a?sid=12"), t(u"So What"), t(u"Miles Davis"));
    // The surrounding blanks must be trimmed away in the result.
    song.album = t(u" Kind of Blue ");
    song.duration = seconds(562);
    song.position = seconds(0);
    song.artURI = t(u"/getaa?s=1&u=x-sonos-spotify%3aa");
    const NowPlaying got = nowPlaying(media(t(u"x-rincon-queue:RINCON_1#0")), song);
    EXPECT_EQ(got.album, t(u"Kind of Blue"));
    EXPECT_EQ(got.duration, Duration(seconds(562)));
    EXPECT_EQ(got.position, Duration::zero());
    // The art keeps the URL form the display texts would drop.
    EXPECT_EQ(got.artURI, t(u"/getaa?s=1&u=x-sonos-spotify%3aa"));

    struct Row {
        const char* name;
        Text album;
        Text expected;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"a coded album", t(u"x-rincon-playlist:1"), std::nullopt},
             {"a blank album", t(u"  "), std::nullopt},
             {"an album that only repeats the source", t(u"fip"), std::nullopt},
             {"a real one", t(u"FIP Jazz"), t(u"FIP Jazz")},
         }) {
        // A track with no URI and no title, so only the album varies between rows.
        TrackInfo radio = track(std::nullopt, std::nullopt);
        radio.album = row.album;
        // With the media title "FIP" as source, the album "fip" repeats it apart from case and is
        // dropped, while "FIP Jazz" is kept.
        EXPECT_EQ(nowPlaying(media(t(u"x-sonosapi-stream:s1"), t(u"FIP")), radio).album, row.expected)
            << row.name;
    }

    // The poll compares whole values: a moved position or another picture is news.
    NowPlaying later = got;
    later.position = seconds(5);
    EXPECT_NE(later, got);
    // Reset to got first, so each inequality comes from a single changed field.
    later = got;
    later.artURI.reset();
    EXPECT_NE(later, got);
    // With both inputs absent the whole value equals none(), not only the three fields checked
    // earlier.
    EXPECT_EQ(nowPlaying(std::nullopt, std::nullopt), NowPlaying::none());
}

// Title, artist or the media keys always need track info, even with nothing known. The source
// alone needs it only for a queue, whose source comes from the track's URI; a radio's source comes
// from the media title.
TEST(NeedsTrackInfo, OnlyWhenTitleArtistOrTheSourceOfAQueueIsShownOrTheMediaKeysAreOn) {
    const Text queue = t(u"x-rincon-queue:RINCON_1#0");
    const Text radio = t(u"x-sonosapi-stream:s1");
    struct Row {
        const char* name;
        bool showSource, showTitle, showArtist, mediaKeys;
        Text uri;
        bool needed;
    };
    for (const auto& row : std::initializer_list<Row>{
             {"all off", false, false, false, false, queue, false},
             {"source of a queue", true, false, false, false, queue, true},
             {"source of a radio", true, false, false, false, radio, false},
             {"source of nothing known", true, false, false, false, std::nullopt, false},
             {"title, whatever plays", false, true, false, false, std::nullopt, true},
             {"artist, whatever plays", false, false, true, false, radio, true},
             {"only the media keys, a radio", false, false, false, true, radio, true},
             {"only the media keys, nothing known", false, false, false, true, std::nullopt, true},
         }) {
        // A default Settings in which only the four flags under test vary.
        Settings settings;
        settings.showSource = row.showSource;
        settings.showTitle = row.showTitle;
        settings.showArtist = row.showArtist;
        settings.mediaKeys = row.mediaKeys;
        settings.showSpeakerName = true; // irrelevant to the track
        settings.showVolume = true;
        EXPECT_EQ(needsTrackInfo(settings, row.uri), row.needed) << row.name;
    }
}

} // namespace
} // namespace tessary
