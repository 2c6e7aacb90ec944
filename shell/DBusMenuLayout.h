// The status menu as a com.canonical.dbusmenu layout: MenuEntry values turned into a tree of numbered items
// carrying the properties panel hosts read, with the action behind each clickable id. Pure apart from the id
// table the caller keeps across rebuilds, so that a line that stays in place keeps its id and a host's click
// on a layout it fetched earlier lands on the line it showed or on nothing. Main thread; plain values owned
// by whoever built them.
#pragma once

#include "core/MenuModel.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace tessary {

// A favorite kind's icon: the name of its installed symbolic icon, which hosts find in their theme and tint
// for their menu's colours, and its image for hosts that cannot find the name. Either may be empty (a null
// image): a name only where hosts will find it, since a host given a name it cannot find shows no icon at
// all.
struct FavoriteIcon {
    QString name;
    QImage image;

    bool operator==(const FavoriteIcon&) const = default;
};
using FavoriteIconSource = std::function<FavoriteIcon(FavoriteKind)>;

// A favorite kind's icon as a menu line carries it on the bus: the name, and the image as PNG bytes (the
// protocol's icon-data), empty when there is none.
struct DBusMenuIcon {
    QString name;
    QByteArray png;
};
using DBusMenuIconSource = std::function<DBusMenuIcon(FavoriteKind)>;

// `image` as icon-data: PNG bytes, empty for a null image.
QByteArray iconData(const QImage& image);

// One item of the layout; the root has id 0.
struct DBusMenuNode {
    int id = 0;
    QVariantMap properties; // only values that differ from the protocol's defaults, and always `enabled`
    std::vector<DBusMenuNode> children;

    bool operator==(const DBusMenuNode&) const = default;
};

struct DBusMenuLayout {
    DBusMenuNode root;
    std::map<int, MenuAction> actions; // the enabled lines a click may perform

    bool operator==(const DBusMenuLayout&) const = default;
};

// Numbers the lines of successive layouts so that hosts can follow one layout to the next. A line is known
// among its siblings by its action when it has one, otherwise by its kind and title (a separator by its
// place among the separators beside it). It keeps the id it had in the previous layout only while it stays
// in place: every line that came before it in its submenu then still comes before it, in the same order.
// Lines may be inserted before it; a line that went away or moved ahead gives every line after it a fresh
// id, and a line with a fresh id gives one to every line below it too. GNOME's client reuses the item it
// built for a known id by moving it, and its move counts places in a shell menu where a submenu takes two,
// so a line that moved landed among the wrong neighbours; a fresh id is built anew where the layout puts
// it. Plasma and Xfce keep their open menus by id, which the lines that stay in place still have.
//
// Only the previous layout is remembered, so the table holds the lines that exist and forgets the rest.
// Ids count up to the largest one and then wrap around to 1, skipping every id of the previous layout and
// of the one being numbered: an id is given again only after all the others, and never in the layout that
// drops it, so hosts have been sent a layout without it first. Main thread; owned by the menu's exporter.
class DBusMenuIds {
public:
    // `largestId` must exceed the lines of any two layouts together; tests make the range small to see it
    // wrap.
    explicit DBusMenuIds(int largestId = std::numeric_limits<int>::max()) : largestId_(largestId) {}

    // The lines remembered from the last layout numbered, those inside submenus included.
    std::size_t size() const;

private:
    friend struct DBusMenuNumbering;

    struct Line {
        QString token;
        int id = 0;
        std::vector<Line> children;
    };

    std::vector<Line> lines_;
    int largestId_;
    int next_ = 1;
    bool wrapped_ = false;
};

// The layout of `entries`, numbered against the layout `ids` last numbered, which it then replaces.
// Favorites carry their kind's icon from `favoriteIcon`.
DBusMenuLayout dbusMenuLayout(const std::vector<MenuEntry>& entries, DBusMenuIds& ids,
                              const DBusMenuIconSource& favoriteIcon);

// The text of a line before any mnemonic escaping. A favorite shows title and subtitle on one line: no host
// shows a second line.
QString lineText(const MenuEntry& entry);

// Whether a line shows a check box (empty or ticked): a choice among targets or volume presets, or a switch.
// The others never carry a check mark, and a box beside them would only confuse.
bool isCheckable(const MenuAction& action);

// The item `id` within `root`, or nothing.
const DBusMenuNode* findNode(const DBusMenuNode& root, int id);

// `node` with its descendants `depth` levels down (-1: all of them, 0: none), keeping only the named
// properties (none named: all).
DBusMenuNode layoutSubtree(const DBusMenuNode& node, int depth, const QStringList& propertyNames);

// The properties one item gained or changed, and the names it lost.
struct DBusMenuPropertyChange {
    int id = 0;
    QVariantMap updated;
    QStringList removed;

    bool operator==(const DBusMenuPropertyChange&) const = default;
};

// What changed between two layouts of the same shape (the same ids nested the same way); nothing when the
// shape differs, which only a whole new layout can tell a host.
std::optional<std::vector<DBusMenuPropertyChange>> propertyChanges(const DBusMenuNode& before,
                                                                   const DBusMenuNode& after);

} // namespace tessary
