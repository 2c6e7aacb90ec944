/*
 * Implements the speaker operations as free coroutines over a SOAPClient. command sends an action
 * and keeps only success or failure, query adds a reader that turns a 2xx body into a typed value,
 * and commandEach fans one action out over several addresses. Readers mostly take the trimmed
 * first element of a name and refuse what they cannot read, but transport state and play mode turn
 * unknown texts into unknown or absent. Playing a favorite runs sourceSteps in order, waits
 * settleWait, then retries Play up to playAttempts times. SonosClient passes copies of its
 * SOAPClient and sleep function into each task.
 */
#include "SonosKit/SonosClient.h"

#include "SonosKit/SOAPValue.h"
#include "platform/Group.h"
#include "platform/Log.h"
#include "platform/Sleep.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// InstanceID 0 is sent with every action here except the topology and favorites queries; volume
// and mute on renderingControl also name the Master channel.
const SOAPArgument kInstance{u"InstanceID"_s, u"0"_s};
const SOAPArgument kMasterChannel{u"Channel"_s, u"Master"_s};

SonosFailure malformed(QString text) {
    return SonosError::malformed(std::move(text));
}

// Every operation below is a free coroutine that takes its SOAPClient (a shared transport) and arguments by
// value: the frame owns what it uses, so the task does not depend on the SonosClient it came from.

Task<SonosResult<void>> command(SOAPClient soap, QString ip, SonosService service, QString action,
                                SOAPArguments arguments) {
    // Any reply body is discarded; a failure of the call, cancellation included, passes through
    // unchanged.
    const auto reply = co_await soap.call(std::move(ip), service, std::move(action), std::move(arguments));
    if (!reply) {
        co_return Failure{reply.error()};
    }
    co_return SonosResult<void>{};
}

template <typename T>
using ReplyReader = SonosResult<T> (*)(const QString& body);

template <typename T>
Task<SonosResult<T>> query(SOAPClient soap, QString ip, SonosService service, QString action,
                           SOAPArguments arguments, ReplyReader<T> read,
                           std::optional<qint64> maximumReplySize = std::nullopt) {
    const auto reply =
        co_await soap.call(std::move(ip), service, std::move(action), std::move(arguments), maximumReplySize);
    if (!reply) {
        co_return Failure{reply.error()};
    }
    // read runs only on a 2xx body, and its own Failure, such as a missing field, becomes the
    // task's result.
    co_return read(reply.value());
}

// The reading of almost every reply value: the first element of the name, without the blanks and newlines
// speakers put around it.
std::optional<QString> trimmedValue(const QString& body, QStringView tag) {
    auto value = soapValue(body, tag);
    if (value) {
        *value = value->trimmed();
    }
    return value;
}

SonosResult<TransportState> readTransportState(const QString& body) {
    // Neither a missing element nor an unrecognised text fails: both become
    // TransportState::unknown, so this query fails only when the call does.
    const QString text = trimmedValue(body, u"CurrentTransportState").value_or(QString());
    return transportStateFromRaw(text).value_or(TransportState::unknown);
}

SonosResult<MediaInfo> readMediaInfo(const QString& body) {
    return mediaInfoFromReply(body);
}

SonosResult<TrackInfo> readTrackInfo(const QString& body) {
    return trackInfoFromReply(body);
}

SonosResult<QSet<QString>> readTransportActions(const QString& body) {
    QSet<QString> actions;
    // The list is split on commas, each piece trimmed and blanks skipped: "Play, ,Stop," gives
    // {"Play", "Stop"}, and a missing Actions element gives an empty set rather than a failure.
    const QString raw = soapValue(body, u"Actions").value_or(QString());
    for (const QStringView piece : QStringView(raw).split(u',', Qt::SkipEmptyParts)) {
        const QStringView name = piece.trimmed();
        if (!name.isEmpty()) {
            actions.insert(name.toString());
        }
    }
    return actions;
}

SonosResult<std::optional<PlayMode>> readPlayMode(const QString& body) {
    const auto text = trimmedValue(body, u"PlayMode");
    // A missing element fails, but a text that names no known mode succeeds with nullopt, so the
    // two cases stay apart for the caller.
    if (!text) {
        return Failure{malformed(u"missing PlayMode"_s)};
    }
    return playModeFromRaw(*text);
}

