/*
 * Simulates how a household's speakers answer control actions. performAction looks up the service
 * and action name in kActions and refuses unknown actions, as well as rendering services asked of
 * a zone bridge. Otherwise it passes a Call, which holds the household, the addressed speaker, the
 * arguments and the current time, to that action's handler. Each handler first validates its
 * arguments: checkArguments, plus, for commands that change the transport or group,
 * checkTransportCommand, which also requires the addressed speaker to coordinate its group. It
 * then reads or changes the Speaker and Household in place. It returns an ActionOutcome holding
 * either an error code or 0 with output arguments. Reads on a group member report its
 * coordinator's transport. Times are in milliseconds of nowMs, and a pending start is tracked
 * through transitionUntilMs.
 */
#include "tools/sim/Actions.h"

#include "tools/sim/Favorites.h"
#include "tools/sim/Media.h"
#include "tools/sim/Topology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Holds everything one request needs. speaker is the element at index, held by reference, so
// handlers change the household's own speaker directly.
struct Call {
    Household& household;
    SpeakerIndex index;
    Speaker& speaker;
    const Arguments& arguments;
    qint64 nowMs;

    // A linear scan in which the first matching key wins; a later duplicate of the same argument
    // is ignored. An argument that is absent gives nullopt, which is distinct from one that is
    // present but empty.
    std::optional<QString> argument(QLatin1String name) const {
        for (const auto& [key, value] : arguments) {
            if (key == name) {
                return value;
            }
        }
        return std::nullopt;
    }

    // The speaker whose transport the addressed one follows: itself when it coordinates.
    SpeakerIndex coordinatorIndex() const { return household.coordinatorOf(index); }
    Speaker& coordinator() const { return household.speakers[coordinatorIndex()]; }
    bool coordinates() const { return coordinatorIndex() == index; }
};

// A refusal carries only its error code and no output arguments; done() uses code 0 for success.
ActionOutcome refused(int code) {
    return {code, {}};
}

ActionOutcome done(Arguments values = {}) {
    return {0, std::move(values)};
}

const QLatin1String kInstanceId("InstanceID");
const QLatin1String kChannel("Channel");

// A missing argument is 402; InstanceID, where the action has one, must be 0 (else 718).
std::optional<int> checkArguments(const Call& call, std::initializer_list<QLatin1String> required) {
    // Missing arguments are checked first, so a request without InstanceID gets 402 rather than
    // 718.
    for (const auto name : required) {
        if (!call.argument(name)) {
            return upnp::kInvalidArgs;
        }
    }
    if (std::find(required.begin(), required.end(), kInstanceId) != required.end() &&
        call.argument(kInstanceId) != u"0"_s) {
        return upnp::kInvalidInstanceId;
    }
    // Channel is validated whenever it is present, even for actions that do not require it; only
    // Master, LF and RF pass.
    if (const auto channelName = call.argument(kChannel)) {
        if (*channelName != QLatin1String("Master") && *channelName != QLatin1String("LF") &&
            *channelName != QLatin1String("RF")) {
            return upnp::kInvalidArgs;
        }
    }
    return std::nullopt;
}

// The checks of every action that changes the transport: arguments, then only the coordinator may.
std::optional<int> checkTransportCommand(const Call& call, std::initializer_list<QLatin1String> required) {
    if (auto error = checkArguments(call, required)) {
        return error;
    }
    // Checked only after the arguments are valid, so a malformed request to a group member gets an
    // argument error rather than the coordinator error.
    if (!call.coordinates()) {
        return upnp::kNotCoordinator;
    }
    return std::nullopt;
}

// A missing argument becomes an empty string, which fails to convert and gives nullopt, just as
// "abc" does. A negative value such as "-5" is accepted here, so callers that need a non-negative
// number must reject it themselves.
std::optional<qint64> number(const Call& call, QLatin1String name) {
    bool isNumber = false;
    const auto value = call.argument(name).value_or(QString()).toLongLong(&isNumber);
    return isNumber ? std::optional<qint64>(value) : std::nullopt;
}

