/*
 * Converts between Settings and the user defaults store through the kSettingRows table, where each
 * row pairs a key with a pointer to a Settings member. load() reads the default target and then
 * each row's flag; save() gathers one change per key and hands them all to defaults_.apply in a
 * single call.
 */
#include "app/SettingsStore.h"

#include "platform/UserDefaults.h"

#include <vector>

namespace tessary {

Settings SettingsStore::load() const {
    Settings settings;
    settings.defaultTargetID = defaults_.string(kDefaultTargetKey.toString());
    for (const auto& row : kSettingRows) {
        // A row with no member has nothing to read; save() skips the same rows.
        if (row.field == nullptr) {
            continue;
        }
        const QString key = row.key.toString();
        switch (row.reading) {
        case StoredFlag::booleanReading:
            settings.*row.field = defaults_.boolean(key);
            break;
        case StoredFlag::onlyBoolean: {
            const auto stored = defaults_.object(key);
            // A key that is missing or holds a non-boolean gets the value a default-constructed
            // Settings has for that field.
            settings.*row.field = stored && stored->isBool() ? stored->toBool() : Settings().*row.field;
            break;
        }
        }
    }
    return settings;
}

void SettingsStore::save(const Settings& settings) {
    using Change = UserDefaults::Change;
    std::vector<Change> changes;
    // One change per row plus one for the default target.
    changes.reserve(kSettingRows.size() + 1);
    // An absent target still yields a change for its key, carrying no value instead of a JSON
    // string.
    changes.push_back(settings.defaultTargetID
                          ? Change{kDefaultTargetKey.toString(), QJsonValue(*settings.defaultTargetID)}
                          : Change{kDefaultTargetKey.toString(), std::nullopt});
    for (const auto& row : kSettingRows) {
        if (row.field != nullptr) {
            changes.push_back(Change{row.key.toString(), QJsonValue(settings.*row.field)});
        }
    }
    defaults_.apply(changes);
}

} // namespace tessary
