// The status menu as a com.canonical.dbusmenu layout: MenuEntry values turned into a tree of numbered items
// carrying the properties panel hosts read, with the action behind each clickable id. Pure apart from the id
// table the caller keeps across rebuilds, so that a line keeps its id and a host's click on a layout it
// fetched earlier still lands on the line it showed. Main thread; plain values owned by whoever built them.
#pragma once

#include "core/MenuModel.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tessary {

// PNG bytes of a favorite kind's image; empty when there is none.
using FavoriteIconSource = std::function<QByteArray(FavoriteKind)>;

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

// Numbers the lines of the menu. A line is known by its action when it has one, otherwise by its title (a
// separator by its place among the separators beside it), within the submenus that lead to it. A key keeps
// its id for the table's lifetime and an id is never given to another key.
class DBusMenuIds {
public:
    int idFor(const QString& key);

private:
    QHash<QString, int> ids_;
    int next_ = 1;
};

DBusMenuLayout dbusMenuLayout(const std::vector<MenuEntry>& entries, DBusMenuIds& ids,
                              const FavoriteIconSource& favoriteIcon);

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
