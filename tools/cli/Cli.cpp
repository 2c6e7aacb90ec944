/*
 * Runs one parsed invocation against the speakers and returns its exit status. run sends discover,
 * targets and topology straight to their handlers. Every other command first has its TARGET
 * resolved: an IP address directly, anything else through the TargetFinder, which may call back
 * into discoverDevices. Each handler awaits one operation on the shared client, prints the result
 * through print as text or JSON, and maps failures to an ExitStatus via speakerFailure or report,
 * which write to stderr. watch alone runs until a resolver stored in watchEnd_ is fired by
 * interrupt().
 */
#include "tools/cli/Cli.h"

#include "SonosKit/Discovery.h"
#include "app/HouseholdTargets.h"
#include "app/PollTargetState.h"
#include "app/ProductionParts.h"
#include "app/TargetCommands.h"
#include "app/TargetWatch.h"
#include "core/NameLookup.h"
#include "core/PlaybackCapabilities.h"
#include "core/Settings.h"
#include "platform/Log.h"
#include "tools/cli/Output.h"
#include "tools/cli/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tessary::cli {

using namespace std::chrono_literals;

namespace {

// Messages name targets and favorites by what the speakers call them.
void printError(const QString& message) {
    // The message passes through terminalSafe before local encoding. The flush makes it appear at
    // once, even while a slow search or request is still running.
    std::fprintf(stderr, "%s\n", terminalSafe(message).toLocal8Bit().constData());
    std::fflush(stderr);
}

// `status` reads the track as if every track text were shown in the status title.
Settings everyTrackText() {
    // Only these three track-text flags are set; every other setting keeps its default.
    Settings settings;
    settings.showSource = true;
    settings.showTitle = true;
    settings.showArtist = true;
    return settings;
}

QString seconds(Duration duration) {
    // Formats with three significant digits: 2 s prints "2", 0.5 s prints "0.5", and 123.4 s
    // prints "123".
    return QString::number(std::chrono::duration<double>(duration).count(), 'g', 3);
}

// A name that found no single target or favorite (`what`); several matches are told apart by their ids.
CliError nameMismatch(const NameMismatch& mismatch, const QString& what, const QString& name) {
    // Both cases exit with unknownName. An ambiguous name lists the candidate ids, joined with ",
    // ".
    if (mismatch.ambiguous()) {
        return {ExitStatus::unknownName, u"More than one %1 is called %2; use its id: %3"_s.arg(
                                             what, name, mismatch.candidateIDs.join(u", "_s))};
    }
    return {ExitStatus::unknownName, u"No such %1: %2"_s.arg(what, name)};
}

} // namespace

// Control requests use the speaker timeout, while search and description fetches share
// discoveryTransport_ with the description timeout. The probe client has its own transport. The
// finder's discover callback captures this, so any discovery it starts goes through
// discoverDevices and its progress line. The clock is passed by address, so the executor must
// outlive the Cli.
Cli::Cli(OutputFormat format, Duration listen, Progress progress, HouseholdMemory memory,
         const Executor& clock)
    : format_(format), listen_(listen), progress_(progress),
      transport_(productionTransport(Timeouts::speaker)),
      discoveryTransport_(productionTransport(Timeouts::description)), client_(transport_),
      finder_({.client = client_,
               .probe = SonosClient(productionTransport(Timeouts::probe)),
               .descriptions = discoveryTransport_,
               .discover = [this] { return discoverDevices(); },
               .clock = &clock,
               .filePath = TargetFinder::standardFilePath(),
               .memory = memory}) {}

Task<ExitStatus> Cli::run(Invocation invocation) {
    // Handles the commands that need no resolved target; all other commands fall through to target
    // resolution below.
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
    // When resolution fails, the command returns with the resolution error before any request is
    // sent to a speaker.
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
    case CommandName::watch:
        co_return co_await watch(std::move(target));
    default:
        // Only play, pause, stop, next and previous reach this line, because the others returned
        // above.
        co_return co_await transport(invocation.command, std::move(target));
    }
}

