/*
 * Computes the status icon and the status text from plain inputs. statusTitle either shortens a
 * transient message, or gathers the enabled pieces and cuts each to the piece budget. It then
 * composes them at falling levels of detail until the result fits the title budget, and cuts the
 * last attempt with an ellipsis. shortened walks grapheme clusters, so its cut falls between
 * clusters unless the first cluster alone overruns the unit bound.
 */
#include "core/StatusTitle.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// The same table serves both directions, for rawValue and for statusIconFromRaw.
constexpr std::array<std::pair<StatusIcon, QLatin1StringView>, 5> kIconNames = {{
    {StatusIcon::disconnected, QLatin1StringView("signal-slash")},
    {StatusIcon::noSelection, QLatin1StringView("speaker")},
    {StatusIcon::play, QLatin1StringView("play")},
    {StatusIcon::pause, QLatin1StringView("pause")},
    {StatusIcon::warning, QLatin1StringView("exclamation")},
}};

const QString kEllipsis = u"\u2026"_s;

struct Budget {
    qsizetype clusters;
    qsizetype units;
};
constexpr Budget kTitleBudget{kStatusTitleBudget, kStatusTitleUnitBudget};
constexpr Budget kPieceBudget{kStatusTitlePieceBudget, kStatusTitlePieceUnitBudget};
constexpr Budget kTransientBudget{kStatusTitleTransientBudget, kStatusTitleTransientUnitBudget};

// The text when it fits the budget, else as much of it as leaves room for "…" under both bounds, and "…".
// Only the first units + 1 code units are looked at, so a huge text costs no more than a short one.
QString shortened(const QString& text, Budget budget) {
    // One unit past the budget is enough to tell that the text overruns it.
    const QStringView head = QStringView(text).first(std::min(text.size(), budget.units + 1));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head.data(), head.size());
    qsizetype clusters = 0;
    qsizetype cut = 0; // the end of the longest start that leaves room for the ellipsis
    // Example with a budget of 25 clusters and 30 ASCII letters: cut follows the boundaries up to
    // 24. The 25th letter fits but leaves no room for the ellipsis, and the 26th overruns. The
    // result is 24 letters plus the ellipsis, 25 clusters in all.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        ++clusters;
        if (clusters > budget.clusters || next > budget.units) {
            if (cut == 0) {
                // The first cluster alone is too long: cut inside it, between two code points.
                cut = budget.units - 1;
                // Stepping back from a high surrogate keeps a surrogate pair whole.
                if (text[cut - 1].isHighSurrogate()) {
                    --cut;
                }
            }
            return text.left(cut) + kEllipsis;
        }
        // The test is strictly below both bounds, so one cluster and one unit stay free for the
        // ellipsis.
        if (clusters < budget.clusters && next < budget.units) {
            cut = next;
        }
    }
    return text;
}

bool fits(const QString& text, Budget budget) {
    return text.size() <= budget.units && graphemeCount(text) <= budget.clusters;
}

enum class Detail { full, titleOnly, none };

// The parts that may be shown, each piece already shortened; composing drops pieces by detail level.
struct TitleParts {
    std::optional<QString> speaker;
    std::optional<QString> source;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> volume;
};

TitleParts shownParts(const StatusTitleInput& input) {
    const Settings& settings = input.settings;
    const NowPlaying& playing = input.nowPlaying;
    // Shown pieces are cut to the piece budget; the speaker label set below is not.
    const auto piece = [](bool shown, const std::optional<QString>& text) -> std::optional<QString> {
        if (!shown || !text) {
            return std::nullopt;
        }
        return shortened(*text, kPieceBudget);
    };
    TitleParts parts;
    if (settings.showSpeakerName) {
        parts.speaker = input.targetLabel;
    }
    parts.source = piece(settings.showSource, playing.source);
    parts.title = piece(settings.showTitle, playing.title);
    parts.artist = piece(settings.showArtist, playing.artist);
    // A recent volume change puts the volume in even when the setting hides it, but only if a
    // volume is known.
    if (input.volume && (settings.showVolume || input.volumeShown)) {
        parts.volume = QString::number(*input.volume) + QLatin1Char('%');
    }
    return parts;
}

QString compose(const TitleParts& shown, Detail detail) {
    QStringList parts;
    if (shown.speaker) {
        parts.append(*shown.speaker);
    }
    if (shown.source) {
        parts.append(*shown.source);
    }
    QStringList pieces;
    // titleOnly drops the artist, and none drops the title as well; speaker, source and volume
    // stay at every level.
    if (detail != Detail::none && shown.title) {
        pieces.append(*shown.title);
    }
    if (detail == Detail::full && shown.artist) {
        pieces.append(*shown.artist);
    }
    if (!pieces.isEmpty()) {
        // Title and artist are joined by an en dash, and the other parts by a middle dot.
        parts.append(pieces.join(u" \u2013 "_s));
    }
    if (shown.volume) {
        parts.append(*shown.volume);
    }
    return parts.join(u" \u00B7 "_s);
}

} // namespace

QString rawValue(StatusIcon icon) {
    for (const auto& [value, name] : kIconNames) {
        if (value == icon) {
            return name;
        }
    }
    return {};
}

std::optional<StatusIcon> statusIconFromRaw(QStringView raw) {
    for (const auto& [value, name] : kIconNames) {
        if (raw == name) {
            return value;
        }
    }
    return std::nullopt;
}

StatusIcon statusIcon(const StatusIconInput& input) {
    // A lost connection gives the warning only when there are speakers; otherwise the checks below
    // decide.
    if (input.connectionLost && input.hasSpeakers) {
        return StatusIcon::warning;
    }
    if (!input.hasTarget) {
        return input.hasSpeakers ? StatusIcon::noSelection : StatusIcon::disconnected;
    }
    // The icon is the opposite of the state: playing shows pause, and paused or stopped shows
    // play.
    switch (input.transport) {
    case TransportState::playing:
        return StatusIcon::pause;
    case TransportState::paused:
    case TransportState::stopped:
        return StatusIcon::play;
    case TransportState::transitioning:
        // A transition keeps pause only when pause was already shown; otherwise it shows play.
        return input.previous == StatusIcon::pause ? StatusIcon::pause : StatusIcon::play;
    case TransportState::unknown:
        return StatusIcon::disconnected;
    }
    return StatusIcon::disconnected;
}

qsizetype graphemeCount(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    // Counts the boundaries after the start, so "abc" gives three.
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

QString statusTitle(const StatusTitleInput& input) {
    // A transient message skips the transport check, so it shows even when the state is unknown.
    if (input.transient) {
        return shortened(*input.transient, kTransientBudget);
    }
    if (input.transport == TransportState::unknown) {
        return {};
    }
    const TitleParts shown = shownParts(input);
    QString title;
    // If no level fits, title is left holding the none composition, which is then cut.
    for (const Detail detail : {Detail::full, Detail::titleOnly, Detail::none}) {
        title = compose(shown, detail);
        if (fits(title, kTitleBudget)) {
            return title;
        }
    }
    return shortened(title, kTitleBudget);
}

} // namespace tessary
