// Arguments: what one run of tessary-cli is asked to do, read from its command line. Pure values and a pure
// parser, so the program's entry can tell a usage error (exit status 2) from a command before anything
// touches the network.
#pragma once

#include "app/ProductionParts.h"
#include "app/TargetFinder.h"
#include "platform/Executor.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

namespace tessary::cli {

enum class CommandName {
    discover,
    targets,
    topology,
    favorites,
    status,
    play,
    pause,
    stop,
    next,
    previous,
    volume,
    mute,
    shuffle,
    playFavorite,
    watch,
};

enum class OutputFormat { text, json };

enum class Switch { off, on };

// `volume TARGET N` sets N; `+N` and `-N` step from the current volume.
struct VolumeRequest {
    enum class Mode { set, step };
    Mode mode = Mode::set;
    int amount = 0; // the level to set, or the signed step

    bool operator==(const VolumeRequest&) const = default;
};

inline constexpr Duration kDefaultListen = Timeouts::discoveryWindow;

struct Invocation {
    CommandName command = CommandName::discover;
    OutputFormat format = OutputFormat::text;
    Duration listen = kDefaultListen; // SSDP listening window, wherever discovery runs
    QString target;                   // TARGET, or the address of `topology`
    QString favorite;                 // play-favorite: an id or an exact title
    VolumeRequest volume;
    Switch setting = Switch::off; // mute, shuffle
    // --discover searches even when a remembered speaker could answer; --no-cache neither reads nor writes
    // the household file.
    HouseholdMemory memory = HouseholdMemory::recallFirst;

    bool operator==(const Invocation&) const = default;
};

struct HelpRequest {
    bool operator==(const HelpRequest&) const = default;
};

struct VersionRequest {
    bool operator==(const VersionRequest&) const = default;
};

// The hidden --complete-targets: the remembered targets' names for the shell's completion, from the
// household file alone, never from the network.
struct TargetNamesRequest {
    bool operator==(const TargetNamesRequest&) const = default;
};

struct UsageError {
    QString message;
    bool operator==(const UsageError&) const = default;
};

using ParsedArguments = std::variant<Invocation, HelpRequest, VersionRequest, TargetNamesRequest, UsageError>;

// `arguments` without the program name. Options may stand anywhere; "--" ends them, and "-5" is an
// argument (a volume step), not an option.
ParsedArguments parseArguments(const QStringList& arguments);

// A dotted IPv4 address such as 192.168.1.10: what names a speaker directly.
bool isSpeakerAddress(const QString& text);

// What `--help` prints: every command, its arguments and its output. The manual page is made from it.
QString helpText();

// What `--version` prints: "tessary-cli" and the version.
QString versionText();

} // namespace tessary::cli