// Only the exact texts "1", "0", "true" and "false" count; anything else, such as "True" or "yes",
// gives nullopt, which callers refuse as invalid arguments.
std::optional<bool> flagArgument(const Call& call, QLatin1String name) {
    const auto value = call.argument(name).value_or(QString());
    if (value == QLatin1String("1") || value == QLatin1String("true")) {
        return true;
    }
    if (value == QLatin1String("0") || value == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

QString flagText(bool value) {
    return value ? u"1"_s : u"0"_s;
}

// Commands check the same list that GetCurrentTransportActions reports for a coordinator, so what
// is offered and what is accepted always agree.
bool allows(const Speaker& speaker, QLatin1String action) {
    return transportActions(speaker).contains(action);
}

// The transport starts over at `positionMs` of the current track; a pending start still counts.
void restartAt(Speaker& speaker, qint64 positionMs, qint64 nowMs) {
    // If a Play is still in its start delay, the position starts counting from when playback
    // actually begins. With nowMs 1000 and transitionUntilMs 1500, positionSinceMs becomes 1500.
    // When no start is pending (transitionUntilMs is 0), nowMs wins.
    speaker.positionMs = positionMs;
    speaker.positionSinceMs = std::max(nowMs, speaker.transitionUntilMs);
}

// Also drops any pending start, so a Stop issued during a Play's start delay leaves nothing to
// start later.
void stopTransport(Speaker& speaker, qint64 nowMs) {
    speaker.transport = TransportState::stopped;
    speaker.transitionUntilMs = 0;
    speaker.positionMs = 0;
    speaker.positionSinceMs = nowMs;
}

// --- AVTransport: what the transport reports. A group member reports its coordinator's transport.

ActionOutcome getTransportInfo(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    // The status is always OK and the speed always 1; only the state varies, and it is computed
    // from the coordinator at nowMs.
    return done({{u"CurrentTransportState"_s, wireName(reportedTransport(call.coordinator(), call.nowMs))},
                 {u"CurrentTransportStatus"_s, u"OK"_s},
                 {u"CurrentSpeed"_s, u"1"_s}});
}

ActionOutcome getTransportSettings(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    return done({{u"PlayMode"_s, wireName(call.coordinator().playMode)},
                 {u"RecQualityMode"_s, u"NOT_IMPLEMENTED"_s}});
}

ActionOutcome getCurrentTransportActions(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    // A group member offers only Stop and Play rather than its coordinator's list, since commands
    // must go to the coordinator.
    const auto actions =
        call.coordinates() ? transportActions(call.speaker) : QStringList{u"Stop"_s, u"Play"_s};
    return done({{u"Actions"_s, actions.join(u", "_s)}});
}

ActionOutcome getMediaInfo(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    return done(call.coordinates() ? mediaInfo(call.speaker) : memberMediaInfo(call.coordinator()));
}

ActionOutcome getPositionInfo(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    return done(positionInfo(call.coordinator(), call.nowMs));
}

// --- AVTransport: commands, for the coordinator only.

ActionOutcome play(Call& call) {
    if (auto error = checkTransportCommand(call, {kInstanceId, QLatin1String("Speed")})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, QLatin1String("Play")) ||
        (speaker.source.kind == SourceKind::queue && speaker.queue.empty())) {
        return refused(upnp::kTransitionNotAvailable);
    }
    // playFailures is a countdown: each Play it refuses uses up one. With playFailures at 2, the
    // next two Plays are refused and the third goes through the steps below.
    if (speaker.playFailures > 0) {
        --speaker.playFailures;
        return refused(upnp::kTransitionNotAvailable);
    }
    // A Play while already playing succeeds but changes nothing, so the position and any pending
    // start are kept. Otherwise, with nowMs 10000 and startDelayMs 500, the transport reports
    // playing at once, but the position counts only from 10500.
    if (speaker.transport != TransportState::playing) {
        settlePosition(speaker, call.nowMs);
        speaker.transport = TransportState::playing;
        speaker.transitionUntilMs = call.nowMs + speaker.startDelayMs;
        speaker.positionSinceMs = speaker.transitionUntilMs;
    }
    return done();
}

ActionOutcome pause(Call& call) {
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    // Pause is accepted only from playing; pausing an already paused or stopped transport is
    // refused. Clearing transitionUntilMs drops a start that is still pending.
    if (!allows(speaker, QLatin1String("Pause")) || speaker.transport != TransportState::playing) {
        return refused(upnp::kTransitionNotAvailable);
    }
    settlePosition(speaker, call.nowMs);
    speaker.transport = TransportState::pausedPlayback;
    speaker.transitionUntilMs = 0;
    return done();
}

ActionOutcome stop(Call& call) {
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    // Unlike Pause, Stop is accepted from any state, provided the speaker offers it.
    if (!allows(call.speaker, QLatin1String("Stop"))) {
        return refused(upnp::kTransitionNotAvailable);
    }
    stopTransport(call.speaker, call.nowMs);
    return done();
}

// Shuffle counts as repeating, so Next and Previous wrap around in it as well.
bool repeats(PlayMode mode) {
    return mode == PlayMode::repeatAll || mode == PlayMode::shuffle || mode == PlayMode::repeatOne;
}

// Next and Previous move through the queue; past either end they wrap when the play mode repeats. Next past
// the last track without repeat is refused, Previous before the first restarts it.
ActionOutcome skip(Call& call, QLatin1String action, int step) {
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, action) || speaker.queue.empty()) {
        return refused(upnp::kTransitionNotAvailable);
    }
    // For a queue of 3 at trackIndex 2, Next gives 3: with a repeating mode it wraps to 0,
    // otherwise it is refused. Previous from 0 gives -1: with repeat it goes to 2, otherwise to 0,
    // which restarts the first track. Each successful skip restarts at 0 ms while keeping any
    // pending start.
    const int count = int(speaker.queue.size());
    int target = speaker.trackIndex + step;
    if (target >= count) {
        if (!repeats(speaker.playMode)) {
            return refused(upnp::kTransitionNotAvailable);
        }
        target = 0;
    } else if (target < 0) {
        target = repeats(speaker.playMode) ? count - 1 : 0;
    }
    speaker.trackIndex = target;
    restartAt(speaker, 0, call.nowMs);
    return done();
}

