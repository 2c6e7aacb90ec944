// The menu's entry point and the actions that do not talk to a speaker: choosing a target, the settings
// toggles and launch at login, rescanning, the about window and quitting.
#include "app/AppModel.h"

#include "platform/Log.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

void AppModel::spawnCommand(Task<void> task) {
    commandJobs_.spawn(std::move(task));
}

void AppModel::perform(const MenuAction& action) {
    switch (action.kind()) {
    case MenuAction::Kind::selectTarget:
        spawnCommand(selectTarget(action.id()));
        break;
    case MenuAction::Kind::playFavorite:
        spawnCommand(playFavorite(action.id()));
        break;
    case MenuAction::Kind::setVolume:
        spawnCommand(setVolume(action.volume()));
        break;
    case MenuAction::Kind::toggle:
        toggleSetting(action.setting());
        break;
    case MenuAction::Kind::togglePlayPause:
        spawnCommand(togglePlayPause());
        break;
    case MenuAction::Kind::next:
        spawnCommand(runTransportCommand(TransportCommand::next, std::nullopt));
        break;
    case MenuAction::Kind::previous:
        spawnCommand(runTransportCommand(TransportCommand::previous, std::nullopt));
        break;
    case MenuAction::Kind::toggleShuffle:
        spawnCommand(toggleShuffle());
        break;
    case MenuAction::Kind::shuffleFavorite:
        spawnCommand(shuffleFavorite());
        break;
    case MenuAction::Kind::toggleMute:
        spawnCommand(toggleMute());
        break;
    case MenuAction::Kind::volumeUp:
    case MenuAction::Kind::volumeDown:
        // The step is taken from the volume shown now, so that two quick choices send the same value.
        if (state_.volume) {
            const int step = action.kind() == MenuAction::Kind::volumeUp ? kMenuVolumeStep : -kMenuVolumeStep;
            spawnCommand(setVolume(*state_.volume + step));
        }
        break;
    case MenuAction::Kind::refresh:
        spawnCommand(refresh());
        break;
    case MenuAction::Kind::about:
        if (parts_.showAbout) {
            parts_.showAbout();
        }
        break;
    case MenuAction::Kind::quit:
        leave();
        break;
    }
}

Task<void> AppModel::selectTarget(QString id) {
    const auto chosen = std::find_if(state_.targets.begin(), state_.targets.end(),
                                     [&](const Target& target) { return target.id == id; });
    if (chosen == state_.targets.end()) {
        co_return;
    }
    const Target target = *chosen;
    const auto generation = generation_.current();
    state_.activeTargetID = id;
    state_.settings.defaultTargetID = id;
    store_.save(state_.settings);
    resetTargetState();
    beginUserCommand();
    publish();
    (void)co_await loadTarget(target, generation);
    publish();
}

void AppModel::toggleSetting(SettingToggle setting) {
    if (setting == SettingToggle::launchAtLogin) {
        toggleLaunchAtLogin();
        return;
    }
    state_.settings = toggled(state_.settings, setting);
    store_.save(state_.settings);
    publish();
}

// The check mark is read from the service each time the menu is built; nothing is kept here. An item
// enabled is removed; in every other state the program tries to register it.
void AppModel::toggleLaunchAtLogin() {
    const auto& loginItem = parts_.loginItem;
    if (!loginItem) {
        return;
    }
    const bool enabled = loginItem->status() == LoginItemStatus::enabled;
    const auto result = enabled ? loginItem->unregisterItem() : loginItem->registerItem();
    if (!result) {
        Log::model().error("login item change failed: %{public}s", result.error());
        showTransient(u"Couldn't change login item"_s);
        return;
    }
    publish();
}

Task<void> AppModel::refresh() {
    state_.health = PollHealth();
    publish();
    co_await start();
}

} // namespace tessary
