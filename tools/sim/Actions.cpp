#include "tools/sim/Actions.h"

#include "tools/sim/Media.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace tessary::sim {
namespace {

struct Call {
    Household& household;
    Speaker& speaker;
    const Arguments& arguments;
    qint64 nowMs;

    std::optional<QString> argument(QLatin1String name) const {
        for (const auto& [key, value] : arguments) {
            if (key == name) {
                return value;
            }
        }
        return std::nullopt;
    }
};

ActionOutcome refused(int code) {
    return {code, {}};
}

ActionOutcome done(Arguments values = {}) {
    return {0, std::move(values)};
}

// Every action here names InstanceID 0 first; a missing argument is 402, another instance 718.
std::optional<int> checkArguments(const Call& call, std::initializer_list<QLatin1String> required) {
    for (const auto name : required) {
        if (!call.argument(name)) {
            return upnp::invalidArgs;
        }
    }
    if (call.argument(QLatin1String("InstanceID")) != QStringLiteral("0")) {
        return upnp::invalidInstanceId;
    }
    if (const auto channel = call.argument(QLatin1String("Channel"))) {
        if (*channel != QLatin1String("Master") && *channel != QLatin1String("LF") &&
            *channel != QLatin1String("RF")) {
            return upnp::invalidArgs;
        }
    }
    return std::nullopt;
}

bool allows(const Speaker& speaker, QLatin1String action) {
    return transportActions(speaker).contains(action);
}

const QLatin1String instanceId("InstanceID");
const QLatin1String channel("Channel");

ActionOutcome getTransportInfo(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done(
        {{QStringLiteral("CurrentTransportState"), wireName(reportedTransport(call.speaker, call.nowMs))},
         {QStringLiteral("CurrentTransportStatus"), QStringLiteral("OK")},
         {QStringLiteral("CurrentSpeed"), QStringLiteral("1")}});
}

ActionOutcome getTransportSettings(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done({{QStringLiteral("PlayMode"), wireName(call.speaker.playMode)},
                 {QStringLiteral("RecQualityMode"), QStringLiteral("NOT_IMPLEMENTED")}});
}

ActionOutcome getCurrentTransportActions(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done({{QStringLiteral("Actions"), transportActions(call.speaker).join(QStringLiteral(", "))}});
}

ActionOutcome getMediaInfo(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done(mediaInfo(call.speaker));
}

ActionOutcome getPositionInfo(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done(positionInfo(call.speaker, call.nowMs));
}

ActionOutcome play(Call& call) {
    if (auto error = checkArguments(call, {instanceId, QLatin1String("Speed")})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, QLatin1String("Play"))) {
        return refused(upnp::transitionNotAvailable);
    }
    if (speaker.transport != TransportState::playing) {
        settlePosition(speaker, call.nowMs);
        speaker.transport = TransportState::playing;
        speaker.transitionUntilMs = call.nowMs + speaker.startDelayMs;
        speaker.positionSinceMs = speaker.transitionUntilMs;
    }
    return done();
}

ActionOutcome pause(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, QLatin1String("Pause")) || speaker.transport != TransportState::playing) {
        return refused(upnp::transitionNotAvailable);
    }
    settlePosition(speaker, call.nowMs);
    speaker.transport = TransportState::pausedPlayback;
    speaker.transitionUntilMs = 0;
    return done();
}

ActionOutcome stop(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, QLatin1String("Stop"))) {
        return refused(upnp::transitionNotAvailable);
    }
    speaker.transport = TransportState::stopped;
    speaker.transitionUntilMs = 0;
    speaker.positionMs = 0;
    speaker.positionSinceMs = call.nowMs;
    return done();
}

bool repeats(PlayMode mode) {
    return mode == PlayMode::repeatAll || mode == PlayMode::shuffle || mode == PlayMode::repeatOne;
}

// Next and Previous move through the queue; past either end they wrap when the play mode repeats. Next past
// the last track without repeat is refused, Previous before the first restarts it.
ActionOutcome skip(Call& call, QLatin1String action, int step) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    auto& speaker = call.speaker;
    if (!allows(speaker, action) || speaker.queue.empty()) {
        return refused(upnp::transitionNotAvailable);
    }
    const int count = int(speaker.queue.size());
    int target = speaker.trackIndex + step;
    if (target >= count) {
        if (!repeats(speaker.playMode)) {
            return refused(upnp::transitionNotAvailable);
        }
        target = 0;
    } else if (target < 0) {
        target = repeats(speaker.playMode) ? count - 1 : 0;
    }
    speaker.trackIndex = target;
    speaker.positionMs = 0;
    speaker.positionSinceMs = std::max(call.nowMs, speaker.transitionUntilMs);
    return done();
}

