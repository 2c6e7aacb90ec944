// What the shell draws: the menu's entries and the status title, gathered from the current fields.
#include "app/AppModel.h"

namespace tessary {

std::vector<MenuEntry> AppModel::menuEntries() const {
    return buildMenu({
        .transport = transport_,
        .targets = targets_,
        .activeTargetID = activeTargetID_,
        .favorites = favorites_,
        .volume = volume_,
        .muted = muted_,
        .settings = settings_,
        .launchAtLogin = loginItem_ && loginItem_->status() == LoginItemStatus::enabled,
        .connectionLost = health_.connectionLost(),
        .playback = playback_,
    });
}

// Expired display values are still set; they are left out here, not cleared.
QString AppModel::statusTitleText() const {
    const Instant now = executor_.now();
    const Target* active = findTarget(activeTargetID_);
    return statusTitle({
        .transport = transport_,
        .targetLabel = active ? std::optional(active->label) : std::nullopt,
        .volume = volume_,
        .settings = settings_,
        .volumeShown = volumeShownUntil_ && *volumeShownUntil_ > now,
        .transient = transientMessage_ && transientMessage_->until > now
                         ? std::optional(transientMessage_->text)
                         : std::nullopt,
        .nowPlaying = nowPlaying_,
    });
}

void AppModel::showAbout() const {
    if (showAbout_) {
        showAbout_();
    }
}

} // namespace tessary
