// Which desktop host draws the status item, as far as the program cares: whether it shows the text beside the
// icon (XAyatanaLabel). Of the hosts measured, only GNOME Shell's AppIndicator extension does; Plasma and
// Xfce show the icon alone, so a message in the label is unseen there unless the user hovers. The host is
// told by the process that owns org.kde.StatusNotifierWatcher (GNOME's extension runs inside gnome-shell,
// Plasma's watcher is kded5, Xfce's the panel's tray plugin); where that process cannot be named (another PID
// namespace, a sandbox) the desktop's own name in XDG_CURRENT_DESKTOP decides. Pure function.
#pragma once

#include <QString>

namespace tessary {

struct StatusHostEvidence {
    QString watcherProcess; // the watcher owner's process name (/proc/PID/comm); empty when unknown
    QString currentDesktop; // XDG_CURRENT_DESKTOP, a colon-separated list such as "ubuntu:GNOME"

    bool operator==(const StatusHostEvidence&) const = default;
};

enum class LabelVisibility { hidden, shown };

LabelVisibility labelVisibility(const StatusHostEvidence& evidence);

} // namespace tessary
