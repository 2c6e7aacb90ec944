#include "tools/cli/Cli.h"

#include "SonosKit/Discovery.h"
#include "SonosKit/URLSessionTransport.h"
#include "app/PollTargetState.h"
#include "core/PlaybackCapabilities.h"
#include "core/Settings.h"
#include "platform/Log.h"
#include "tools/cli/Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace tessary::cli {

using namespace std::chrono_literals;

namespace {

// The tray program's two timeouts: speaker requests, and description fetches during discovery.
constexpr Duration kRequestTimeout = 5s;
constexpr Duration kDescriptionTimeout = 3s;

void printError(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// `status` reads the track as if every track text were shown in the status title.
Settings everyTrackText() {
    Settings settings;
    settings.showSource = true;
    settings.showTitle = true;
    settings.showArtist = true;
    return settings;
}

QString seconds(Duration duration) {
    return QString::number(std::chrono::duration<double>(duration).count(), 'g', 3);
}

// Several matches of one name: the ids tell them apart.
template <typename Range, typename Id>
QString idsOf(const Range& matches, Id id) {
    QStringList ids;
    for (const auto& match : matches) {
        ids << id(match);
    }
    return ids.join(QStringLiteral(", "));
}

} // namespace

Cli::Cli(OutputFormat format, Duration listen, Progress progress)
    : format_(format), listen_(listen), progress_(progress),
      transport_(std::make_shared<URLSessionTransport>(kRequestTimeout)),
      discoveryTransport_(std::make_shared<URLSessionTransport>(kDescriptionTimeout)), client_(transport_) {}

Task<ExitStatus> Cli::run(Invocation invocation) {
    switch (invocation.command) {
    case CommandName::discover:
        co_return co_await discover();
    case CommandName::targets:
        co_return co_await targets();
    case CommandName::topology:
        co_return co_await topology(invocation.target);
    default:
        break;
    }
    auto resolved = co_await resolveTarget(invocation.target);
    if (!resolved) {
        co_return report(resolved.error());
    }
    auto target = std::move(resolved).value();
    switch (invocation.command) {
    case CommandName::favorites:
        co_return co_await favorites(std::move(target));
    case CommandName::status:
        co_return co_await status(std::move(target));
    case CommandName::volume:
        co_return co_await volume(std::move(target), invocation.volume);
    case CommandName::mute:
        co_return co_await mute(std::move(target), invocation.setting);
    case CommandName::shuffle:
        co_return co_await shuffle(std::move(target), invocation.setting);
    case CommandName::playFavorite:
        co_return co_await playFavorite(std::move(target), invocation.favorite);
    default:
        co_return co_await transport(invocation.command, std::move(target));
    }
}

Task<ExitStatus> Cli::discover() {
    const auto devices = co_await discoverDevices();
    print(devicesText(devices), devicesJson(devices));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::targets() {
    const auto targets = co_await householdTargets();
    print(targetsText(targets), targetsJson(targets));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::topology(QString ip) {
    const auto topology = co_await client_.topology(ip);
    if (!topology) {
        co_return speakerFailure(topology.error(), ip);
    }
    print(topologyText(topology.value()), topologyJson(topology.value()));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::favorites(Target target) {
    const auto favorites = co_await client_.favorites(target.ip);
    if (!favorites) {
        co_return speakerFailure(favorites.error(), target.label);
    }
    print(favoritesText(favorites.value()), favoritesJson(favorites.value()));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::status(Target target) {
    const auto poll = co_await pollTargetState(client_, target, everyTrackText());
    switch (poll.outcome) {
    case PollOutcome::success:
        print(statusText(target.label, *poll.state), statusJson(*poll.state));
        co_return ExitStatus::success;
    case PollOutcome::failure:
        co_return speakerFailure(*poll.error, target.label);
    case PollOutcome::cancelled:
        break;
    }
    co_return speakerFailure(Cancelled{}, target.label);
}

// Transport commands go to the coordinator, so that a speaker of a group plays, pauses and skips the group.
Task<ExitStatus> Cli::transport(CommandName command, Target target) {
    auto request = [&] {
        switch (command) {
        case CommandName::pause:
            return client_.pause(target.coordinatorIP);
        case CommandName::stop:
            return client_.stop(target.coordinatorIP);
        case CommandName::next:
            return client_.next(target.coordinatorIP);
        case CommandName::previous:
            return client_.previous(target.coordinatorIP);
        default:
            return client_.play(target.coordinatorIP);
        }
    }();
    const auto result = co_await std::move(request);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    co_return ExitStatus::success;
}

// A step starts from the volume the status shows: a group's from its coordinator, a speaker's own. Every
// member then gets the same absolute value, clamped to 0-100.
Task<ExitStatus> Cli::volume(Target target, VolumeRequest request) {
    int level = request.amount;
    if (request.mode == VolumeRequest::Mode::step) {
        auto currentRequest = target.kind == TargetKind::group ? client_.groupVolume(target.coordinatorIP)
                                                               : client_.speakerVolume(target.ip);
        const auto current = co_await std::move(currentRequest);
        if (!current) {
            co_return speakerFailure(current.error(), target.label);
        }
        level = current.value() + request.amount;
    }
    level = std::clamp(level, 0, 100);
    const auto result = co_await client_.setVolume(level, target.memberIPs);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    print(QString::number(level) + QLatin1Char('\n'), QJsonObject{{QStringLiteral("volume"), level}});
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::mute(Target target, Switch setting) {
    const auto result = co_await client_.setMute(setting == Switch::on, target.memberIPs);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    co_return ExitStatus::success;
}

// As the tray's shuffle toggle: only for queue playback with a known play mode, switching shuffle on or off
// while keeping the repeat setting the speaker has now; nothing is sent when the speaker is there already.
Task<ExitStatus> Cli::shuffle(Target target, Switch setting) {
    const auto media = co_await client_.mediaInfo(target.coordinatorIP);
    if (!media) {
        co_return speakerFailure(media.error(), target.label);
    }
    const auto mode = co_await client_.playMode(target.coordinatorIP);
    if (!mode) {
        co_return speakerFailure(mode.error(), target.label);
    }
    const auto playback = PlaybackCapabilities::from(std::nullopt, mode.value(), media.value().uri);
    if (!playback.showsShuffle()) {
        co_return report({ExitStatus::speakerError, QStringLiteral("Not available right now")});
    }
    const auto current = *playback.playMode;
    const auto desired = withShuffle(current, setting == Switch::on ? Shuffle::on : Shuffle::off);
    if (desired != current) {
        const auto result = co_await client_.setPlayMode(desired, target.coordinatorIP);
        if (!result) {
            co_return speakerFailure(result.error(), target.label);
        }
    }
    print(rawValue(desired) + QLatin1Char('\n'),
          QJsonObject{{QStringLiteral("playMode"), rawValue(desired)}});
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::playFavorite(Target target, QString name) {
    const auto favorites = co_await client_.favorites(target.ip);
    if (!favorites) {
        co_return speakerFailure(favorites.error(), target.label);
    }
    std::optional<Favorite> chosen;
    for (const auto& favorite : favorites.value()) {
        if (favorite.id == name) {
            chosen = favorite;
            break;
        }
    }
    if (!chosen) {
        QList<Favorite> titled;
        std::copy_if(favorites.value().begin(), favorites.value().end(), std::back_inserter(titled),
                     [&](const Favorite& favorite) { return favorite.title == name; });
        if (titled.size() > 1) {
            co_return report({ExitStatus::unknownName,
                              QStringLiteral("More than one favorite is called %1; use its id: %2")
                                  .arg(name, idsOf(titled, [](const Favorite& f) { return f.id; }))});
        }
        if (titled.isEmpty()) {
            co_return report({ExitStatus::unknownName, QStringLiteral("No such favorite: %1").arg(name)});
        }
        chosen = titled.front();
    }
    const auto result = co_await client_.playFavorite(*chosen, target.coordinatorIP, target.coordinatorUUID);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    co_return ExitStatus::success;
}

Task<std::vector<SonosDevice>> Cli::discoverDevices() {
    if (progress_ == Progress::shown) {
        printError(QStringLiteral("Looking for speakers (%1 s)...").arg(seconds(listen_)));
    }
    co_return co_await Discovery::discover(discoveryTransport_, listen_);
}

// As the tray program builds its targets: the first speaker found is asked for the topology; when it has
// none to give, every speaker found is a target of its own.
Task<std::vector<Target>> Cli::householdTargets() {
    const auto devices = co_await discoverDevices();
    if (devices.empty()) {
        co_return std::vector<Target>{};
    }
    const auto topology = co_await client_.topology(devices.front().ip);
    if (!topology || topology.value().groups.isEmpty()) {
        co_return buildTargets(devices, std::nullopt);
    }
    co_return buildTargets(devices, topology.value());
}

Task<CliResult<Target>> Cli::resolveTarget(QString name) {
    if (isSpeakerAddress(name)) {
        co_return co_await targetAt(name);
    }
    const auto targets = co_await householdTargets();
    const auto byId =
        std::find_if(targets.begin(), targets.end(), [&](const Target& t) { return t.id == name; });
    if (byId != targets.end()) {
        co_return *byId;
    }
    std::vector<Target> labelled;
    std::copy_if(targets.begin(), targets.end(), std::back_inserter(labelled),
                 [&](const Target& target) { return target.label == name; });
    if (labelled.size() == 1) {
        co_return labelled.front();
    }
    if (labelled.empty()) {
        co_return Failure{CliError{ExitStatus::unknownName, QStringLiteral("No such target: %1").arg(name)}};
    }
    co_return Failure{CliError{ExitStatus::unknownName,
                               QStringLiteral("More than one target is called %1; use its id: %2")
                                   .arg(name, idsOf(labelled, [](const Target& t) { return t.id; }))}};
}

// A speaker named by its address, without discovery: its own topology says which group it is in and who
// coordinates it. When the topology does not list that address, the speaker's description names it, and
// failing that it stands alone under its address.
Task<CliResult<Target>> Cli::targetAt(QString ip) {
    const auto topology = co_await client_.topology(ip);
    if (!topology &&
        (topology.error().isCancelled() || topology.error().error().kind == SonosError::Kind::unreachable)) {
        co_return Failure{CliError{ExitStatus::speakerError, actionFailureMessage(topology.error(), ip)}};
    }
    const auto targets = topology ? buildTargets({}, topology.value()) : std::vector<Target>{};
    const auto atAddress = std::find_if(targets.begin(), targets.end(), [&](const Target& target) {
        return target.kind == TargetKind::speaker && target.ip == ip;
    });
    if (atAddress != targets.end()) {
        co_return *atAddress;
    }
    const QUrl description(QStringLiteral("http://%1:1400/xml/device_description.xml").arg(ip));
    const auto device = co_await Discovery::fetchDevice(description, discoveryTransport_);
    if (!device) {
        co_return Target{QString(), TargetKind::speaker, ip, ip, ip, QString(), {ip}};
    }
    const auto id = QStringLiteral("speaker:") + bareUUID(device->udn);
    const auto sameSpeaker =
        std::find_if(targets.begin(), targets.end(), [&](const Target& target) { return target.id == id; });
    if (sameSpeaker != targets.end()) {
        co_return *sameSpeaker;
    }
    co_return buildTargets({*device}, std::nullopt).front();
}

ExitStatus Cli::speakerFailure(const SonosFailure& failure, const QString& label) {
    Log::playback().error("action failed: %{public}s", failure.description());
    return report({ExitStatus::speakerError, actionFailureMessage(failure, label)});
}

ExitStatus Cli::report(const CliError& error) {
    printError(error.message);
    return error.status;
}

void Cli::print(const QString& text, const QJsonValue& json) {
    QByteArray bytes;
    if (format_ == OutputFormat::json) {
        const auto document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
        bytes = document.toJson(QJsonDocument::Indented);
    } else {
        bytes = text.toLocal8Bit();
    }
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace tessary::cli
