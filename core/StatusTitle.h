// The status item's icon and its short text, computed from the model by two pure functions. The controller
// recomputes the icon after every change (passing the icon it shows as `previous`) and composes the title on
// each redraw; both run on the main thread.
#pragma once

#include "SonosKit/PlaybackState.h"
#include "core/NowPlaying.h"
#include "core/Settings.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tessary {

// Each raw value is also the name of the icon image.
enum class StatusIcon { disconnected, noSelection, play, pause, warning };

QString rawValue(StatusIcon icon);
std::optional<StatusIcon> statusIconFromRaw(QStringView raw);

struct StatusIconInput {
    TransportState transport = TransportState::unknown; // of the active target
    bool hasTarget = false;                             // a target is active
    bool hasSpeakers = false;                           // the target list is not empty
    bool connectionLost = false;
    StatusIcon previous = StatusIcon::disconnected; // the icon shown until now
};

StatusIcon statusIcon(const StatusIconInput& input);

struct StatusTitleInput {
    TransportState transport = TransportState::unknown;
    std::optional<QString> targetLabel;
    std::optional<int> volume; // 0-100
    Settings settings;
    bool volumeShown = false;         // a recent volume change is shown whatever the settings say
    std::optional<QString> transient; // replaces the whole title while present
    NowPlaying nowPlaying;
};

// The longest title, in user-perceived characters (grapheme clusters), and the longest piece of it.
inline constexpr int kStatusTitleBudget = 50;
inline constexpr int kStatusTitlePieceBudget = 25;
// The same bounds in UTF-16 code units: one letter with a million combining marks is one grapheme cluster.
// Eight units a cluster leave room for a joined emoji of three people in every place.
inline constexpr int kStatusTitleUnitBudget = 8 * kStatusTitleBudget;
inline constexpr int kStatusTitlePieceUnitBudget = 8 * kStatusTitlePieceBudget;
// A transient message is shown as written even past the title's budget, but it may carry a target's label,
// which any device on the network can make as long as it likes: beyond twice the budget it is cut with "…".
inline constexpr int kStatusTitleTransientBudget = 2 * kStatusTitleBudget;
inline constexpr int kStatusTitleTransientUnitBudget = 8 * kStatusTitleTransientBudget;

// Speaker · source · title – artist · volume%, dropping the artist and then the title when the text is longer
// than either budget, and cut with "…" as the last resort. Empty when nothing is to be shown.
QString statusTitle(const StatusTitleInput& input);

// The number of grapheme clusters in text.
qsizetype graphemeCount(QStringView text);

} // namespace tessary
