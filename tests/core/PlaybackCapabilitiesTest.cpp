/*
 * Tests playback capabilities. PlaybackCapabilities::from folds an optional set of transport
 * action names, an optional play mode and an optional media URI into flags, a mode and a queue
 * marker. playPauseCommand chooses the button's command from the transport state and those
 * actions. The PlayMode helpers pair each mode with its shuffle counterpart, and
 * actionFailureMessage turns a failure into text for the user.
 */
#include "core/PlaybackCapabilities.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using Actions = std::optional<QSet<QString>>;

// Builds a QSet from UTF-16 literals; repeated names collapse into one entry.
QSet<QString> actions(std::initializer_list<const char16_t*> names) {
    QSet<QString> set;
    for (const auto* name : names) {
        set.insert(QString::fromUtf16(name));
    }
    return set;
}

TEST(PlaybackCapabilities, FoldsActionsPlayModeAndSource) {
    const auto full = PlaybackCapabilities::from(
        actions({u"Set", u"Stop", u"Pause", u"Play", u"X_DLNA_SeekTime", u"Next", u"Previous"}),
        PlayMode::repeatAll, u"x-rincon-queue:RINCON_000E58A0123401400#0"_s);
    // All seven action names, a play mode and a queue URI set every boolean field to true.
    EXPECT_EQ(full, (PlaybackCapabilities{true, true, true, true, true, true, PlayMode::repeatAll, true}));

    // none() is exactly what from gives when all three inputs are absent.
    EXPECT_EQ(PlaybackCapabilities::from(std::nullopt, std::nullopt, std::nullopt),
              PlaybackCapabilities::none());
    // The sixth field is true for an empty set but false in none(), so it records whether any
    // action set was given.
    EXPECT_EQ(PlaybackCapabilities::from(actions({}), std::nullopt, std::nullopt),
              (PlaybackCapabilities{false, false, false, false, false, true, std::nullopt, false}))
        << "an empty set is known";
    // Names are matched case-sensitively, so these three give the same result as an empty set.
    EXPECT_EQ(PlaybackCapabilities::from(actions({u"play", u"PAUSE", u"next"}), std::nullopt, std::nullopt),
              (PlaybackCapabilities{false, false, false, false, false, true, std::nullopt, false}))
        << "names in other letter case are not recognised";

    struct Row {
        std::optional<QString> uri;
        bool isQueue;
    };
    // Only the exact lower-case queue prefix at the very start marks a queue; upper case or a
    // leading blank does not.
    for (const auto& row : std::initializer_list<Row>{
             {std::nullopt, false},
             {u"x-rincon-queue:RINCON_000E58A0123401400#0"_s, true},
             {u"x-sonosapi-stream:s6712?sid=254&flags=32"_s, false},
             {u"x-rincon-stream:RINCON_000E58A0123401400"_s, false},
             {u"X-RINCON-QUEUE:RINCON_1#0"_s, false},
             {u" x-rincon-queue:RINCON_1#0"_s, false},
         }) {
        EXPECT_EQ(PlaybackCapabilities::from(std::nullopt, std::nullopt, row.uri).isQueue, row.isQueue)
            << (row.uri ? row.uri->toStdString() : "(absent)");
    }
}

// With unknown actions, playing gives pause and every other state gives play. With known actions,
// playing gives pause if Pause is listed, else stop if Stop is listed, else nothing. Any other
// state gives play only if Play is listed; transitioning and unknown count as not playing.
TEST(PlaybackCapabilities, PlayPauseCommandFollowsStateAndActions) {
    using enum TransportState;
    using enum TransportCommand;
    struct Row {
        const char* name;
        Actions actions;
        TransportState state;
        std::optional<TransportCommand> command;
    };
    const std::vector<Row> rows = {
        {"unknown actions, playing", std::nullopt, playing, pause},
        {"unknown actions, paused", std::nullopt, paused, play},
        {"unknown actions, stopped", std::nullopt, stopped, play},
        {"unknown actions, transitioning", std::nullopt, transitioning, play},
        {"unknown actions, unknown state", std::nullopt, unknown, play},
        {"queue playing", actions({u"Play", u"Pause", u"Stop"}), playing, pause},
        {"queue paused", actions({u"Play", u"Pause", u"Stop"}), paused, play},
        {"radio playing stops", actions({u"Play", u"Stop"}), playing, stop},
        {"playing without pause or stop", actions({u"Play"}), playing, std::nullopt},
        {"paused without play", actions({u"Pause"}), paused, std::nullopt},
        {"transitioning counts as not playing", actions({u"Play", u"Pause"}), transitioning, play},
        {"empty actions, playing", actions({}), playing, std::nullopt},
        {"empty actions, paused", actions({}), paused, std::nullopt},
        {"empty actions, unknown state", actions({}), unknown, std::nullopt},
        {"lower-case names, playing", actions({u"pause", u"stop"}), playing, std::nullopt},
    };
    for (const auto& row : rows) {
        // Only the action set varies between rows; the play mode and URI are left absent.
        const auto capabilities = PlaybackCapabilities::from(row.actions, std::nullopt, std::nullopt);
        EXPECT_EQ(capabilities.playPauseCommand(row.state), row.command) << row.name;
    }
}

