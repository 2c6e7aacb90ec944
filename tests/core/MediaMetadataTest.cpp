/*
 * Tests the pure conversions from a target's now-playing state to desktop media-player values.
 * These cover the metadata map from mediaMetadata and its track id, the volume scale between
 * 0.0–1.0 and speaker steps 0–100, loop and shuffle from the play mode, and the transport controls
 * the capabilities allow. Each test feeds a table of rows through one function and streams a row
 * name or value into failures.
 */
#include "core/MediaMetadata.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using Text = std::optional<QString>;

TEST(MediaMetadata, EachKeyOnlyWithAValue) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // Every row uses this one label, so the fallbacks below can be seen where the label turns up
    // in title or artist.
    const Text label = u"Living Room"_s;
    const Text art = u"file:///home/u/.cache/tessary/art/a.png"_s;
    struct Row {
        const char* name;
        NowPlaying playing;
        Text art;
        QString title;
        Text artist;
        Text album;
        // Lengths are in microseconds: 562 s appears as 562'000'000 and 1.5 s as 1'500'000.
        std::optional<std::int64_t> length;
    };
    // The rows fix the fallbacks. With no title the source becomes the title, and with neither,
    // the label does. The label fills the artist slot only when the title is something else, so it
    // never shows twice. An artist without a title keeps the artist and takes the label as title.
    // A zero duration gives no length at all.
    const std::vector<Row> rows = {
        {"a queued track with everything",
         {.source = u"Spotify"_s,
          .title = u"So What"_s,
          .artist = u"Miles Davis"_s,
          .album = u"Kind of Blue"_s,
          .duration = seconds(562),
          .position = seconds(10),
          .artURI = u"/getaa?s=1"_s},
         art,
         u"So What"_s,
         u"Miles Davis"_s,
         u"Kind of Blue"_s,
         562'000'000},
        {"a length with a fraction of a second; no artist: the label under the title",
         {.title = u"Blip"_s, .duration = milliseconds(1500)},
         std::nullopt,
         u"Blip"_s,
         label,
         {},
         1'500'000},
        {"radio: the source when no title is known, where it plays under it",
         {.source = u"Radio Paradise"_s},
         {},
         u"Radio Paradise"_s,
         label,
         {},
         {}},
        {"nothing known: the target's label, and not twice",
         NowPlaying::none(),
         {},
         u"Living Room"_s,
         {},
         {},
         {}},
        {"an artist without a title",
         {.artist = u"Nils Frahm"_s},
         {},
         u"Living Room"_s,
         u"Nils Frahm"_s,
         {},
         {}},
        {"a zero length is no length",
         {.title = u"T"_s, .duration = Duration::zero()},
         {},
         u"T"_s,
         label,
         {},
         {}},
    };
    for (const auto& row : rows) {
        const auto got = mediaMetadata(label, row.playing, row.art);
        ASSERT_TRUE(got) << row.name;
        EXPECT_EQ(got->title, row.title) << row.name;
        EXPECT_EQ(got->artist, row.artist) << row.name;
        EXPECT_EQ(got->album, row.album) << row.name;
        EXPECT_EQ(got->lengthMicroseconds, row.length) << row.name;
        // artURL is the art argument as passed, never the track's artURI; row one's artURI does
        // not reach the output.
        EXPECT_EQ(got->artURL, row.art) << row.name;
    }
    // Without a label no metadata is built at all, even with a title and art.
    EXPECT_EQ(mediaMetadata(std::nullopt, {.title = u"So What"_s}, art), std::nullopt);
}

