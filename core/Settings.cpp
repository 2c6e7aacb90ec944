/*
 * Answers questions about a toggle by looking up its row in kSettingRows and following that row's
 * pointer to a Settings member.
 */
#include "core/Settings.h"

#include <algorithm>

namespace tessary {

const SettingRow& settingRow(SettingToggle toggle) {
    // Every enumerator has a row, so the search always finds one.
    return *std::find_if(kSettingRows.begin(), kSettingRows.end(),
                         [toggle](const SettingRow& row) { return row.toggle == toggle; });
}

QString menuTitle(SettingToggle toggle) {
    return settingRow(toggle).title.toString();
}

bool isOn(const Settings& settings, SettingToggle toggle) {
    const auto field = settingRow(toggle).field;
    // The launchAtLogin row has a null field, so it reads as off.
    return field != nullptr && settings.*field;
}

// Takes the settings by value and returns the changed copy.
Settings toggled(Settings settings, SettingToggle toggle) {
    if (const auto field = settingRow(toggle).field) {
        settings.*field = !(settings.*field);
    }
    return settings;
}

} // namespace tessary
