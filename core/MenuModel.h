// The menu model: a platform-free description of the status item's menu. The controller copies what the
// menu needs into a MenuSnapshot when the menu is about to open; buildMenu turns it into MenuEntry values
// (every line, submenu, check mark and enabled state, with the MenuAction a line triggers); the shell renders
// them and hands a chosen line's action back to the controller. Pure values and functions, main thread.
#pragma once

#include "SonosKit/Favorites.h"
#include "SonosKit/PlaybackState.h"
#include "core/PlaybackCapabilities.h"
#include "core/Settings.h"
#include "core/Targets.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessary {

// What a menu line asks the controller to do. Equal when of the same kind with equal payloads.
class MenuAction {
public:
    enum class Kind {
        selectTarget, // payload: id() of a target
        playFavorite, // payload: id() of a favorite
        setVolume,    // payload: volume() 0-100
        toggle,       // payload: setting()
        togglePlayPause,
        next,
        previous,
        toggleShuffle,
        shuffleFavorite,
        toggleMute,
        volumeUp,
        volumeDown,
        refresh,
        about,
        quit,
    };

    static MenuAction selectTarget(QString targetID) { return {Kind::selectTarget, std::move(targetID)}; }
    static MenuAction playFavorite(QString favoriteID) { return {Kind::playFavorite, std::move(favoriteID)}; }
    static MenuAction setVolume(int volume) {
        MenuAction action(Kind::setVolume);
        action.volume_ = volume;
        return action;
    }
    static MenuAction toggle(SettingToggle setting) {
        MenuAction action(Kind::toggle);
        action.setting_ = setting;
        return action;
    }
    static MenuAction togglePlayPause() { return MenuAction(Kind::togglePlayPause); }
    static MenuAction next() { return MenuAction(Kind::next); }
    static MenuAction previous() { return MenuAction(Kind::previous); }
    static MenuAction toggleShuffle() { return MenuAction(Kind::toggleShuffle); }
    static MenuAction shuffleFavorite() { return MenuAction(Kind::shuffleFavorite); }
    static MenuAction toggleMute() { return MenuAction(Kind::toggleMute); }
    static MenuAction volumeUp() { return MenuAction(Kind::volumeUp); }
    static MenuAction volumeDown() { return MenuAction(Kind::volumeDown); }
    static MenuAction refresh() { return MenuAction(Kind::refresh); }
    static MenuAction about() { return MenuAction(Kind::about); }
    static MenuAction quit() { return MenuAction(Kind::quit); }

    Kind kind() const { return kind_; }
    // The payloads; each is meaningful only for the kinds named above and empty, 0 or the first toggle
    // otherwise.
    const QString& id() const { return id_; }
    int volume() const { return volume_; }
    SettingToggle setting() const { return setting_; }

    bool operator==(const MenuAction&) const = default;

private:
    explicit MenuAction(Kind kind) : kind_(kind) {}
    MenuAction(Kind kind, QString id) : kind_(kind), id_(std::move(id)) {}

    Kind kind_;
    QString id_;
    int volume_ = 0;
    SettingToggle setting_ = SettingToggle::showSpeakerName;
};

// How a clickable line shows: greyed out when not enabled, with a check mark when checked.
struct MenuItemState {
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuItemState&) const = default;
};

// One element of a menu. Equal when of the same kind with equal payloads (submenus element by element).
struct MenuEntry {
    enum class Kind { item, label, submenu, favorite, separator };

    Kind kind = Kind::separator;
    QString title;                                   // item, submenu, favorite; the text of a label
    std::optional<MenuAction> action;                // item, favorite
    MenuItemState state;                             // item; the default for every other kind
    std::vector<MenuEntry> children;                 // submenu
    std::optional<QString> subtitle;                 // favorite
    FavoriteKind favoriteKind = FavoriteKind::other; // favorite

    // A clickable line: `MenuEntry::item(title, action, {.enabled = active, .checked = muted})`.
    static MenuEntry item(QString title, MenuAction action, MenuItemState state = {});
    static MenuEntry label(QString text);
    static MenuEntry submenu(QString title, std::vector<MenuEntry> children);
    static MenuEntry favorite(QString title, std::optional<QString> subtitle, FavoriteKind kind,
                              MenuAction action);
    static MenuEntry separator();

    bool operator==(const MenuEntry&) const = default;
};

// What the menu shows, copied from the controller each time the menu is about to open.
struct MenuSnapshot {
    TransportState transport = TransportState::unknown; // of the active target
    std::vector<Target> targets;                        // sorted
    std::optional<QString> activeTargetID;              // absent: no target is active
    QList<Favorite> favorites;                          // as last read
    std::optional<int> volume;                          // 0-100; absent when not known
    bool muted = false;
    Settings settings;
    bool launchAtLogin = false;
    bool connectionLost = false;
    PlaybackCapabilities playback;

    bool operator==(const MenuSnapshot&) const = default;
};

// The second line of a favorite: its detail when it has one, else the name of its music service, if known.
std::optional<QString> favoriteSubtitle(const Favorite& favorite);

// The whole menu. Pure: the same snapshot always gives the same entries.
std::vector<MenuEntry> buildMenu(const MenuSnapshot& snapshot);

} // namespace tessary
