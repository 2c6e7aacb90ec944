#include "core/MenuModel.h"
#include "core/ServiceNames.h"

#include <array>
#include <utility>

namespace tessary {

namespace {

// The volume presets of the volume submenu, and the step its "+"/"-" lines name.
constexpr std::array<int, 5> kVolumePresets = {10, 25, 50, 75, 100};
constexpr int kVolumeStepShown = 5;

QString playPauseTitle(const MenuSnapshot& snapshot, std::optional<TransportCommand> command) {
    if (!command) {
        return snapshot.transport == TransportState::playing ? QStringLiteral("Pause")
                                                             : QStringLiteral("Play");
    }
    switch (*command) {
    case TransportCommand::play:
        return QStringLiteral("Play");
    case TransportCommand::pause:
        return QStringLiteral("Pause");
    case TransportCommand::stop:
        return QStringLiteral("Stop");
    case TransportCommand::next:
    case TransportCommand::previous:
        break;
    }
    return QStringLiteral("Play");
}

std::vector<MenuEntry> targetLines(const MenuSnapshot& snapshot, TargetKind kind) {
    std::vector<MenuEntry> lines;
    for (const auto& target : snapshot.targets) {
        if (target.kind == kind) {
            lines.push_back(MenuEntry::item(target.label, MenuAction::selectTarget(target.id),
                                            {.checked = target.id == snapshot.activeTargetID}));
        }
    }
    return lines;
}

std::vector<MenuEntry> favoritesMenu(const MenuSnapshot& snapshot) {
    if (snapshot.favorites.isEmpty()) {
        return {MenuEntry::label(QStringLiteral("No favorites"))};
    }
    std::vector<MenuEntry> entries;
    entries.reserve(std::size_t(snapshot.favorites.size()) + 2);
    entries.push_back(MenuEntry::item(QStringLiteral("Shuffle Favorite"), MenuAction::shuffleFavorite()));
    entries.push_back(MenuEntry::separator());
    for (const auto& favorite : snapshot.favorites) {
        entries.push_back(MenuEntry::favorite(favorite.title, favoriteSubtitle(favorite), favorite.kind,
                                              MenuAction::playFavorite(favorite.id)));
    }
    return entries;
}

std::vector<MenuEntry> volumeMenu(const MenuSnapshot& snapshot, bool active) {
    const QString step = QString::number(kVolumeStepShown);
    std::vector<MenuEntry> entries = {
        MenuEntry::item(QStringLiteral("Mute"), MenuAction::toggleMute(),
                        {.enabled = active, .checked = snapshot.muted}),
        MenuEntry::separator(),
        MenuEntry::item(QStringLiteral("+ ") + step + QLatin1Char('%'), MenuAction::volumeUp(),
                        {.enabled = active}),
        MenuEntry::item(QStringLiteral("- ") + step + QLatin1Char('%'), MenuAction::volumeDown(),
                        {.enabled = active}),
        MenuEntry::separator(),
    };
    for (const int preset : kVolumePresets) {
        entries.push_back(MenuEntry::item(QString::number(preset) + QLatin1Char('%'),
                                          MenuAction::setVolume(preset),
                                          {.enabled = active, .checked = snapshot.volume == preset}));
    }
    return entries;
}

MenuEntry toggleLine(SettingToggle toggle, bool checked) {
    return MenuEntry::item(menuTitle(toggle), MenuAction::toggle(toggle), {.checked = checked});
}

std::vector<MenuEntry> settingsMenu(const MenuSnapshot& snapshot) {
    const Settings& settings = snapshot.settings;
    return {
        MenuEntry::submenu(QStringLiteral("Menu Bar"),
                           {
                               toggleLine(SettingToggle::showSpeakerName, settings.showSpeakerName),
                               toggleLine(SettingToggle::showSource, settings.showSource),
                               toggleLine(SettingToggle::showTitle, settings.showTitle),
                               toggleLine(SettingToggle::showArtist, settings.showArtist),
                               toggleLine(SettingToggle::showVolume, settings.showVolume),
                           }),
        toggleLine(SettingToggle::invertScroll, settings.invertScroll),
        toggleLine(SettingToggle::mediaKeys, settings.mediaKeys),
        toggleLine(SettingToggle::launchAtLogin, snapshot.launchAtLogin),
    };
}

} // namespace

QString menuTitle(SettingToggle toggle) {
    switch (toggle) {
    case SettingToggle::showSpeakerName:
        return QStringLiteral("Speaker Name");
    case SettingToggle::showSource:
        return QStringLiteral("Source");
    case SettingToggle::showTitle:
        return QStringLiteral("Title");
    case SettingToggle::showArtist:
        return QStringLiteral("Artist");
    case SettingToggle::showVolume:
        return QStringLiteral("Volume");
    case SettingToggle::invertScroll:
        return QStringLiteral("Invert Scroll");
    case SettingToggle::mediaKeys:
        return QStringLiteral("Media Keys");
    case SettingToggle::launchAtLogin:
        return QStringLiteral("Launch at Login");
    }
    return {};
}

MenuEntry MenuEntry::item(QString title, MenuAction action, MenuItemState state) {
    MenuEntry entry;
    entry.kind = Kind::item;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.state = state;
    return entry;
}

MenuEntry MenuEntry::label(QString text) {
    MenuEntry entry;
    entry.kind = Kind::label;
    entry.title = std::move(text);
    return entry;
}

MenuEntry MenuEntry::submenu(QString title, std::vector<MenuEntry> children) {
    MenuEntry entry;
    entry.kind = Kind::submenu;
    entry.title = std::move(title);
    entry.children = std::move(children);
    return entry;
}

MenuEntry MenuEntry::favorite(QString title, std::optional<QString> subtitle, FavoriteKind kind,
                              MenuAction action) {
    MenuEntry entry;
    entry.kind = Kind::favorite;
    entry.title = std::move(title);
    entry.subtitle = std::move(subtitle);
    entry.favoriteKind = kind;
    entry.action = std::move(action);
    return entry;
}

MenuEntry MenuEntry::separator() {
    return MenuEntry();
}

std::optional<QString> favoriteSubtitle(const Favorite& favorite) {
    if (!favorite.detail.isEmpty()) {
        return favorite.detail;
    }
    return favorite.serviceID ? musicServiceName(*favorite.serviceID) : std::nullopt;
}

std::vector<MenuEntry> buildMenu(const MenuSnapshot& snapshot) {
    if (snapshot.targets.empty()) {
        return {
            MenuEntry::label(QStringLiteral("No speakers found")),
            MenuEntry::separator(),
            MenuEntry::item(QStringLiteral("Rescan Speakers"), MenuAction::refresh()),
            MenuEntry::item(QStringLiteral("Quit"), MenuAction::quit()),
        };
    }

    const bool active = snapshot.activeTargetID.has_value();
    const PlaybackCapabilities& playback = snapshot.playback;
    std::vector<MenuEntry> menu;

    if (snapshot.connectionLost) {
        menu.push_back(MenuEntry::label(QStringLiteral("Can't reach speakers")));
    }
    const auto command = playback.playPauseCommand(snapshot.transport);
    menu.push_back(MenuEntry::item(playPauseTitle(snapshot, command), MenuAction::togglePlayPause(),
                                   {.enabled = command && active}));
    if (active && playback.canNext) {
        menu.push_back(MenuEntry::item(QStringLiteral("Next"), MenuAction::next()));
    }
    if (active && playback.canPrevious) {
        menu.push_back(MenuEntry::item(QStringLiteral("Previous"), MenuAction::previous()));
    }
    if (active && playback.showsShuffle()) {
        menu.push_back(MenuEntry::item(QStringLiteral("Shuffle"), MenuAction::toggleShuffle(),
                                       {.checked = isShuffle(*playback.playMode)}));
    }
    menu.push_back(MenuEntry::separator());

    if (!active) {
        menu.push_back(MenuEntry::label(QStringLiteral("Select a speaker")));
    }
    auto groups = targetLines(snapshot, TargetKind::group);
    if (!groups.empty()) {
        menu.push_back(MenuEntry::submenu(QStringLiteral("Groups"), std::move(groups)));
    }
    auto speakers = targetLines(snapshot, TargetKind::speaker);
    if (speakers.empty()) {
        speakers.push_back(MenuEntry::label(QStringLiteral("No speakers found")));
    }
    menu.push_back(MenuEntry::submenu(QStringLiteral("Speakers"), std::move(speakers)));
    menu.push_back(MenuEntry::submenu(QStringLiteral("Favorites"), favoritesMenu(snapshot)));
    menu.push_back(MenuEntry::separator());

    const QString volumeTitle = snapshot.volume ? QStringLiteral("Volume (") +
                                                      QString::number(*snapshot.volume) + QStringLiteral("%)")
                                                : QStringLiteral("Volume");
    menu.push_back(MenuEntry::submenu(volumeTitle, volumeMenu(snapshot, active)));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::submenu(QStringLiteral("Settings"), settingsMenu(snapshot)));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(QStringLiteral("Rescan Speakers"), MenuAction::refresh()));
    menu.push_back(MenuEntry::item(QStringLiteral("About Tessary2"), MenuAction::about()));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(QStringLiteral("Quit"), MenuAction::quit()));
    return menu;
}

} // namespace tessary