ActionOutcome next(Call& call) {
    return skip(call, QLatin1String("Next"), 1);
}

ActionOutcome previous(Call& call) {
    return skip(call, QLatin1String("Previous"), -1);
}

// "H:MM:SS" into milliseconds.
std::optional<qint64> clockMs(const QString& text) {
    // There must be exactly three parts, each an unsigned number, and the minutes and seconds are
    // not range-checked. "1:02:03" gives ((1×60)+2)×60+3 = 3723 s, which is 3723000 ms; "0:90:00"
    // gives 5400 s. An empty part or "-1" is refused.
    const auto parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3) {
        return std::nullopt;
    }
    qint64 seconds = 0;
    for (const auto& part : parts) {
        bool isNumber = false;
        const auto value = part.toUInt(&isNumber);
        if (!isNumber) {
            return std::nullopt;
        }
        seconds = seconds * 60 + value;
    }
    return seconds * 1000;
}

// TRACK_NR jumps to a track of the queue (from 1); REL_TIME to a time in the current track.
ActionOutcome seek(Call& call) {
    const QLatin1String unit("Unit");
    const QLatin1String target("Target");
    if (auto error = checkTransportCommand(call, {kInstanceId, unit, target})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    // This dereference is safe because checkArguments has already required Unit and Target.
    if (*call.argument(unit) == QLatin1String("TRACK_NR")) {
        if (!allows(speaker, QLatin1String("X_DLNA_SeekTrackNr"))) {
            return refused(upnp::kTransitionNotAvailable);
        }
        const auto track = number(call, target);
        // Track numbers start at 1 and must lie within the queue, so an empty queue refuses every
        // track number.
        if (!track || *track < 1 || *track > qint64(speaker.queue.size())) {
            return refused(upnp::kIllegalSeekTarget);
        }
        speaker.trackIndex = int(*track - 1);
        restartAt(speaker, 0, call.nowMs);
        return done();
    }
    if (*call.argument(unit) == QLatin1String("REL_TIME")) {
        if (!allows(speaker, QLatin1String("X_DLNA_SeekTime"))) {
            return refused(upnp::kTransitionNotAvailable);
        }
        const auto time = clockMs(*call.argument(target));
        const auto* current = currentTrack(speaker);
        // A time equal to the track's duration is accepted; only a time past it is refused, as is
        // any time when there is no current track.
        if (!time || !current || *time > qint64(current->durationSeconds) * 1000) {
            return refused(upnp::kIllegalSeekTarget);
        }
        restartAt(speaker, *time, call.nowMs);
        return done();
    }
    // Any other unit, or a unit name in a different case, gets the seek-mode error.
    return refused(upnp::kSeekModeNotSupported);
}

ActionOutcome setPlayMode(Call& call) {
    const QLatin1String newPlayMode("NewPlayMode");
    if (auto error = checkTransportCommand(call, {kInstanceId, newPlayMode})) {
        return refused(*error);
    }
    // A mode name that playModeFromWire does not know gives nullopt and is refused with the same
    // error as an unsupported mode.
    const auto mode = playModeFromWire(*call.argument(newPlayMode));
    // Only a queue can repeat or shuffle; a stream or an input refuses every mode but NORMAL.
    if (!mode || (call.speaker.source.kind != SourceKind::queue && *mode != PlayMode::normal)) {
        return refused(upnp::kPlayModeNotSupported);
    }
    call.speaker.playMode = *mode;
    return done();
}

// --- AVTransport: the source and the queue.

bool isStreamUri(const QString& uri) {
    // URIs with these prefixes become a radio source with a station name rather than a single
    // track.
    static constexpr std::array<QLatin1String, 6> schemes{QLatin1String("x-sonosapi-stream:"),
                                                          QLatin1String("x-sonosapi-radio:"),
                                                          QLatin1String("x-sonosapi-hls:"),
                                                          QLatin1String("x-rincon-mp3radio:"),
                                                          QLatin1String("aac:"),
                                                          QLatin1String("hls-radio:")};
    return std::any_of(schemes.begin(), schemes.end(),
                       [&](QLatin1String scheme) { return uri.startsWith(scheme); });
}

// A track a client names by URI and metadata; a favorite's own fields win.
Track namedTrack(const Household& household, const QString& uri, const QString& metaData) {
    // The fields are title, creator as artist, album, URI, a fixed duration of 240 seconds, and
    // album art. The fallback to the URI means every track has a non-empty title.
    Track track{didlText(metaData, QLatin1String("title")),
                didlText(metaData, QLatin1String("creator")),
                didlText(metaData, QLatin1String("album")),
                uri,
                240,
                didlText(metaData, QLatin1String("albumArtURI"))};
    if (const auto* favorite = favoriteWithUri(household.favorites, uri)) {
        track.title = favorite->title;
        track.artist = favorite->artist;
    }
    if (track.title.isEmpty()) {
        track.title = uri;
    }
    return track;
}

// What a URI plays once it is the source; absent when the speaker cannot play it as a source.
std::optional<Source> sourceFor(const Call& call, const QString& uri, const QString& metaData) {
    Source source;
    source.metaData = metaData;
    // Only this speaker's own queue is accepted, written exactly as "x-rincon-queue:" followed by
    // its uuid and "#0". The queue source it returns does not keep the metadata it was given.
    if (uri.startsWith(QLatin1String("x-rincon-queue:"))) {
        if (uri != u"x-rincon-queue:%1#0"_s.arg(call.speaker.uuid())) {
            return std::nullopt; // another speaker's queue
        }
        return Source{SourceKind::queue, {}, {}, {}, {}, {}};
    }
    if (uri.startsWith(QLatin1String("x-rincon-stream:"))) {
        source.kind = SourceKind::lineIn;
        source.uri = uri;
    } else if (uri.startsWith(QLatin1String("x-sonos-htastream:"))) {
        source.kind = SourceKind::tv;
        source.uri = uri;
    } else if (isStreamUri(uri)) {
        source.kind = SourceKind::radio;
        source.uri = uri;
        source.station = didlText(metaData, QLatin1String("title"));
        // A favorite with the same URI overrides the station name taken from the metadata, and
        // streamContent is only ever taken from a favorite.
        if (const auto* favorite = favoriteWithUri(call.household.favorites, uri)) {
            source.station = favorite->title;
            source.streamContent = favorite->streamContent;
        }
    } else {
        source.kind = SourceKind::track;
        source.track = namedTrack(call.household, uri, metaData);
    }
    return source;
}

// x-rincon:RINCON_... joins that speaker's group; any other URI becomes the source, and a group member
// that is given one leaves its group first, as real players do.
ActionOutcome setAVTransportURI(Call& call) {
    const QLatin1String currentUri("CurrentURI");
    const QLatin1String currentUriMetaData("CurrentURIMetaData");
    if (auto error = checkArguments(call, {kInstanceId, currentUri, currentUriMetaData})) {
        return refused(*error);
    }
    // A bonded speaker is refused before its URI is even looked at.
    if (call.speaker.bond) {
        return refused(upnp::kNotCoordinator);
    }
    const auto uri = *call.argument(currentUri);
    auto& household = call.household;
    // mid(9) removes the 9 characters of "x-rincon:". A speaker that is already in the target's
    // group gets success with no change. A speaker that coordinates the target's group is refused,
    // since it would be joining itself.
    if (uri.startsWith(QLatin1String("x-rincon:"))) {
        const auto target = household.speakerWithUuid(uri.mid(9));
        if (!target || household.speakers[*target].zoneBridge) {
            return refused(upnp::kTransitionNotAvailable);
        }
        const auto coordinator = household.coordinatorOf(*target);
        if (coordinator == call.index) {
            return refused(upnp::kTransitionNotAvailable);
        }
        if (call.coordinatorIndex() != coordinator) {
            joinGroup(household, call.index, coordinator);
        }
        return done();
    }
    // Containers are played through AddURIToQueue followed by a switch to the queue.
    if (isContainerUri(uri)) {
        return refused(upnp::kIllegalMimeType); // a container is played from the queue
    }
    auto source = sourceFor(call, uri, *call.argument(currentUriMetaData));
    if (!source) {
        return refused(upnp::kInvalidArgs);
    }
    // After a group member leaves its group, every new source resets to the first track and the
    // stopped state; SetAVTransportURI never starts playback by itself.
    if (!call.coordinates()) {
        leaveGroup(household, call.index);
    }
    auto& speaker = call.speaker;
    speaker.source = std::move(*source);
    speaker.trackIndex = 0;
    stopTransport(speaker, call.nowMs);
    return done();
}

// What AddURIToQueue enqueues: a container's tracks, or the one track the URI names.
std::vector<Track> tracksFor(const Household& household, const QString& uri, const QString& metaData) {
    // A URI that is not a container gives one track. A container that is a favorite gives that
    // favorite's stored tracks. An unknown container gets default tracks, as a playlist named from
    // the metadata title.
    if (!isContainerUri(uri)) {
        return {namedTrack(household, uri, metaData)};
    }
    if (const auto* favorite = favoriteWithUri(household.favorites, uri)) {
        return favorite->tracks;
    }
    Favorite unknown;
    unknown.kind = FavoriteKind::playlist;
    unknown.title = didlText(metaData, QLatin1String("title"));
    return defaultContainerTracks(unknown);
}

// Tracks go in at DesiredFirstTrackNumberEnqueued (from 1); 0 appends, or with EnqueueAsNext puts them after
// the current track. The current track stays current.
ActionOutcome addURIToQueue(Call& call) {
    const QLatin1String enqueuedUri("EnqueuedURI");
    const QLatin1String enqueuedMetaData("EnqueuedURIMetaData");
    const QLatin1String desiredFirst("DesiredFirstTrackNumberEnqueued");
    const QLatin1String enqueueAsNext("EnqueueAsNext");
    if (auto error =
            checkArguments(call, {kInstanceId, enqueuedUri, enqueuedMetaData, desiredFirst, enqueueAsNext})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (speaker.bond) {
        return refused(upnp::kNotCoordinator);
    }
    // Take a queue of 5 at trackIndex 2. DesiredFirst 0 appends at position 5. DesiredFirst 0 with
    // EnqueueAsNext, while the queue is the source, inserts at 3. DesiredFirst 2 inserts at 1.
    // DesiredFirst 9 is clamped to 5. EnqueueAsNext is ignored whenever DesiredFirst is above 0.
    const auto first = number(call, desiredFirst);
    const auto asNext = flagArgument(call, enqueueAsNext);
    if (!first || *first < 0 || !asNext) {
        return refused(upnp::kInvalidArgs);
    }
    const auto tracks =
        tracksFor(call.household, *call.argument(enqueuedUri), *call.argument(enqueuedMetaData));
    auto& queue = speaker.queue;
    const auto length = qint64(queue.size());
    qint64 position = length;
    if (*first > 0) {
        position = std::min(*first - 1, length);
    } else if (*asNext && speaker.source.kind == SourceKind::queue && !queue.empty()) {
        position = speaker.trackIndex + 1;
    }
    queue.insert(queue.begin() + std::ptrdiff_t(position), tracks.begin(), tracks.end());
    // Inserting at or before the current track shifts it forward: inserting 2 tracks at position 1
    // moves trackIndex from 2 to 4. When the queue was empty, trackIndex stays at 0 and points to
    // the first new track.
    if (length > 0 && position <= speaker.trackIndex) {
        speaker.trackIndex += int(tracks.size());
    }
    // FirstTrackNumberEnqueued counts from 1, so position 3 is reported as 4.
    return done({{u"FirstTrackNumberEnqueued"_s, QString::number(position + 1)},
                 {u"NumTracksAdded"_s, QString::number(tracks.size())},
                 {u"NewQueueLength"_s, QString::number(queue.size())}});
}

ActionOutcome removeAllTracksFromQueue(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (speaker.bond) {
        return refused(upnp::kNotCoordinator);
    }
    // The transport stops only when the queue is the source; a radio or line-in source keeps its
    // state.
    speaker.queue.clear();
    speaker.trackIndex = 0;
    if (speaker.source.kind == SourceKind::queue) {
        stopTransport(speaker, call.nowMs);
    }
    return done();
}

ActionOutcome becomeCoordinatorOfStandaloneGroup(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId})) {
        return refused(*error);
    }
    if (call.speaker.bond) {
        return refused(upnp::kNotCoordinator);
    }
    auto& household = call.household;
    // others is the group minus the caller. It is captured before leaveGroup so the group the
    // caller left can still be found afterwards. DelegatedGroupCoordinatorID names that group's
    // coordinator once the caller has left, and it is empty when the caller was a member or was
    // alone. The new group id is the caller's uuid and bootSeq joined by a colon.
    auto others = household.groupMembers(call.index);
    std::erase(others, call.index);
    const bool handsOver = call.coordinates() && !others.empty();
    leaveGroup(household, call.index);
    const auto delegated =
        handsOver ? household.speakers[household.coordinatorOf(others.front())].uuid() : QString();
    return done({{u"DelegatedGroupCoordinatorID"_s, delegated},
                 {u"NewGroupID"_s, u"%1:%2"_s.arg(call.speaker.uuid()).arg(call.speaker.bootSeq)}});
}