SonosResult<int> readVolume(const QString& body) {
    const auto text = trimmedValue(body, u"CurrentVolume");
    const auto number = text ? parseDecimalInteger(*text) : std::nullopt;
    if (!number) {
        return Failure{malformed(u"missing or invalid CurrentVolume"_s)};
    }
    // Any number is clamped rather than refused: "120" gives 100 and "-5" gives 0, while a text
    // like "50%" fails parseDecimalInteger and is malformed.
    return int(std::clamp<qint64>(*number, 0, 100));
}

SonosResult<bool> readMute(const QString& body) {
    const auto text = trimmedValue(body, u"CurrentMute");
    // Only the exact texts "1" and "0" count after trimming; "true", an empty element or a missing
    // one are all malformed.
    if (text == u"1"_s) {
        return true;
    }
    if (text == u"0"_s) {
        return false;
    }
    return Failure{malformed(u"missing or invalid CurrentMute"_s)};
}

// A document embedded in the reply as the text of `tag`, handed to its parser untrimmed, as the speaker wrote
// it; the parser's own failure passes through.
template <typename T>
SonosResult<T> readDocument(const QString& body, QStringView tag, QString missing,
                            Result<T, SonosError> (*parse)(const QString&)) {
    // A present but empty element is not the missing case here: it reaches parse, whose own result
    // then decides.
    const auto document = soapValue(body, tag);
    if (!document) {
        return Failure{malformed(std::move(missing))};
    }
    auto parsed = parse(*document);
    if (!parsed) {
        return Failure{SonosFailure(parsed.error())};
    }
    return std::move(parsed).value();
}

SonosResult<Topology> readTopology(const QString& body) {
    return readDocument<Topology>(body, u"ZoneGroupState", u"missing ZoneGroupState"_s, &Topology::parse);
}

SonosResult<QList<Favorite>> readFavorites(const QString& body) {
    return readDocument<QList<Favorite>>(body, u"Result", u"missing Result"_s, &DIDL::favorites);
}

// One request per address, all at once. Results arrive in order of completion, so the first failure in the
// list is the first in time; every request has ended by then.
Task<SonosResult<void>> commandEach(SOAPClient soap, QStringList ips, QString action,
                                    SOAPArguments arguments) {
    // With an empty list no request is built. Every request uses renderingControl, the service of
    // SetVolume and SetMute, its two callers here.
    std::vector<Task<SonosResult<void>>> requests;
    requests.reserve(std::size_t(ips.size()));
    for (const QString& ip : ips) {
        requests.push_back(command(soap, ip, SonosService::renderingControl, action, arguments));
    }
    const auto results = co_await gather(std::move(requests));
    for (const auto& result : results) {
        if (!result) {
            // The failure is returned as it is, keeping its kind, cancellation included; any later
            // failures in the list are dropped.
            co_return result;
        }
    }
    co_return SonosResult<void>{};
}

struct SourceStep {
    QString action;
    SOAPArguments arguments;
};

// The actions that make the favorite the coordinator's source, in order.
std::vector<SourceStep> sourceSteps(const Favorite& favorite, const QString& coordinatorUUID) {
    // A URI without the container prefix becomes the transport URI directly, with the favorite's
    // metadata. A container instead takes three steps and ends with a queue URI built from
    // coordinatorUUID; "U1", for example, gives "x-rincon-queue:U1#0".
    if (!favorite.uri.startsWith(u"x-rincon-cpcontainer:")) {
        return {{u"SetAVTransportURI"_s,
                 {kInstance, {u"CurrentURI"_s, favorite.uri}, {u"CurrentURIMetaData"_s, favorite.metadata}}}};
    }
    // A container (album, playlist) is loaded into the queue, and the queue becomes the source.
    return {
        {u"RemoveAllTracksFromQueue"_s, {kInstance}},
        {u"AddURIToQueue"_s,
         {kInstance,
          {u"EnqueuedURI"_s, favorite.uri},
          {u"EnqueuedURIMetaData"_s, favorite.metadata},
          {u"DesiredFirstTrackNumberEnqueued"_s, u"1"_s},
          {u"EnqueueAsNext"_s, u"1"_s}}},
        {u"SetAVTransportURI"_s,
         {kInstance,
          {u"CurrentURI"_s, u"x-rincon-queue:"_s + coordinatorUUID + u"#0"_s},
          {u"CurrentURIMetaData"_s, QString()}}},
    };
}

