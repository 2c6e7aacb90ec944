// Settings: the user's choices that survive restarts (default target, what the status title shows, scroll
// direction, media keys); app/SettingsStore keeps them. Launch at login is not here: it is the autostart
// file's own state. A plain value.
#pragma once

#include <QString>

#include <optional>

namespace tessary {

struct Settings {
    std::optional<QString> defaultTargetID; // the target to make active when it exists
    bool showSpeakerName = false;
    bool showVolume = false;
    bool showSource = false;
    bool showTitle = false;
    bool showArtist = false;
    bool invertScroll = false;
    bool mediaKeys = true;

    bool operator==(const Settings&) const = default;
};

} // namespace tessary