// --- RenderingControl: the speaker's own volume and mute.

ActionOutcome getVolume(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId, kChannel})) {
        return refused(*error);
    }
    // Channel is required and validated, but each speaker has one volume, so LF and RF read the
    // same value as Master.
    return done({{u"CurrentVolume"_s, QString::number(call.speaker.volume)}});
}

ActionOutcome setVolume(Call& call) {
    const QLatin1String desiredVolume("DesiredVolume");
    if (auto error = checkArguments(call, {kInstanceId, kChannel, desiredVolume})) {
        return refused(*error);
    }
    const auto requested = number(call, desiredVolume);
    if (!requested) {
        return refused(upnp::kInvalidArgs);
    }
    // Out-of-range values are clamped rather than refused: 150 becomes 100 and -3 becomes 0.
    call.speaker.volume = int(std::clamp<qint64>(*requested, 0, 100));
    return done();
}

ActionOutcome getMute(Call& call) {
    if (auto error = checkArguments(call, {kInstanceId, kChannel})) {
        return refused(*error);
    }
    return done({{u"CurrentMute"_s, flagText(call.speaker.muted)}});
}

ActionOutcome setMute(Call& call) {
    const QLatin1String desiredMute("DesiredMute");
    if (auto error = checkArguments(call, {kInstanceId, kChannel, desiredMute})) {
        return refused(*error);
    }
    const auto muted = flagArgument(call, desiredMute);
    if (!muted) {
        return refused(upnp::kInvalidArgs);
    }
    call.speaker.muted = *muted;
    return done();
}

