/*
 * Turns the command-line words into one ParsedArguments value without touching the network.
 * parseArguments walks the words once, acting on options wherever they stand and collecting every
 * other word as positional. It then looks up the first positional word in kCommands and hands the
 * rest to readCommandArguments, which checks their count against that command's syntax text and
 * fills the Invocation. Help, version and target-name requests return as soon as their option is
 * seen, before any command is checked. Any other problem returns a UsageError carrying the message
 * to print.
 */
#include "tools/cli/Arguments.h"

#include "tessary/Version.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tessary::cli {

namespace {

// One row ties a command word to its CommandName and its argument text. The number of
// space-separated words in `arguments` is the number of positional words the command takes:
// "TARGET N|+N|-N" counts two, and "" counts none.
struct CommandSyntax {
    const char16_t* name;
    CommandName command;
    const char16_t* arguments; // the positional arguments after the name, as --help writes them
};

// Searched in order with an exact, case-sensitive match, so "Play" is an unknown command. The
// usage line printed for a wrong argument count is built from these rows.
constexpr CommandSyntax kCommands[] = {
    {u"discover", CommandName::discover, u""},
    {u"targets", CommandName::targets, u""},
    {u"topology", CommandName::topology, u"IP"},
    {u"favorites", CommandName::favorites, u"TARGET"},
    {u"status", CommandName::status, u"TARGET"},
    {u"play", CommandName::play, u"TARGET"},
    {u"pause", CommandName::pause, u"TARGET"},
    {u"stop", CommandName::stop, u"TARGET"},
    {u"next", CommandName::next, u"TARGET"},
    {u"previous", CommandName::previous, u"TARGET"},
    {u"volume", CommandName::volume, u"TARGET N|+N|-N"},
    {u"mute", CommandName::mute, u"TARGET on|off"},
    {u"shuffle", CommandName::shuffle, u"TARGET on|off"},
    {u"play-favorite", CommandName::playFavorite, u"TARGET FAVORITE"},
    {u"watch", CommandName::watch, u"TARGET"},
};

// Far beyond any useful window, and well inside what the search accepts (below 2^31 ms).
constexpr double kLongestListenSeconds = 600;

UsageError usage(const QString& message) {
    return UsageError{message};
}

// Returns a pointer into the static table, which stays valid for the whole run, or nullptr for a
// word that names no command.
const CommandSyntax* commandNamed(const QString& name) {
    for (const auto& syntax : kCommands) {
        if (name == QStringView(syntax.name)) {
            return &syntax;
        }
    }
    return nullptr;
}

std::optional<Duration> listenWindow(const QString& text) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestListenSeconds) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// "42" gives set 42, "+5" gives step 5, and "-5" gives step -5. This function does not limit the
// amount to 0–100.
std::optional<VolumeRequest> volumeRequest(const QString& text) {
    // Anchored at both ends of the text: `$` alone would also accept a trailing line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"([+-]?)([0-9]{1,9})"_s));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // At most nine digits (999999999) always fit in an int, so toInt cannot overflow here.
    const int amount = match.captured(2).toInt();
    const auto sign = match.captured(1);
    if (sign.isEmpty()) {
        return VolumeRequest{VolumeRequest::Mode::set, amount};
    }
    return VolumeRequest{VolumeRequest::Mode::step, sign == QLatin1String("-") ? -amount : amount};
}

std::optional<Switch> switchNamed(const QString& text) {
    if (text == QLatin1String("on")) {
        return Switch::on;
    }
    if (text == QLatin1String("off")) {
        return Switch::off;
    }
    return std::nullopt;
}

// A single dash followed by a digit is a negative volume step, and "-" alone is an argument too.
bool looksLikeOption(const QString& argument) {
    // "--" is itself treated as an option, so the parse loop can see it and end option parsing.
    // "--5" also counts as an option, because its second character is a dash, and is reported as
    // unknown.
    return argument.size() > 1 && argument.front() == QLatin1Char('-') && !argument.at(1).isDigit();
}

