// SettingsStore: loads and saves the Settings value in the user defaults store, one key per field, named
// after the field.
//
// Threading: main thread only. Ownership: the controller owns its SettingsStore; the UserDefaults it is bound
// to must outlive it. The store keeps no copy: each load() reads the defaults anew, each save() writes every
// key.
#pragma once

#include "core/Settings.h"

namespace tessary {

class UserDefaults;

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