// --- GroupRenderingControl, on the coordinator: the group volume is the members' average; setting it
// scales every member's volume by the same factor.

int groupVolume(const Household& household, SpeakerIndex coordinator) {
    const auto members = household.groupMembers(coordinator);
    int sum = 0;
    for (const auto member : members) {
        sum += household.speakers[member].volume;
    }
    const int count = int(members.size());
    // Rounds to the nearest whole number: volumes 10 and 15 give a sum of 25, so (25+1)/2 = 13.
    return (sum + count / 2) / count;
}

void setGroupVolume(Household& household, SpeakerIndex coordinator, qint64 desired) {
    const auto members = household.groupMembers(coordinator);
    const auto target = std::clamp<qint64>(desired, 0, 100);
    double sum = 0;
    for (const auto member : members) {
        sum += household.speakers[member].volume;
    }
    const double average = sum / double(members.size());
    for (const auto member : members) {
        auto& volume = household.speakers[member].volume;
        // With volumes 20 and 40 (an average of 30), a target of 60 gives 40 and 80. Clamping at
        // 100 can flatten the proportions: 20 and 80 with a target of 90 give 36 and 100. An
        // average of 0 would scale everything to 0, so in that case every member is set to the
        // target directly.
        volume = average == 0
                     ? int(target)
                     : int(std::clamp<qint64>(std::llround(volume * double(target) / average), 0, 100));
    }
}

