// The menu's entry point and the actions that do not talk to a speaker: choosing a target, the settings
// toggles and launch at login, rescanning, the about window and quitting.
#include "app/AppModel.h"

#include "platform/Log.h"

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
        if (volume_) {
            const int step = action.kind() == MenuAction::Kind::volumeUp ? volumeStep : -volumeStep;
            spawnCommand(setVolume(*volume_ + step));
        }
        break;
    case MenuAction::Kind::refresh:
        spawnCommand(refresh());
        break;
    case MenuAction::Kind::about:
        showAbout();
        break;
    case MenuAction::Kind::quit:
        quit();
        break;
    }
}

Task<void> AppModel::selectTarget(QString id) {
    const Target* chosen = findTarget(id);
    if (!chosen) {
        co_return;
    }
    const Target target = *chosen;
    const auto generation = generation_.current();
    activeTargetID_ = id;
    settings_.defaultTargetID = id;
    store_.save(settings_);
    resetTargetState();
    beginUserCommand();
    publish();
    co_await refreshFavorites(target, generation);
    (void)co_await pollOnce(target, generation);
    publish();
}

void AppModel::toggleSetting(SettingToggle setting) {
    switch (setting) {
    case SettingToggle::showSpeakerName:
        settings_.showSpeakerName = !settings_.showSpeakerName;
        break;
    case SettingToggle::showSource:
        settings_.showSource = !settings_.showSource;
        break;
    case SettingToggle::showTitle:
        settings_.showTitle = !settings_.showTitle;
        break;
    case SettingToggle::showArtist:
        settings_.showArtist = !settings_.showArtist;
        break;
    case SettingToggle::showVolume:
        settings_.showVolume = !settings_.showVolume;
        break;
    case SettingToggle::invertScroll:
        settings_.invertScroll = !settings_.invertScroll;
        break;
    case SettingToggle::mediaKeys:
        settings_.mediaKeys = !settings_.mediaKeys;
        break;
    case SettingToggle::launchAtLogin:
        toggleLaunchAtLogin();
        return;
    }
    store_.save(settings_);
    publish();
}

// The check mark is read from the service each time the menu is built; nothing is kept here. An item
// enabled is removed; in every other state the program tries to register it.
void AppModel::toggleLaunchAtLogin() {
    if (!loginItem_) {
        return;
    }
    const bool enabled = loginItem_->status() == LoginItemStatus::enabled;
    const auto result = enabled ? loginItem_->unregisterItem() : loginItem_->registerItem();
    if (!result) {
        Log::model().error("login item change failed: %{public}s", result.error());
        showTransient(u"Couldn't change login item"_s);
        return;
    }
    publish();
}

Task<void> AppModel::refresh() {
    health_ = PollHealth();
    publish();
    co_await start();
}

void AppModel::quit() const {
    if (quit_) {
        quit_();
    }
}

} // namespace tessary