// Shuffle is offered only when the URI is a queue and the play mode is known; a shuffle mode on a
// radio stream is not enough.
TEST(PlaybackCapabilities, ShuffleIsOfferedForQueuePlaybackWithAKnownPlayMode) {
    const auto queue = u"x-rincon-queue:RINCON_1#0"_s;
    EXPECT_TRUE(PlaybackCapabilities::from(std::nullopt, PlayMode::normal, queue).showsShuffle());
    EXPECT_FALSE(PlaybackCapabilities::from(std::nullopt, std::nullopt, queue).showsShuffle());
    EXPECT_FALSE(PlaybackCapabilities::from(std::nullopt, PlayMode::shuffle, u"x-sonosapi-stream:s1"_s)
                     .showsShuffle());
}

// The modes form three pairs: normal with shuffleNoRepeat, repeatAll with shuffle, and repeatOne
// with shuffleRepeatOne.
TEST(PlayMode, ShufflePairsTheModes) {
    using enum PlayMode;
    struct Row {
        PlayMode mode;
        bool isShuffle;
        PlayMode toggled;
    };
    const std::vector<Row> rows = {
        {normal, false, shuffleNoRepeat}, {repeatAll, false, shuffle}, {repeatOne, false, shuffleRepeatOne},
        {shuffleNoRepeat, true, normal},  {shuffle, true, repeatAll},  {shuffleRepeatOne, true, repeatOne},
    };
    // Keeps the table in step with kAllPlayModes, so a newly added mode fails here until it gets a
    // row.
    ASSERT_EQ(rows.size(), kAllPlayModes.size());
    for (const auto& row : rows) {
        const auto name = rawValue(row.mode).toStdString();
        EXPECT_EQ(isShuffle(row.mode), row.isShuffle) << name;
        EXPECT_EQ(shuffleToggled(row.mode), row.toggled) << name;
        // Toggling twice must return to the starting mode, which holds because the modes are
        // paired.
        EXPECT_EQ(shuffleToggled(shuffleToggled(row.mode)), row.mode) << name;
        // Asking for the shuffle state a mode already has returns the mode unchanged, while asking
        // for the opposite state gives the toggled mode.
        EXPECT_EQ(withShuffle(row.mode, row.isShuffle ? Shuffle::on : Shuffle::off), row.mode)
            << name << ": already as asked";
        EXPECT_EQ(withShuffle(row.mode, row.isShuffle ? Shuffle::off : Shuffle::on), row.toggled) << name;
    }
}

// Any UPnP fault, whatever its code, gives "Not available right now". HTTP errors, malformed
// replies, unreachable speakers and Cancelled all give "Couldn't reach" followed by the speaker's
// name.
TEST(ActionFailureMessage, AUPnPFaultIsNotAvailableAndEverythingElseUnreachable) {
    const QString kitchen = u"Kitchen"_s;
    struct Row {
        SonosFailure failure;
        const char16_t* message;
    };
    for (const auto& row : std::initializer_list<Row>{
             {SonosError::upnp(701), u"Not available right now"},
             {SonosError::upnp(800), u"Not available right now"},
             {SonosError::http(403), u"Couldn't reach Kitchen"},
             {SonosError::malformed(u"missing CurrentVolume"_s), u"Couldn't reach Kitchen"},
             {SonosError::unreachable(), u"Couldn't reach Kitchen"},
             {Cancelled{}, u"Couldn't reach Kitchen"},
         }) {
        // description() only labels a failing row in the test output.
        EXPECT_EQ(actionFailureMessage(row.failure, kitchen), QString::fromUtf16(row.message))
            << row.failure.description().toStdString();
    }
    EXPECT_EQ(actionFailureMessage(SonosError::upnp(701), kitchen), u"Not available right now"_s);
}

} // namespace
} // namespace tessary