ActionOutcome getGroupVolume(Call& call) {
    // Group reads also require the coordinator, even though they change nothing, so call.index
    // here is always the group's coordinator.
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    return done({{u"CurrentVolume"_s, QString::number(groupVolume(call.household, call.index))}});
}

ActionOutcome setGroupVolumeAction(Call& call) {
    const QLatin1String desiredVolume("DesiredVolume");
    if (auto error = checkTransportCommand(call, {kInstanceId, desiredVolume})) {
        return refused(*error);
    }
    const auto desired = number(call, desiredVolume);
    if (!desired) {
        return refused(upnp::kInvalidArgs);
    }
    setGroupVolume(call.household, call.index, *desired);
    return done();
}

ActionOutcome setRelativeGroupVolume(Call& call) {
    const QLatin1String adjustment("Adjustment");
    if (auto error = checkTransportCommand(call, {kInstanceId, adjustment})) {
        return refused(*error);
    }
    const auto change = number(call, adjustment);
    if (!change) {
        return refused(upnp::kInvalidArgs);
    }
    // The reported NewVolume is recomputed after scaling, so it can differ from the request. With
    // volumes 20 and 40, an adjustment of +80 asks for 110, which is clamped to 100 and gives 67
    // and 100, so NewVolume is 84.
    setGroupVolume(call.household, call.index, groupVolume(call.household, call.index) + *change);
    return done({{u"NewVolume"_s, QString::number(groupVolume(call.household, call.index))}});
}