Task<ExitStatus> Cli::discover() {
    const auto devices = co_await finder_.discoverDevices();
    // Whatever the search found is printed, even an empty list, and the command still succeeds.
    print(devicesText(devices), devicesJson(devices));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::targets() {
    const auto targets = co_await finder_.discoverTargets();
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
    const auto favorites = co_await client_.favorites(favoritesIP(target));
    if (!favorites) {
        co_return speakerFailure(favorites.error(), target.label);
    }
    print(favoritesText(favorites.value()), favoritesJson(favorites.value()));
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::status(Target target) {
    // A cancelled poll carries neither state nor error, so it is reported after the switch as a
    // Cancelled failure.
    const auto poll = co_await pollTargetState(client_, target, [] { return everyTrackText(); });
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

Task<ExitStatus> Cli::transport(CommandName command, Target target) {
    // The default maps to play, and only play reaches it, because run sends no other command here.
    const auto transportCommand = [&] {
        switch (command) {
        case CommandName::pause:
            return TransportCommand::pause;
        case CommandName::stop:
            return TransportCommand::stop;
        case CommandName::next:
            return TransportCommand::next;
        case CommandName::previous:
            return TransportCommand::previous;
        default:
            return TransportCommand::play;
        }
    }();
    const auto result = co_await sendTransportCommand(client_, target, transportCommand);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::volume(Target target, VolumeRequest request) {
    // Both paths yield the level that was sent, printed as "35\n" or {"volume": 35}.
    auto change = request.mode == VolumeRequest::Mode::step
                      ? stepTargetVolume(client_, target, request.amount)
                      : setTargetVolume(client_, target, request.amount);
    const auto level = co_await std::move(change);
    if (!level) {
        co_return speakerFailure(level.error(), target.label);
    }
    print(QString::number(level.value()) + QLatin1Char('\n'), QJsonObject{{u"volume"_s, level.value()}});
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::mute(Target target, Switch setting) {
    const auto result = co_await setTargetMute(client_, target, setting == Switch::on ? Mute::on : Mute::off);
    if (!result) {
        co_return speakerFailure(result.error(), target.label);
    }
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::shuffle(Target target, Switch setting) {
    const auto mode =
        co_await setTargetShuffle(client_, target, setting == Switch::on ? Shuffle::on : Shuffle::off);
    if (!mode) {
        // Any other kind of error carries no speaker failure to describe, so it gets the general
        // message with the speakerError status.
        if (const auto* failure = std::get_if<SonosFailure>(&mode.error())) {
            co_return speakerFailure(*failure, target.label);
        }
        co_return report({ExitStatus::speakerError, u"Not available right now"_s});
    }
    print(rawValue(mode.value()) + QLatin1Char('\n'), QJsonObject{{u"playMode"_s, rawValue(mode.value())}});
    co_return ExitStatus::success;
}

Task<ExitStatus> Cli::playFavorite(Target target, QString name) {
    const auto played = co_await playFavoriteNamed(client_, target, name);
    if (played) {
        co_return ExitStatus::success;
    }
    // Three errors are possible: a speaker failure, a name that matches no favorite or several
    // favorites, or the case handled last.
    const auto& failure = played.error();
    if (const auto* speaker = std::get_if<SonosFailure>(&failure)) {
        co_return speakerFailure(*speaker, target.label);
    }
    if (const auto* mismatch = std::get_if<NameMismatch>(&failure)) {
        co_return report(nameMismatch(*mismatch, u"favorite"_s, name));
    }
    // Only a speaker that gave neither its topology nor its description: it cannot be told which queue to
    // use.
    co_return report(
        {ExitStatus::speakerError,
         u"Can't play a favorite on %1: the speaker that leads its group is not known"_s.arg(target.label)});
}

// The status once, then what changed of it: the rows that changed as text, the whole object again as JSON.
Task<ExitStatus> Cli::watch(Target target) {
    // `shown` holds the bytes of the last complete output, so each new state prints only what
    // differs from it.
    Executor& executor = co_await currentExecutor();
    QByteArray shown;
    std::optional<std::pair<SonosError, QString>> lost; // why, and the label of the target as it was
    TargetWatch watch(
        executor, {.client = client_,
                   .eventTransport = transport_,
                   .settings = [] { return everyTrackText(); },
                   .onState =
                       [this, &shown](const Target& target, const PolledState& state) {
                           QByteArray now;
                           QByteArray changed;
                           if (format_ == OutputFormat::json) {
                               now = terminalSafeJSON(
                                   QJsonDocument(statusJson(state)).toJson(QJsonDocument::Compact) + '\n');
                               // In JSON form the whole line is written again only when its bytes
                               // differ from the last line.
                               changed = now == shown ? QByteArray() : now;
                           } else {
                               const auto text = statusText(target.label, state);
                               now = text.toUtf8();
                               // Text form compares the new status text against the last one,
                               // which `shown` holds as UTF-8 before any terminalSafe step.
                               changed =
                                   terminalSafe(changedLines(QString::fromUtf8(shown), text)).toLocal8Bit();
                           }
                           shown = now;
                           // write ignores empty bytes, so a state with no change prints nothing.
                           write(changed);
                       },
                   .onLost =
                       [this, &lost](const Target& target, const SonosError& error) {
                           // A lost target is recorded first and then ends the wait through
                           // interrupt(), the same way a signal would.
                           lost.emplace(error, target.label);
                           interrupt();
                       }});
    watch.start(std::move(target));
    // The watch suspends here until watchEnd_ is called. Keeping the resolver in a member lets
    // interrupt() reach it from outside this coroutine.
    co_await awaitCompletion<bool>([this](Resolver<bool> end) { watchEnd_ = end; });
    // The resolver is cleared so that a later interrupt() returns false instead of firing a wait
    // that has already ended.
    watchEnd_.reset();
    auto status = ExitStatus::success;
    if (lost) {
        status = speakerFailure(lost->first, lost->second);
        endingStatus_ = status;
    }
    // The callbacks capture `shown` and `lost` by reference from this frame, so the watch must
    // finish stopping before the coroutine returns.
    co_await watch.stop();
    co_return status;
}

// Returns false when no watch is waiting, for example during any other command.
bool Cli::interrupt() {
    if (!watchEnd_) {
        return false;
    }
    (*watchEnd_)(true);
    return true;
}

Task<std::vector<SonosDevice>> Cli::discoverDevices() {
    if (progress_ == Progress::shown) {
        // The progress line goes to stderr, so stdout keeps only the command's output, and in JSON
        // form stays parseable.
        printError(u"Looking for speakers (%1 s)..."_s.arg(seconds(listen_)));
    }
    co_return co_await Discovery::discover(discoveryTransport_, listen_);
}

Task<CliResult<Target>> Cli::resolveTarget(QString name) {
    // An IP address skips the finder and any discovery; only the speaker at that address is asked.
    if (isSpeakerAddress(name)) {
        const auto target = co_await targetAtAddress(client_, discoveryTransport_, name);
        if (!target) {
            co_return Failure{CliError{ExitStatus::speakerError, actionFailureMessage(target.error(), name)}};
        }
        co_return target.value();
    }
    auto found = co_await finder_.findTarget(name);
    if (!found) {
        co_return Failure{nameMismatch(found.error(), u"target"_s, name)};
    }
    co_return std::move(found).value();
}

// The failure is written to the log before its message is reported to the user.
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
        // A value that is neither an array nor an object becomes an empty object, because toObject
        // returns an empty object for any other type.
        const auto document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
        bytes = terminalSafeJSON(document.toJson(QJsonDocument::Indented));
    } else {
        bytes = terminalSafe(text).toLocal8Bit();
    }
    write(bytes);
}

void Cli::write(const QByteArray& bytes) {
    // An empty output writes and flushes nothing.
    if (bytes.isEmpty()) {
        return;
    }
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace tessary::cli