// Fills the command's own arguments from the positional ones after its name.
std::optional<UsageError> readCommandArguments(const CommandSyntax& syntax, const QStringList& positional,
                                               Invocation& invocation) {
    // The syntax text is converted here only to count its words and to build messages. For "TARGET
    // on|off" there is one space, so two words are expected.
    const QString name = QString::fromUtf16(syntax.name);
    const QString wanted = QString::fromUtf16(syntax.arguments);
    const auto expected = wanted.isEmpty() ? 0 : wanted.count(QLatin1Char(' ')) + 1;
    // Too many words are refused just as too few are. A command that takes arguments answers with
    // its full usage line, built from the table.
    if (positional.size() != expected) {
        return usage(expected == 0 ? u"%1 takes no arguments"_s.arg(name)
                                   : u"usage: tessary-cli [--json] %1 %2"_s.arg(name, wanted));
    }
    if (expected > 0) {
        // In every command that takes arguments, the first word is the target; for topology it is
        // the IP address.
        invocation.target = positional[0];
        // No id, label or address holds one; a stray line break from a script is a mistake, not a name.
        const bool control = std::any_of(invocation.target.begin(), invocation.target.end(),
                                         [](QChar c) { return c.category() == QChar::Other_Control; });
        if (control) {
            return usage(u"%1 needs a target without line breaks or other control characters"_s.arg(name));
        }
    }
    // Only commands whose second word needs reading have a case here. Commands that take only a
    // target, or no arguments, fall to default with nothing more to check.
    switch (syntax.command) {
    case CommandName::topology:
        if (!isSpeakerAddress(invocation.target)) {
            return usage(u"topology needs a speaker's IP address, not %1"_s.arg(invocation.target));
        }
        break;
    case CommandName::volume: {
        // positional[1] exists here because the count check above required exactly two words for
        // volume.
        const auto request = volumeRequest(positional[1]);
        if (!request) {
            return usage(u"volume needs N, +N or -N (whole numbers), not %1"_s.arg(positional[1]));
        }
        invocation.volume = *request;
        break;
    }
    case CommandName::mute:
    case CommandName::shuffle: {
        const auto setting = switchNamed(positional[1]);
        if (!setting) {
            return usage(u"%1 needs on or off, not %2"_s.arg(name, positional[1]));
        }
        invocation.setting = *setting;
        break;
    }
    case CommandName::playFavorite:
        // The favorite is kept exactly as given; it does not get the control-character check that
        // the target gets.
        invocation.favorite = positional[1];
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

bool isSpeakerAddress(const QString& text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?["
        "0-9])){3}"_s));
    return pattern.match(text).hasMatch();
}

// Options and positional words may mix: ["volume", "Kitchen", "-5", "--json"] gives positional
// words volume, Kitchen and -5, with JSON output. Repeated options are allowed, and for --listen
// the last value wins.
ParsedArguments parseArguments(const QStringList& arguments) {
    Invocation invocation;
    QStringList positional;
    bool optionsEnded = false;
    bool discoverAlways = false;
    bool noCache = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // After "--", every word is positional, even "--json".
        if (optionsEnded || !looksLikeOption(argument)) {
            positional << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // These requests end the walk at once, left to right. "bogus --help" therefore returns
            // HelpRequest, because the command is never looked up. "--bogus --help" is an unknown
            // option, because --bogus is seen first.
            return HelpRequest{};
        } else if (argument == QLatin1String("--version")) {
            return VersionRequest{};
        } else if (argument == QLatin1String("--complete-targets")) {
            return TargetNamesRequest{};
        } else if (argument == QLatin1String("--discover")) {
            discoverAlways = true;
        } else if (argument == QLatin1String("--no-cache")) {
            noCache = true;
        } else if (argument == QLatin1String("--json")) {
            invocation.format = OutputFormat::json;
        } else if (argument == QLatin1String("--listen") || argument.startsWith(QLatin1String("--listen="))) {
            // "--listen=3" takes everything after the first '=', so "--listen=" yields an empty
            // value that listenWindow refuses. "--listen 3" consumes the next word even if it
            // looks like an option, and ++i stops the loop from reading that word again.
            QString value;
            if (argument.contains(QLatin1Char('='))) {
                value = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                return usage(u"--listen needs a number of seconds"_s);
            }
            const auto listen = listenWindow(value);
            if (!listen) {
                return usage(u"--listen needs a number of seconds above 0 and at most %1, not %2"_s
                                 .arg(kLongestListenSeconds)
                                 .arg(value));
            }
            invocation.listen = *listen;
        } else {
            return usage(u"unknown option %1"_s.arg(argument));
        }
    }
    // This is reached, for example, by "--json" alone.
    if (positional.isEmpty()) {
        return usage(u"no command given"_s);
    }
    const auto* syntax = commandNamed(positional.front());
    if (syntax == nullptr) {
        return usage(u"unknown command %1"_s.arg(positional.front()));
    }
    invocation.command = syntax->command;
    // --no-cache wins when both --no-cache and --discover are given.
    invocation.memory = noCache          ? HouseholdMemory::off
                        : discoverAlways ? HouseholdMemory::searchAlways
                                         : HouseholdMemory::recallFirst;
    // mid(1) drops the command word, so readCommandArguments sees only the command's own
    // arguments.
    if (auto error = readCommandArguments(*syntax, positional.mid(1), invocation)) {
        return *error;
    }
    return invocation;
}