// Arguments are built outside the co_await expressions: GCC 12 cannot keep a braced list alive across one.
Task<SonosResult<void>> startFavorite(SOAPClient soap, SleepFunction sleep, Favorite favorite, QString ip,
                                      QString coordinatorUUID) {
    Log::favorites().info("playing favorite %{private}s", favorite.title);

    // Each step must succeed before the next is sent; a queue already cleared stays cleared.
    for (SourceStep& step : sourceSteps(favorite, coordinatorUUID)) {
        // sourceSteps returns a temporary that the range-for keeps alive for the whole loop, so
        // each step's action and arguments can be moved into its command.
        const auto done = co_await command(soap, ip, SonosService::avTransport, std::move(step.action),
                                           std::move(step.arguments));
        if (!done) {
            co_return done;
        }
    }

    // The wait happens once, after all source steps and before the first Play; a failed sleep ends
    // the task with its error instead of playing.
    const auto settled = co_await sleep(SonosClient::settleWait);
    if (!settled) {
        co_return Failure{SonosFailure(settled.error())};
    }
    // A speaker still loading the new source refuses Play with 701 for a moment. A refusal on the last
    // attempt is not reported: the source has been set, and the next poll shows what the speaker does.
    const SOAPArguments playArguments = {kInstance, {u"Speed"_s, u"1"_s}};
    // With playAttempts of 3, three 701 refusals send three Plays with two retryWait sleeps
    // between them and end in success; any other failure, or a success, ends the loop at once.
    for (int attempt = 1;; ++attempt) {
        const auto played = co_await command(soap, ip, SonosService::avTransport, u"Play"_s, playArguments);
        if (played) {
            co_return played;
        }
        const SonosFailure& failure = played.error();
        // isCancelled is tested first, so a cancelled Play is returned as that cancellation and
        // never compared as an error.
        const bool notYet = !failure.isCancelled() && failure.error() == SonosError::upnp(701);
        if (!notYet) {
            co_return played;
        }
        if (attempt == SonosClient::playAttempts) {
            co_return SonosResult<void>{};
        }
        const auto waited = co_await sleep(SonosClient::retryWait);
        if (!waited) {
            co_return Failure{SonosFailure(waited.error())};
        }
    }
}

} // namespace

SonosClient::SonosClient(std::shared_ptr<HTTPTransport> transport, SleepFunction sleep)
    : soap_(std::move(transport)), sleep_(std::move(sleep)) {}

// A single Play at normal speed with no retry, unlike the one playFavorite sends.
Task<SonosResult<void>> SonosClient::play(QString ip) const {
    return command(soap_, std::move(ip), SonosService::avTransport, u"Play"_s,
                   {kInstance, {u"Speed"_s, u"1"_s}});
}

Task<SonosResult<void>> SonosClient::pause(QString ip) const {
    return command(soap_, std::move(ip), SonosService::avTransport, u"Pause"_s, {kInstance});
}

Task<SonosResult<void>> SonosClient::stop(QString ip) const {
    return command(soap_, std::move(ip), SonosService::avTransport, u"Stop"_s, {kInstance});
}

Task<SonosResult<void>> SonosClient::next(QString ip) const {
    return command(soap_, std::move(ip), SonosService::avTransport, u"Next"_s, {kInstance});
}

Task<SonosResult<void>> SonosClient::previous(QString ip) const {
    return command(soap_, std::move(ip), SonosService::avTransport, u"Previous"_s, {kInstance});
}

Task<SonosResult<void>> SonosClient::setPlayMode(PlayMode mode, QString ip) const {
    // The mode's wire text comes from the shared table; shuffleNoRepeat, for example, is sent as
    // "SHUFFLE_NOREPEAT".
    return command(soap_, std::move(ip), SonosService::avTransport, u"SetPlayMode"_s,
                   {kInstance, {u"NewPlayMode"_s, rawValue(mode)}});
}

Task<SonosResult<TransportState>> SonosClient::transportState(QString ip) const {
    return query<TransportState>(soap_, std::move(ip), SonosService::avTransport, u"GetTransportInfo"_s,
                                 {kInstance}, &readTransportState);
}