// Hosts restart the picture and progress bar on a new track id, and refuse a metadata map whose id is no
// object path.
TEST(MediaMetadata, TrackIDIsAnObjectPathThatFollowsTheTrackAlone) {
    // One or more segments, each a slash followed by at least one letter, digit or underscore; an
    // empty segment or any other character fails the match.
    const QRegularExpression objectPath(u"^(/[A-Za-z0-9_]+)+$"_s);
    const NowPlaying song{.source = u"Spotify"_s,
                          .title = u"So What"_s,
                          .artist = u"Miles Davis"_s,
                          .album = u"Kind of Blue"_s,
                          .duration = std::chrono::seconds(562),
                          .position = std::chrono::seconds(1),
                          .artURI = u"/a"_s};
    const Text label = u"Office"_s;
    const QString id = mediaMetadata(label, song, std::nullopt)->trackID;
    EXPECT_TRUE(objectPath.match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(id.startsWith(u"/org/tessary/Tessary2/track/"_s)) << id.toStdString();

    // Neither the moving position nor the art cache's late answer is another track.
    NowPlaying later = song;
    later.position = std::chrono::seconds(200);
    // Moving the position to 200 s and adding cached art both keep the id, so neither restarts the
    // host's picture or progress bar.
    EXPECT_EQ(mediaMetadata(label, later, u"file:///a.png"_s)->trackID, id);

    struct Row {
        const char* name;
        Text label;
        NowPlaying playing;
    };
    // Copies the song and applies a single edit, so each row differs from it in exactly one
    // respect.
    auto changed = [&](auto change) {
        NowPlaying other = song;
        change(other);
        return other;
    };
    const std::vector<Row> others = {
        {"another title", label, changed([](NowPlaying& p) { p.title = u"Blue in Green"_s; })},
        {"the title gone", label, changed([](NowPlaying& p) { p.title.reset(); })},
        {"another album", label, changed([](NowPlaying& p) { p.album = u"Milestones"_s; })},
        {"another length", label, changed([](NowPlaying& p) { p.duration = std::chrono::seconds(563); })},
        {"another picture", label, changed([](NowPlaying& p) { p.artURI = u"/b"_s; })},
        {"another target", u"Kitchen"_s, song},
        // Fields told apart by their lengths, not run together.
        {"title and artist shifted", label, changed([](NowPlaying& p) {
             // Joined, "So WhatM" and "iles Davis" give the same characters as "So What" and
             // "Miles Davis"; only a distinct id shows the two fields are kept apart.
             p.title = u"So WhatM"_s;
             p.artist = u"iles Davis"_s;
         })},
        {"an empty title is not an absent one", label, changed([](NowPlaying& p) { p.title = QString(); })},
    };
    // seen starts with the original id, and insert returns false for any repeat. Each row must
    // therefore differ from the song and from every earlier row.
    std::set<QString> seen{id};
    for (const auto& row : others) {
        const QString other = mediaMetadata(row.label, row.playing, std::nullopt)->trackID;
        EXPECT_TRUE(objectPath.match(other).hasMatch()) << row.name;
        EXPECT_TRUE(seen.insert(other).second) << row.name << " gives an id seen before";
    }
}

TEST(MediaVolume, DesktopScaleToSpeakerStepsAndBack) {
    struct Row {
        double desktop;
        std::optional<int> speaker;
    };
    // Halves go up: 0.005 gives 1 and 0.995 gives 100, while 0.004 gives 0 and 0.994 gives 99.
    // Values outside 0..1, infinities and the largest double all clamp to 0 or 100. NaN alone
    // yields no volume.
    for (const auto& row : std::initializer_list<Row>{
             {0.0, 0},
             {0.4, 40},
             {1.0, 100},
             {0.004, 0},
             {0.005, 1}, // halves round up, not to even
             {0.994, 99},
             {0.995, 100},
             {0.123456, 12},
             {-0.2, 0},
             {-0.0, 0},
             {1.5, 100},
             {std::numeric_limits<double>::infinity(), 100},
             {-std::numeric_limits<double>::infinity(), 0},
             {std::numeric_limits<double>::max(), 100},
             {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
         }) {
        EXPECT_EQ(speakerVolume(row.desktop), row.speaker) << row.desktop;
    }
    // Every speaker step from 0 to 100 must survive the trip to the desktop scale and back
    // unchanged.
    for (int volume = 0; volume <= 100; ++volume) {
        EXPECT_EQ(speakerVolume(desktopVolume(volume)), volume);
    }
    EXPECT_DOUBLE_EQ(desktopVolume(25), 0.25);
    // desktopVolume clamps out-of-range steps as well: -3 gives 0.0 and 180 gives 1.0.
    EXPECT_DOUBLE_EQ(desktopVolume(-3), 0.0);
    EXPECT_DOUBLE_EQ(desktopVolume(180), 1.0);
}

TEST(MediaPlayMode, LoopAndShuffleFromThePlayMode) {
    struct Row {
        std::optional<PlayMode> mode;
        LoopStatus loop;
        const char16_t* text;
        bool shuffle;
    };
    // The repeat part of the mode sets the loop and the shuffle part sets shuffle, independently;
    // shuffleNoRepeat therefore gives no loop with shuffle on. An unknown mode reads as no loop
    // and no shuffle.
    for (const auto& row : std::initializer_list<Row>{
             {PlayMode::normal, LoopStatus::none, u"None", false},
             {PlayMode::repeatAll, LoopStatus::playlist, u"Playlist", false},
             {PlayMode::repeatOne, LoopStatus::track, u"Track", false},
             {PlayMode::shuffleNoRepeat, LoopStatus::none, u"None", true},
             {PlayMode::shuffle, LoopStatus::playlist, u"Playlist", true},
             {PlayMode::shuffleRepeatOne, LoopStatus::track, u"Track", true},
             {std::nullopt, LoopStatus::none, u"None", false},
         }) {
        // Names the row in failures by the mode's raw value, or "unknown" for a missing mode.
        const std::string name = row.mode ? rawValue(*row.mode).toStdString() : "unknown";
        EXPECT_EQ(loopStatus(row.mode), row.loop) << name;
        EXPECT_EQ(loopStatusText(loopStatus(row.mode)), QString::fromUtf16(row.text)) << name;
        EXPECT_EQ(shuffleOn(row.mode), row.shuffle) << name;
    }
}

TEST(MediaControls, FollowTheTargetsCapabilities) {
    // Splits a comma-and-space list into an action set; SkipEmptyParts makes an empty string an
    // empty set rather than one empty action.
    auto capabilities = [](const char16_t* actions, std::optional<PlayMode> mode, const char16_t* uri) {
        QSet<QString> set;
        for (const auto& action : QString::fromUtf16(actions).split(u", "_s, Qt::SkipEmptyParts)) {
            set.insert(action);
        }
        return PlaybackCapabilities::from(set, mode, QString::fromUtf16(uri));
    };
    // The queue URI; the other rows use stream, TV or group-member URIs, which give no next,
    // previous or shuffle.
    const auto queue = u"x-rincon-queue:RINCON_1#0";
    struct Row {
        const char* name;
        std::optional<PlaybackCapabilities> capabilities;
        MediaControls expected;
    };
    // With actions unknown, every command but shuffle is offered. Shuffle needs a queue URI and a
    // known play mode, not any action: the row offering only Set still shuffles. Rows with Stop
    // but no Pause still report canPause.
    const std::vector<Row> rows = {
        {"no target: nothing", std::nullopt, {}},
        {"actions not known yet: every command, no shuffle",
         PlaybackCapabilities::none(),
         {.canPlay = true, .canPause = true, .canGoNext = true, .canGoPrevious = true}},
        {"a queue",
         capabilities(u"Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, Previous", PlayMode::normal, queue),
         {.canPlay = true, .canPause = true, .canGoNext = true, .canGoPrevious = true, .canShuffle = true}},
        {"a queue with no known play mode takes no shuffle",
         capabilities(u"Play, Pause, Next, Previous", std::nullopt, queue),
         {.canPlay = true, .canPause = true, .canGoNext = true, .canGoPrevious = true}},
        {"a radio station: no next, no previous, no shuffle",
         capabilities(u"Set, Stop, Pause, Play", PlayMode::normal, u"x-sonosapi-stream:s6712?sid=254"),
         {.canPlay = true, .canPause = true}},
        {"TV: stopped where others pause",
         capabilities(u"Set, Stop, Play", PlayMode::normal, u"x-sonos-htastream:RINCON_1:spdif"),
         {.canPlay = true, .canPause = true}},
        {"a group member: only play and stop",
         capabilities(u"Stop, Play", std::nullopt, u"x-rincon:RINCON_1"),
         {.canPlay = true, .canPause = true}},
        {"nothing offered", capabilities(u"Set", PlayMode::normal, queue), {.canShuffle = true}},
    };
    for (const auto& row : rows) {
        // mediaControls takes an optional; with no capabilities every control is false.
        const auto got = mediaControls(row.capabilities);
        // Fields are compared one by one so that a failure names the control that differs.
        EXPECT_EQ(got.canPlay, row.expected.canPlay) << row.name;
        EXPECT_EQ(got.canPause, row.expected.canPause) << row.name;
        EXPECT_EQ(got.canGoNext, row.expected.canGoNext) << row.name;
        EXPECT_EQ(got.canGoPrevious, row.expected.canGoPrevious) << row.name;
        EXPECT_EQ(got.canShuffle, row.expected.canShuffle) << row.name;
    }
}

} // namespace
} // namespace tessary
