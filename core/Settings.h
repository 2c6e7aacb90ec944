// Settings: the user's choices that survive restarts (default target, what the status title shows, scroll
// direction, media keys); app/SettingsStore keeps them. Launch at login is not here: it is the autostart
// file's own state. A plain value.
//
// kSettingRows is the one table of the menu's switches: which field each one flips, the key it is stored
// under and its menu title. The menu, the controller's toggle and the store all read it.
#pragma once

#include <QString>
#include <QStringView>

#include <array>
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

// A setting the menu switches; all but launchAtLogin are Settings fields.
enum class SettingToggle {
    showSpeakerName,
    showSource,
    showTitle,
    showArtist,
    showVolume,
    invertScroll,
    mediaKeys,
    launchAtLogin,
};

// How a stored value reads as the flag. Media keys are on by default, so only a stored boolean may switch
// them off; the display flags take the store's general boolean reading of whatever is there.
enum class StoredFlag { booleanReading, onlyBoolean };

struct SettingRow {
    SettingToggle toggle;
    bool Settings::*field; // null for launchAtLogin, which is not a Settings field
    QStringView key;       // the user-defaults key; empty where nothing is stored
    QStringView title;     // the menu line
    StoredFlag reading = StoredFlag::booleanReading;
};

inline constexpr std::array<SettingRow, 8> kSettingRows = {{
    {SettingToggle::showSpeakerName, &Settings::showSpeakerName, u"showSpeakerName", u"Speaker Name"},
    {SettingToggle::showSource, &Settings::showSource, u"showSource", u"Source"},
    {SettingToggle::showTitle, &Settings::showTitle, u"showTitle", u"Title"},
    {SettingToggle::showArtist, &Settings::showArtist, u"showArtist", u"Artist"},
    {SettingToggle::showVolume, &Settings::showVolume, u"showVolume", u"Volume"},
    {SettingToggle::invertScroll, &Settings::invertScroll, u"invertScroll", u"Invert Scroll"},
    {SettingToggle::mediaKeys, &Settings::mediaKeys, u"mediaKeys", u"Media Keys", StoredFlag::onlyBoolean},
    {SettingToggle::launchAtLogin, nullptr, u"", u"Launch at Login"},
}};

// The key under which the default target is stored.
inline constexpr QStringView kDefaultTargetKey = u"defaultTargetID";

const SettingRow& settingRow(SettingToggle toggle);

// The menu title of the toggle: "Speaker Name", "Source", ... "Launch at Login".
QString menuTitle(SettingToggle toggle);

// The flag's state in `settings`; false for launchAtLogin, which the settings do not hold.
bool isOn(const Settings& settings, SettingToggle toggle);

// `settings` with the flag flipped; unchanged for launchAtLogin.
Settings toggled(Settings settings, SettingToggle toggle);

} // namespace tessary
