// Settings: the user's choices that survive restarts (default target, what the status title shows, scroll
// direction, media keys). SettingsStore loads and saves them in the user defaults store, one key per field,
// named after the field. Launch at login is not here: it is the autostart file's own state.
//
// Threading: main thread only. Ownership: the controller owns its SettingsStore; the UserDefaults it is bound
// to must outlive it. The store keeps no copy: each load() reads the defaults anew, each save() writes every
// key.
#pragma once

#include <QString>

#include <optional>

namespace tessary {

class UserDefaults;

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

class SettingsStore {
public:
    explicit SettingsStore(UserDefaults& defaults) : defaults_(defaults) {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Reads every key; writes nothing. A display or scroll flag takes the store's boolean reading of its key;
    // "mediaKeys" counts only when it holds a boolean, and is true otherwise.
    Settings load() const;
    // Writes every flag, also one equal to its default, and the default target (removed when absent).
    void save(const Settings& settings);

private:
    UserDefaults& defaults_;
};

} // namespace tessary
