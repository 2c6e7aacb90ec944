#include "core/StatusTitle.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <array>
#include <utility>

namespace tessary {

namespace {

constexpr std::array<std::pair<StatusIcon, QLatin1StringView>, 5> kIconNames = {{
    {StatusIcon::disconnected, QLatin1StringView("signal-slash")},
    {StatusIcon::noSelection, QLatin1StringView("speaker")},
    {StatusIcon::play, QLatin1StringView("play")},
    {StatusIcon::pause, QLatin1StringView("pause")},
    {StatusIcon::warning, QLatin1StringView("exclamation")},
}};

const QString kEllipsis = QStringLiteral("\u2026");

// The first `count` grapheme clusters of text (all of it when it has fewer).
QString leadingGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

// Longer than `budget` characters: the first budget - 1 and "…".
QString shortened(const QString& text, qsizetype budget) {
    if (graphemeCount(text) <= budget) {
        return text;
    }
    return leadingGraphemes(text, budget - 1) + kEllipsis;
}

enum class Detail { full, titleOnly, none };

QString compose(const StatusTitleInput& input, Detail detail) {
    const Settings& settings = input.settings;
    const NowPlaying& playing = input.nowPlaying;
    QStringList parts;
    if (settings.showSpeakerName && input.targetLabel) {
        parts.append(*input.targetLabel);
    }
    if (settings.showSource && playing.source) {
        parts.append(shortened(*playing.source, kStatusTitlePieceBudget));
    }
    QStringList pieces;
    if (detail != Detail::none && settings.showTitle && playing.title) {
        pieces.append(shortened(*playing.title, kStatusTitlePieceBudget));
    }
    if (detail == Detail::full && settings.showArtist && playing.artist) {
        pieces.append(shortened(*playing.artist, kStatusTitlePieceBudget));
    }
    if (!pieces.isEmpty()) {
        parts.append(pieces.join(QStringLiteral(" \u2013 ")));
    }
    if (input.volume && (settings.showVolume || input.volumeShown)) {
        parts.append(QString::number(*input.volume) + QLatin1Char('%'));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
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
    if (input.connectionLost && input.hasSpeakers) {
        return StatusIcon::warning;
    }
    if (!input.hasTarget) {
        return input.hasSpeakers ? StatusIcon::noSelection : StatusIcon::disconnected;
    }
    switch (input.transport) {
    case TransportState::playing:
        return StatusIcon::pause;
    case TransportState::paused:
    case TransportState::stopped:
        return StatusIcon::play;
    case TransportState::transitioning:
        return input.previous == StatusIcon::pause ? StatusIcon::pause : StatusIcon::play;
    case TransportState::unknown:
        return StatusIcon::disconnected;
    }
    return StatusIcon::disconnected;
}

qsizetype graphemeCount(QStringView text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
    }
    return count;
}

QString statusTitle(const StatusTitleInput& input) {
    if (input.transient) {
        return *input.transient;
    }
    if (input.transport == TransportState::unknown) {
        return {};
    }
    QString title;
    for (const Detail detail : {Detail::full, Detail::titleOnly, Detail::none}) {
        title = compose(input, detail);
        if (graphemeCount(title) <= kStatusTitleBudget) {
            return title;
        }
    }
    return shortened(title, kStatusTitleBudget);
}

} // namespace tessary