ActionOutcome next(Call& call) {
    return skip(call, QLatin1String("Next"), 1);
}

ActionOutcome previous(Call& call) {
    return skip(call, QLatin1String("Previous"), -1);
}

ActionOutcome setPlayMode(Call& call) {
    const QLatin1String newPlayMode("NewPlayMode");
    if (auto error = checkArguments(call, {instanceId, newPlayMode})) {
        return refused(*error);
    }
    const auto mode = playModeFromWire(*call.argument(newPlayMode));
    // Only a queue can repeat or shuffle; a stream or an input refuses every mode but NORMAL.
    if (!mode || (call.speaker.source.kind != SourceKind::queue && *mode != PlayMode::normal)) {
        return refused(upnp::playModeNotSupported);
    }
    call.speaker.playMode = *mode;
    return done();
}

ActionOutcome getVolume(Call& call) {
    if (auto error = checkArguments(call, {instanceId, channel})) {
        return refused(*error);
    }
    return done({{QStringLiteral("CurrentVolume"), QString::number(call.speaker.volume)}});
}

ActionOutcome setVolume(Call& call) {
    const QLatin1String desiredVolume("DesiredVolume");
    if (auto error = checkArguments(call, {instanceId, channel, desiredVolume})) {
        return refused(*error);
    }
    bool isNumber = false;
    const auto requested = call.argument(desiredVolume)->toLongLong(&isNumber);
    if (!isNumber) {
        return refused(upnp::invalidArgs);
    }
    call.speaker.volume = int(std::clamp<qint64>(requested, 0, 100));
    return done();
}

ActionOutcome getMute(Call& call) {
    if (auto error = checkArguments(call, {instanceId, channel})) {
        return refused(*error);
    }
    return done(
        {{QStringLiteral("CurrentMute"), call.speaker.muted ? QStringLiteral("1") : QStringLiteral("0")}});
}

ActionOutcome setMute(Call& call) {
    const QLatin1String desiredMute("DesiredMute");
    if (auto error = checkArguments(call, {instanceId, channel, desiredMute})) {
        return refused(*error);
    }
    const auto value = *call.argument(desiredMute);
    if (value == QLatin1String("1") || value == QLatin1String("true")) {
        call.speaker.muted = true;
    } else if (value == QLatin1String("0") || value == QLatin1String("false")) {
        call.speaker.muted = false;
    } else {
        return refused(upnp::invalidArgs);
    }
    return done();
}

// A speaker on its own is a group of one: its group volume is its own.
ActionOutcome getGroupVolume(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done({{QStringLiteral("CurrentVolume"), QString::number(call.speaker.volume)}});
}

ActionOutcome getGroupMute(Call& call) {
    if (auto error = checkArguments(call, {instanceId})) {
        return refused(*error);
    }
    return done(
        {{QStringLiteral("CurrentMute"), call.speaker.muted ? QStringLiteral("1") : QStringLiteral("0")}});
}

struct Entry {
    Service service;
    QLatin1String action;
    ActionOutcome (*handler)(Call&);
};

const std::array<Entry, 17> actions{{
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
    {Service::avTransport, QLatin1String("SetPlayMode"), setPlayMode},
    {Service::renderingControl, QLatin1String("GetVolume"), getVolume},
    {Service::renderingControl, QLatin1String("SetVolume"), setVolume},
    {Service::renderingControl, QLatin1String("GetMute"), getMute},
    {Service::renderingControl, QLatin1String("SetMute"), setMute},
    {Service::groupRenderingControl, QLatin1String("GetGroupVolume"), getGroupVolume},
    {Service::groupRenderingControl, QLatin1String("GetGroupMute"), getGroupMute},
}};

} // namespace

ActionOutcome performAction(Household& household, SpeakerIndex speaker, Service service,
                            const QString& action, const Arguments& arguments, qint64 nowMs) {
    const auto entry = std::find_if(actions.begin(), actions.end(), [&](const Entry& candidate) {
        return candidate.service == service && candidate.action == action;
    });
    if (entry == actions.end()) {
        return refused(upnp::invalidAction);
    }
    Call call{household, household.speakers.at(speaker), arguments, nowMs};
    return entry->handler(call);
}

} // namespace tessary::sim