// Real players remember the members' proportions here; scaling from the current volumes keeps them anyway.
ActionOutcome snapshotGroupVolume(Call& call) {
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    return done();
}

ActionOutcome getGroupMute(Call& call) {
    if (auto error = checkTransportCommand(call, {kInstanceId})) {
        return refused(*error);
    }
    const auto members = call.household.groupMembers(call.index);
    // The group counts as muted only when every member is muted; one unmuted member makes it
    // report 0.
    const bool muted = std::all_of(members.begin(), members.end(), [&](SpeakerIndex member) {
        return call.household.speakers[member].muted;
    });
    return done({{u"CurrentMute"_s, flagText(muted)}});
}

ActionOutcome setGroupMute(Call& call) {
    const QLatin1String desiredMute("DesiredMute");
    if (auto error = checkTransportCommand(call, {kInstanceId, desiredMute})) {
        return refused(*error);
    }
    const auto muted = flagArgument(call, desiredMute);
    if (!muted) {
        return refused(upnp::kInvalidArgs);
    }
    // Sets the same mute on every member, the coordinator included.
    for (const auto member : call.household.groupMembers(call.index)) {
        call.household.speakers[member].muted = *muted;
    }
    return done();
}

// --- ContentDirectory and ZoneGroupTopology: what every speaker knows about the household.

// Only the favorites container is served: its children a page at a time (RequestedCount 0: all), or its own
// metadata.
ActionOutcome browse(Call& call) {
    const QLatin1String objectId("ObjectID");
    const QLatin1String browseFlag("BrowseFlag");
    const QLatin1String startingIndex("StartingIndex");
    const QLatin1String requestedCount("RequestedCount");
    // All six arguments must be present, although Filter and SortCriteria are never used.
    if (auto error = checkArguments(call, {objectId, browseFlag, QLatin1String("Filter"), startingIndex,
                                           requestedCount, QLatin1String("SortCriteria")})) {
        return refused(*error);
    }
    const auto start = number(call, startingIndex);
    const auto count = number(call, requestedCount);
    if (!start || !count || *start < 0 || *count < 0) {
        return refused(upnp::kInvalidArgs);
    }
    if (*call.argument(objectId) != kFavoritesContainer) {
        return refused(upnp::kNoSuchObject);
    }
    const auto& favorites = call.household.favorites;
    const auto updateId = QString::number(call.household.favoritesUpdateId);
    if (*call.argument(browseFlag) == QLatin1String("BrowseMetadata")) {
        // BrowseMetadata ignores StartingIndex and RequestedCount and always returns the single
        // container element, whose childCount is the number of favorites.
        const auto container =
            didlLite(u"<container id=\"FV:2\" parentID=\"FV:\" restricted=\"true\" childCount=\"%1\">"_s.arg(
                         favorites.size()) +
                     element(u"dc:title"_s, u"Favorites"_s) +
                     element(u"upnp:class"_s, u"object.container"_s) + u"</container>"_s);
        return done({{u"Result"_s, container},
                     {u"NumberReturned"_s, u"1"_s},
                     {u"TotalMatches"_s, u"1"_s},
                     {u"UpdateID"_s, updateId}});
    }
    if (*call.argument(browseFlag) != QLatin1String("BrowseDirectChildren")) {
        return refused(upnp::kInvalidArgs);
    }
    // With 5 favorites, start 3 and count 0 return 2; start 3 and count 10 also return 2; start 9
    // is clamped to 5 and returns 0. TotalMatches is always the full number of favorites.
    const auto first = std::min(std::size_t(*start), favorites.size());
    const auto returned =
        *count == 0 ? favorites.size() - first : std::min(std::size_t(*count), favorites.size() - first);
    return done({{u"Result"_s, favoritesDocument(favorites, first, returned)},
                 {u"NumberReturned"_s, QString::number(returned)},
                 {u"TotalMatches"_s, QString::number(favorites.size())},
                 {u"UpdateID"_s, updateId}});
}

