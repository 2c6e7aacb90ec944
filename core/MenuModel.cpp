/*
 * Builds the status item's menu as a tree of MenuEntry values from one MenuSnapshot. buildMenu
 * lays out the top level in a fixed order and calls the helpers for the play/pause title, the
 * target submenus, favorites, volume and settings. Each helper reads only the snapshot and returns
 * fresh entries, so no state is shared between calls. The MenuEntry factories set the kind and
 * only the fields that kind uses, leaving the rest at their defaults so that equality compares
 * like with like.
 */
#include "core/MenuModel.h"
#include "core/ServiceNames.h"
#include "core/Volume.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// The volume presets of the volume submenu.
constexpr std::array<int, 5> kVolumePresets = {10, 25, 50, 75, 100};

// When no command fits, the title still follows the transport state, so a playing target reads
// "Pause" on a greyed line. Next and previous fall through to "Play".
QString playPauseTitle(const MenuSnapshot& snapshot, std::optional<TransportCommand> command) {
    if (!command) {
        return snapshot.transport == TransportState::playing ? u"Pause"_s : u"Play"_s;
    }
    switch (*command) {
    case TransportCommand::play:
        return u"Play"_s;
    case TransportCommand::pause:
        return u"Pause"_s;
    case TransportCommand::stop:
        return u"Stop"_s;
    case TransportCommand::next:
    case TransportCommand::previous:
        break;
    }
    return u"Play"_s;
}

// Keeps the snapshot's order of targets and filters by kind. A line is checked when its id equals
// the active id, so with no active target none is checked.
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

// An empty list gives a single label with no action. Otherwise a shuffle line and a separator come
// first, hence the reserve of size plus 2: three favorites give five entries.
std::vector<MenuEntry> favoritesMenu(const MenuSnapshot& snapshot) {
    if (snapshot.favorites.isEmpty()) {
        return {MenuEntry::label(u"No favorites"_s)};
    }
    std::vector<MenuEntry> entries;
    entries.reserve(std::size_t(snapshot.favorites.size()) + 2);
    entries.push_back(MenuEntry::item(u"Shuffle Favorite"_s, MenuAction::shuffleFavorite()));
    entries.push_back(MenuEntry::separator());
    for (const auto& favorite : snapshot.favorites) {
        entries.push_back(MenuEntry::favorite(favorite.title, favoriteSubtitle(favorite), favorite.kind,
                                              MenuAction::playFavorite(favorite.id)));
    }
    return entries;
}

// Every line except the separators is greyed when no target is active, but the check marks still
// show the snapshot's mute and volume.
std::vector<MenuEntry> volumeMenu(const MenuSnapshot& snapshot, bool active) {
    const QString step = QString::number(kMenuVolumeStep);
    std::vector<MenuEntry> entries = {
        MenuEntry::item(u"Mute"_s, MenuAction::toggleMute(), {.enabled = active, .checked = snapshot.muted}),
        MenuEntry::separator(),
        MenuEntry::item(u"+ "_s + step + QLatin1Char('%'), MenuAction::volumeUp(), {.enabled = active}),
        MenuEntry::item(u"- "_s + step + QLatin1Char('%'), MenuAction::volumeDown(), {.enabled = active}),
        MenuEntry::separator(),
    };
    // A preset is checked only on exact equality: at a volume of 30 no preset is checked, and an
    // absent volume never equals one.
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

// Launch at login comes from the snapshot's own field rather than from the settings. The other
// toggles go through isOn, and the five display toggles are grouped under "Menu Bar".
std::vector<MenuEntry> settingsMenu(const MenuSnapshot& snapshot) {
    const auto line = [&snapshot](SettingToggle toggle) {
        return toggleLine(toggle, toggle == SettingToggle::launchAtLogin ? snapshot.launchAtLogin
                                                                         : isOn(snapshot.settings, toggle));
    };
    return {
        MenuEntry::submenu(u"Menu Bar"_s,
                           {
                               line(SettingToggle::showSpeakerName),
                               line(SettingToggle::showSource),
                               line(SettingToggle::showTitle),
                               line(SettingToggle::showArtist),
                               line(SettingToggle::showVolume),
                           }),
        line(SettingToggle::invertScroll),
        line(SettingToggle::mediaKeys),
        line(SettingToggle::launchAtLogin),
    };
}

} // namespace