// The usage lines for wrong argument counts come from kCommands, while this text is written out
// separately. A change to a command's syntax therefore has to be made in both places.
QString helpText() {
    return uR"(Usage: tessary-cli [--json] [--listen SECONDS] [--discover] [--no-cache] COMMAND [ARGS]

Controls the Sonos speakers on the local network from a terminal or a script.

Commands:
  discover                    the speakers that answer a search: room, IP, UDN
  targets                     every group and speaker that can be controlled:
                              id, kind, label, IP, coordinator IP, member IPs
  topology IP                 the groups and their members, as the speaker at IP reports them
  favorites TARGET            the Sonos favorites: id, kind, title, subtitle
  status TARGET               transport state, volume, mute, actions, play mode, what plays
  play TARGET                 start playback (on the group's coordinator)
  pause TARGET                pause
  stop TARGET                 stop
  next TARGET                 skip to the next track
  previous TARGET             go back to the previous track
  volume TARGET N|+N|-N       set the volume (0-100), or step it from the current volume, on
                              every member; prints the volume sent
  mute TARGET on|off          mute or unmute every member
  shuffle TARGET on|off       shuffle the queue on or off, keeping the repeat setting; prints
                              the play mode
  play-favorite TARGET FAVORITE
                              play a favorite, given by its id or its exact title
  watch TARGET                what status prints, then each line of it that changes, as it
                              changes, until interrupted

TARGET is a target id ("group:RINCON_...", "speaker:RINCON_..."), a target's exact label ("Kitchen",
"Kitchen + Den") or a speaker's IP address. An IP address needs no discovery. An id or a label is
first looked up in the topology of a speaker remembered from the last discovery, which takes one
request; when none answers, or the name is not there, a discovery finds it (2 seconds).

watch polls the target as the tray program does (every 5 seconds) and subscribes to its speakers'
events, so that a change made elsewhere shows at once; where events cannot arrive, the polls still
show it. With --json it writes status's object on one line, again whenever any of it changes.
Ctrl+C (SIGINT) or SIGTERM ends it with exit status 0, after it unsubscribes (one second at most).
When the target stops answering (its first poll, or three polls in a row) it says so as status
does and exits with status 1.

Every discovery that finds speakers remembers them in $XDG_CACHE_HOME/tessary/household.json
(~/.cache/tessary/household.json when XDG_CACHE_HOME is not set): each speaker's location, UUID,
room name and when it was seen.

Options:
  --json                      write the output as JSON: play modes and transport states as the
                              speakers name them, absent values as null
  --listen SECONDS            how long discovery listens for answers (default 2)
  --discover                  find the target by a discovery even when a remembered speaker
                              could tell
  --no-cache                  neither read nor write the remembered household
  -h, --help                  show this text
  --version                   show the version

Exit status: 0 done, 1 a speaker failed ("Not available right now", "Couldn't reach Kitchen"),
2 a usage error, 3 no such target or favorite.

The library's log lines are off; QT_LOGGING_RULES="org.tessary.Tessary2.*=true" shows them.
)"_s;
}

// kVersion is read as Latin-1, and the text ends with a line break.
QString versionText() {
    return u"tessary-cli %1\n"_s.arg(QString::fromLatin1(kVersion));
}

} // namespace tessary::cli