ActionOutcome getZoneGroupState(Call& call) {
    // No arguments are checked here. A positive zoneGroupStateLimit caps the document's size in
    // UTF-8 bytes and refuses any larger document; a limit of 0 means no cap.
    const auto document = zoneGroupState(call.household);
    const auto limit = call.household.zoneGroupStateLimit;
    if (limit > 0 && document.toUtf8().size() > limit) {
        return refused(upnp::kActionFailed);
    }
    return done({{u"ZoneGroupState"_s, document}});
}

struct Entry {
    Service service;
    QLatin1String action;
    ActionOutcome (*handler)(Call&);
};

// The declared size must equal the number of entries, so adding an action means updating both. The
// same action name under another service is a separate entry.
const std::array<Entry, 28> kActions{{
    {Service::avTransport, QLatin1String("GetTransportInfo"), getTransportInfo},
    {Service::avTransport, QLatin1String("GetTransportSettings"), getTransportSettings},
    {Service::avTransport, QLatin1String("GetCurrentTransportActions"), getCurrentTransportActions},
    {Service::avTransport, QLatin1String("GetMediaInfo"), getMediaInfo},
    {Service::avTransport, QLatin1String("GetPositionInfo"), getPositionInfo},
    {Service::avTransport, QLatin1String("Play"), play},
    {Service::avTransport, QLatin1String("Pause"), pause},
    {Service::avTransport, QLatin1String("Stop"), stop},
    {Service::avTransport, QLatin1String("Next"), next},
    {Service::avTransport, QLatin1String("Previous"), previous},
    {Service::avTransport, QLatin1String("Seek"), seek},
    {Service::avTransport, QLatin1String("SetPlayMode"), setPlayMode},
    {Service::avTransport, QLatin1String("SetAVTransportURI"), setAVTransportURI},
    {Service::avTransport, QLatin1String("AddURIToQueue"), addURIToQueue},
    {Service::avTransport, QLatin1String("RemoveAllTracksFromQueue"), removeAllTracksFromQueue},
    {Service::avTransport, QLatin1String("BecomeCoordinatorOfStandaloneGroup"),
     becomeCoordinatorOfStandaloneGroup},
    {Service::renderingControl, QLatin1String("GetVolume"), getVolume},
    {Service::renderingControl, QLatin1String("SetVolume"), setVolume},
    {Service::renderingControl, QLatin1String("GetMute"), getMute},
    {Service::renderingControl, QLatin1String("SetMute"), setMute},
    {Service::groupRenderingControl, QLatin1String("GetGroupVolume"), getGroupVolume},
    {Service::groupRenderingControl, QLatin1String("SetGroupVolume"), setGroupVolumeAction},
    {Service::groupRenderingControl, QLatin1String("SetRelativeGroupVolume"), setRelativeGroupVolume},
    {Service::groupRenderingControl, QLatin1String("SnapshotGroupVolume"), snapshotGroupVolume},
    {Service::groupRenderingControl, QLatin1String("GetGroupMute"), getGroupMute},
    {Service::groupRenderingControl, QLatin1String("SetGroupMute"), setGroupMute},
    {Service::contentDirectory, QLatin1String("Browse"), browse},
    {Service::zoneGroupTopology, QLatin1String("GetZoneGroupState"), getZoneGroupState},
}};

// A zone bridge renders nothing: it has no transport and no volume.
bool renders(Service service) {
    // ContentDirectory and ZoneGroupTopology are not in this list, so a zone bridge still answers
    // Browse and GetZoneGroupState.
    return service == Service::avTransport || service == Service::renderingControl ||
           service == Service::groupRenderingControl;
}

} // namespace

ActionOutcome performAction(Household& household, SpeakerIndex speaker, Service service,
                            const QString& action, const Arguments& arguments, qint64 nowMs) {
    const auto entry = std::find_if(kActions.begin(), kActions.end(), [&](const Entry& candidate) {
        return candidate.service == service && candidate.action == action;
    });
    // at() throws when the speaker index is out of range. An unknown action, or a rendering
    // service asked of a bridge, is refused before any handler runs.
    if (entry == kActions.end() || (household.speakers.at(speaker).zoneBridge && renders(service))) {
        return refused(upnp::kInvalidAction);
    }
    Call call{household, speaker, household.speakers.at(speaker), arguments, nowMs};
    return entry->handler(call);
}

} // namespace tessary::sim