MenuEntry MenuEntry::item(QString title, MenuAction action, MenuItemState state) {
    MenuEntry entry;
    entry.kind = Kind::item;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.state = state;
    return entry;
}

// A label has no action and the default state.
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

// A default MenuEntry already has the separator kind and empty payloads.
MenuEntry MenuEntry::separator() {
    return MenuEntry();
}

// An empty detail counts as none. The service name is looked up only when the favorite has a
// service id, and the lookup may still give nothing.
std::optional<QString> favoriteSubtitle(const Favorite& favorite) {
    if (!favorite.detail.isEmpty()) {
        return favorite.detail;
    }
    return favorite.serviceID ? musicServiceName(*favorite.serviceID) : std::nullopt;
}

std::vector<MenuEntry> buildMenu(const MenuSnapshot& snapshot) {
    // Without targets the menu shrinks to a notice, rescan and quit, with no playback, volume or
    // settings lines.
    if (snapshot.targets.empty()) {
        return {
            MenuEntry::label(u"No speakers found"_s),
            MenuEntry::separator(),
            MenuEntry::item(u"Rescan Speakers"_s, MenuAction::refresh()),
            MenuEntry::item(u"Quit"_s, MenuAction::quit()),
        };
    }

    const bool active = snapshot.activeTargetID.has_value();
    const PlaybackCapabilities& playback = snapshot.playback;
    std::vector<MenuEntry> menu;

    // A lost connection puts its notice above everything else.
    if (snapshot.connectionLost) {
        menu.push_back(MenuEntry::label(u"Can't reach speakers"_s));
    }
    const auto command = playback.playPauseCommand(snapshot.transport);
    // The toggle line is always present but enabled only when a command fits and a target is
    // active.
    menu.push_back(MenuEntry::item(playPauseTitle(snapshot, command), MenuAction::togglePlayPause(),
                                   {.enabled = command && active}));
    // Next, Previous and Shuffle are left out rather than greyed when no target is active or the
    // speaker does not offer them.
    if (active && playback.canNext) {
        menu.push_back(MenuEntry::item(u"Next"_s, MenuAction::next()));
    }
    if (active && playback.canPrevious) {
        menu.push_back(MenuEntry::item(u"Previous"_s, MenuAction::previous()));
    }
    if (active && playback.showsShuffle()) {
        // showsShuffle requires a known play mode, so this dereference has a value.
        menu.push_back(MenuEntry::item(u"Shuffle"_s, MenuAction::toggleShuffle(),
                                       {.checked = isShuffle(*playback.playMode)}));
    }
    menu.push_back(MenuEntry::separator());

    if (!active) {
        menu.push_back(MenuEntry::label(u"Select a speaker"_s));
    }
    auto groups = targetLines(snapshot, TargetKind::group);
    if (!groups.empty()) {
        menu.push_back(MenuEntry::submenu(u"Groups"_s, std::move(groups)));
    }
    // Unlike Groups, which is omitted when empty, the Speakers submenu always appears, with a
    // label when every target is a group.
    auto speakers = targetLines(snapshot, TargetKind::speaker);
    if (speakers.empty()) {
        speakers.push_back(MenuEntry::label(u"No speakers found"_s));
    }
    menu.push_back(MenuEntry::submenu(u"Speakers"_s, std::move(speakers)));
    menu.push_back(MenuEntry::submenu(u"Favorites"_s, favoritesMenu(snapshot)));
    menu.push_back(MenuEntry::separator());

    // A volume of 40 gives "Volume (40%)"; an unknown volume gives just "Volume".
    const QString volumeTitle =
        snapshot.volume ? u"Volume ("_s + QString::number(*snapshot.volume) + u"%)"_s : u"Volume"_s;
    menu.push_back(MenuEntry::submenu(volumeTitle, volumeMenu(snapshot, active)));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::submenu(u"Settings"_s, settingsMenu(snapshot)));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(u"Rescan Speakers"_s, MenuAction::refresh()));
    menu.push_back(MenuEntry::item(u"About Tessary2"_s, MenuAction::about()));
    menu.push_back(MenuEntry::separator());
    menu.push_back(MenuEntry::item(u"Quit"_s, MenuAction::quit()));
    return menu;
}

} // namespace tessary