Task<SonosResult<MediaInfo>> SonosClient::mediaInfo(QString ip) const {
    return query<MediaInfo>(soap_, std::move(ip), SonosService::avTransport, u"GetMediaInfo"_s, {kInstance},
                            &readMediaInfo);
}

Task<SonosResult<TrackInfo>> SonosClient::trackInfo(QString ip) const {
    return query<TrackInfo>(soap_, std::move(ip), SonosService::avTransport, u"GetPositionInfo"_s,
                            {kInstance}, &readTrackInfo);
}

Task<SonosResult<QSet<QString>>> SonosClient::transportActions(QString ip) const {
    return query<QSet<QString>>(soap_, std::move(ip), SonosService::avTransport,
                                u"GetCurrentTransportActions"_s, {kInstance}, &readTransportActions);
}

Task<SonosResult<std::optional<PlayMode>>> SonosClient::playMode(QString ip) const {
    return query<std::optional<PlayMode>>(soap_, std::move(ip), SonosService::avTransport,
                                          u"GetTransportSettings"_s, {kInstance}, &readPlayMode);
}

Task<SonosResult<int>> SonosClient::speakerVolume(QString ip) const {
    // The speaker's own volume, on the Master channel of renderingControl; groupVolume below asks
    // groupRenderingControl with no channel, and both go through readVolume's clamp.
    return query<int>(soap_, std::move(ip), SonosService::renderingControl, u"GetVolume"_s,
                      {kInstance, kMasterChannel}, &readVolume);
}

Task<SonosResult<int>> SonosClient::groupVolume(QString ip) const {
    return query<int>(soap_, std::move(ip), SonosService::groupRenderingControl, u"GetGroupVolume"_s,
                      {kInstance}, &readVolume);
}

Task<SonosResult<bool>> SonosClient::isMuted(QString ip) const {
    return query<bool>(soap_, std::move(ip), SonosService::renderingControl, u"GetMute"_s,
                       {kInstance, kMasterChannel}, &readMute);
}

Task<SonosResult<void>> SonosClient::setVolume(int volume, QStringList ips) const {
    // The requested volume is clamped before sending, so 150 is sent as "100" to every address.
    return commandEach(
        soap_, std::move(ips), u"SetVolume"_s,
        {kInstance, kMasterChannel, {u"DesiredVolume"_s, QString::number(std::clamp(volume, 0, 100))}});
}

Task<SonosResult<void>> SonosClient::setMute(bool muted, QStringList ips) const {
    // Sent as "1" or "0", the same texts readMute accepts.
    return commandEach(soap_, std::move(ips), u"SetMute"_s,
                       {kInstance, kMasterChannel, {u"DesiredMute"_s, muted ? u"1"_s : u"0"_s}});
}

Task<SonosResult<Topology>> SonosClient::topology(QString ip) const {
    // No arguments at all, not even InstanceID; a reply larger than kMaxZoneGroupStateReplySize
    // makes the call fail as unreachable.
    return query<Topology>(soap_, std::move(ip), SonosService::zoneGroupTopology, u"GetZoneGroupState"_s, {},
                           &readTopology, kMaxZoneGroupStateReplySize);
}

Task<SonosResult<QList<Favorite>>> SonosClient::favorites(QString ip) const {
    // Browses children from index 0 and asks for at most 100 of them in one call; the reply is
    // capped by kMaxFavoritesReplySize.
    return query<QList<Favorite>>(soap_, std::move(ip), SonosService::contentDirectory, u"Browse"_s,
                                  {{u"ObjectID"_s, u"FV:2"_s},
                                   {u"BrowseFlag"_s, u"BrowseDirectChildren"_s},
                                   {u"Filter"_s, u"*"_s},
                                   {u"StartingIndex"_s, u"0"_s},
                                   {u"RequestedCount"_s, u"100"_s},
                                   {u"SortCriteria"_s, QString()}},
                                  &readFavorites, kMaxFavoritesReplySize);
}

Task<SonosResult<void>> SonosClient::playFavorite(Favorite favorite, QString coordinatorIP,
                                                  QString coordinatorUUID) const {
    return startFavorite(soap_, sleep_, std::move(favorite), std::move(coordinatorIP),
                         std::move(coordinatorUUID));
}

} // namespace tessary
