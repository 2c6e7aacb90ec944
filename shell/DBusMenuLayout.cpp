/*
 * Turns menu entries into a numbered dbusmenu tree. dbusMenuLayout starts a DBusMenuNumbering over
 * the caller's DBusMenuIds. That numbering walks each submenu and gives every line a token that
 * names it among its siblings. A line keeps its previous id while it stays in place and otherwise
 * draws a fresh one, and the walk builds each line's property map and records the action behind
 * each clickable id. The free functions after it select an item by id, cut a tree to a depth and a
 * set of property names, and compare two trees of the same shape to list what changed per item.
 */
#include "shell/DBusMenuLayout.h"

#include <QBuffer>
#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// The key joins kind, id, volume and setting and leaves the title out, so a line whose text
// changes but whose action stays keeps its token and its id; two lines with the same action get
// the same key and nodes tells them apart by rank.
QString actionKey(const MenuAction& action) {
    return u"action:%1:%2:%3:%4"_s.arg(int(action.kind()))
        .arg(action.id())
        .arg(action.volume())
        .arg(int(action.setting()));
}

// What identifies a line among its siblings. A submenu's title may end in a live figure ("Volume (50%)"),
// so only the part before it names the submenu.
QString lineToken(const MenuEntry& entry, int& separatorsBefore) {
    // The caller passes one counter per submenu, so the third separator of a submenu is always
    // "separator:2", whatever lines around it changed.
    switch (entry.kind) {
    case MenuEntry::Kind::separator:
        return u"separator:"_s + QString::number(separatorsBefore++);
    case MenuEntry::Kind::submenu:
        // section keeps the text before the first " (": "Volume (50%)" and "Volume (80%)" both
        // give "submenu:Volume", and a title without " (" is kept whole.
        return u"submenu:"_s + entry.title.section(u" ("_s, 0, 0);
    case MenuEntry::Kind::label:
        return u"label:"_s + entry.title;
    case MenuEntry::Kind::item:
    case MenuEntry::Kind::favorite:
        break;
    }
    // Items and favorites land here: with an action they are known by it, without one by their
    // title.
    return entry.action ? actionKey(*entry.action) : u"line:"_s + entry.title;
}

// A single underscore marks a mnemonic in dbusmenu labels; a literal one is doubled.
QString escapedLabel(const MenuEntry& entry) {
    // "my_song" becomes "my__song"; lineText runs first, so a favorite's subtitle is escaped along
    // with its title.
    return lineText(entry).replace(u'_', u"__"_s);
}

// A separator carries only its type; labels go out disabled; submenus are enabled and marked
// children-display; favorites are enabled whatever their state says.
QVariantMap properties(const MenuEntry& entry, const DBusMenuIconSource& favoriteIcon) {
    switch (entry.kind) {
    case MenuEntry::Kind::separator:
        return {{u"type"_s, u"separator"_s}};
    case MenuEntry::Kind::label:
        return {{u"label"_s, escapedLabel(entry)}, {u"enabled"_s, false}};
    case MenuEntry::Kind::submenu:
        return {
            {u"label"_s, escapedLabel(entry)}, {u"enabled"_s, true}, {u"children-display"_s, u"submenu"_s}};
    case MenuEntry::Kind::favorite: {
        QVariantMap map = {{u"label"_s, escapedLabel(entry)}, {u"enabled"_s, true}};
        // An unset source gives an empty icon, and name and PNG are each added only when
        // non-empty, so a favorite may carry either, both or neither.
        const DBusMenuIcon icon = favoriteIcon ? favoriteIcon(entry.favoriteKind) : DBusMenuIcon();
        if (!icon.name.isEmpty()) {
            map.insert(u"icon-name"_s, icon.name);
        }
        if (!icon.png.isEmpty()) {
            map.insert(u"icon-data"_s, icon.png);
        }
        return map;
    }
    case MenuEntry::Kind::item:
        break;
    }
    // Plain items take enabled from their state; only checkable actions get a check box, with
    // toggle-state 1 when checked and 0 otherwise.
    QVariantMap map = {{u"label"_s, escapedLabel(entry)}, {u"enabled"_s, entry.state.enabled}};
    if (entry.action && isCheckable(*entry.action)) {
        map.insert(u"toggle-type"_s, u"checkmark"_s);
        map.insert(u"toggle-state"_s, entry.state.checked ? 1 : 0);
    }
    // Quit advertises Control+Q, written as the aas list of one key combination of a modifier and
    // a key.
    if (entry.action && entry.action->kind() == MenuAction::Kind::quit) {
        map.insert(u"shortcut"_s, QVariant::fromValue(QList<QStringList>{{u"Control"_s, u"q"_s}}));
    }
    return map;
}

} // namespace

// Lays out one build: numbers each submenu's lines against the same submenu's lines of the previous layout
// (see DBusMenuIds) and collects the clickable ones.
struct DBusMenuNumbering {
    // The caller's table: read for the previous lines and the counter, advanced by freshId and
    // replaced by topLevel.
    DBusMenuIds& ids;
    const DBusMenuIconSource& favoriteIcon;
    // The layout's own action map, filled in place as clickable lines are met.
    std::map<int, MenuAction>& actions;
    // Once the ids have wrapped: the ids a fresh one must not take.
    std::optional<QSet<int>> taken;
    // Fresh ids handed out in this build before the counter wrapped, so that once it wraps they
    // are skipped as well.
    std::vector<int> given;

    // `previous`: the submenu's lines in the previous layout, or null when the submenu itself is new.
    std::vector<DBusMenuNode> nodes(const std::vector<MenuEntry>& entries,
                                    const std::vector<DBusMenuIds::Line>* previous,
                                    std::vector<DBusMenuIds::Line>& lines) {
        std::vector<DBusMenuNode> result;
        result.reserve(entries.size());
        lines.reserve(entries.size());
        // Counts tokens within this one submenu, so a repeat is ranked only against its siblings.
        QHash<QString, int> seen;
        int separators = 0;
        // Previous lines are matched strictly in order. With previous A, B, C and new X, A, C: X
        // does not match A and gets a fresh id, A matches and keeps its id, and C is compared with
        // B, fails and gets a fresh id, since kept stays at B.
        std::size_t kept = 0; // the previous lines that keep their place so far
        for (const auto& entry : entries) {
            QString token = lineToken(entry, separators);
            // The same line twice in one submenu: the later one is told apart by its rank.
            if (const int repeat = seen[token]++; repeat > 0) {
                token += u'#' + QString::number(repeat);
            }
            const DBusMenuIds::Line* before = nullptr;
            if (previous != nullptr && kept < previous->size() && (*previous)[kept].token == token) {
                before = &(*previous)[kept++];
            }
            const int id = before != nullptr ? before->id : freshId();
            DBusMenuNode node{.id = id, .properties = properties(entry, favoriteIcon), .children = {}};
            DBusMenuIds::Line line{.token = std::move(token), .id = id, .children = {}};
            // Children are matched against the previous submenu's children only when the submenu
            // itself kept its id; a submenu with a fresh id passes null, so every line below it is
            // fresh too.
            if (entry.kind == MenuEntry::Kind::submenu) {
                node.children =
                    nodes(entry.children, before != nullptr ? &before->children : nullptr, line.children);
            }
            // Favorites are clickable whatever their state, items only when enabled, and labels,
            // separators and submenus never, so a click on any other id finds no action.
            const bool clickable = entry.kind == MenuEntry::Kind::favorite ||
                                   (entry.kind == MenuEntry::Kind::item && entry.state.enabled);
            if (clickable && entry.action) {
                actions.emplace(node.id, *entry.action);
            }
            result.push_back(std::move(node));
            lines.push_back(std::move(line));
        }
        return result;
    }

    // Until the counter first passes largestId_ it hands out next_ and counts up. After that,
    // wrapped_ stays set for every later build, and a set of taken ids is built once per build.
    // That set holds this build's given ids plus every id of the previous layout, which ids.lines_
    // still holds during numbering, and each pick is added to it. The loop ends only when some id
    // in range is free, which relies on largestId_ exceeding the lines of two layouts.
    int freshId() {
        for (;;) {
            const int id = ids.next_;
            if (id == ids.largestId_) {
                ids.next_ = 1;
                ids.wrapped_ = true;
            } else {
                ++ids.next_;
            }
            if (!ids.wrapped_) {
                given.push_back(id);
                return id;
            }
            if (!taken) {
                taken.emplace(given.begin(), given.end());
                addIds(ids.lines_);
            }
            if (!taken->contains(id)) {
                taken->insert(id);
                return id;
            }
        }
    }

    // Numbers the whole menu and keeps its lines as the ones to number the next layout against.
    std::vector<DBusMenuNode> topLevel(const std::vector<MenuEntry>& entries) {
        std::vector<DBusMenuIds::Line> lines;
        std::vector<DBusMenuNode> result = nodes(entries, &ids.lines_, lines);
        ids.lines_ = std::move(lines);
        return result;
    }

    // Counts every line at every depth: a top line with two children and a separator make 4.
    static std::size_t count(const std::vector<DBusMenuIds::Line>& lines) {
        std::size_t total = lines.size();
        for (const auto& line : lines) {
            total += count(line.children);
        }
        return total;
    }

    void addIds(const std::vector<DBusMenuIds::Line>& lines) {
        for (const auto& line : lines) {
            taken->insert(line.id);
            addIds(line.children);
        }
    }
};

std::size_t DBusMenuIds::size() const {
    return DBusMenuNumbering::count(lines_);
}

// Root id 0 comes from DBusMenuNode's default. A new DBusMenuNumbering per build starts taken and
// given empty, while the counter, wrap state and lines persist in ids.
DBusMenuLayout dbusMenuLayout(const std::vector<MenuEntry>& entries, DBusMenuIds& ids,
                              const DBusMenuIconSource& favoriteIcon) {
    DBusMenuLayout layout;
    layout.root.properties = {{u"children-display"_s, u"submenu"_s}};
    DBusMenuNumbering numbering{
        .ids = ids, .favoriteIcon = favoriteIcon, .actions = layout.actions, .taken = {}, .given = {}};
    layout.root.children = numbering.topLevel(entries);
    return layout;
}

// A null image gives empty bytes, which properties leaves out of icon-data; the buffer writes
// straight into bytes.
QByteArray iconData(const QImage& image) {
    QByteArray bytes;
    if (image.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString lineText(const MenuEntry& entry) {
    // Only a favorite with a non-empty subtitle gets " — subtitle" appended; an absent or empty
    // one leaves the title alone.
    if (entry.kind == MenuEntry::Kind::favorite && entry.subtitle && !entry.subtitle->isEmpty()) {
        return entry.title + u" \u2014 "_s + *entry.subtitle;
    }
    return entry.title;
}

bool isCheckable(const MenuAction& action) {
    // True for choices and switches; every other listed kind falls out of the switch to false.
    switch (action.kind()) {
    case MenuAction::Kind::selectTarget:
    case MenuAction::Kind::setVolume:
    case MenuAction::Kind::toggle:
    case MenuAction::Kind::toggleShuffle:
    case MenuAction::Kind::toggleMute:
        return true;
    case MenuAction::Kind::playFavorite:
    case MenuAction::Kind::togglePlayPause:
    case MenuAction::Kind::next:
    case MenuAction::Kind::previous:
    case MenuAction::Kind::shuffleFavorite:
    case MenuAction::Kind::volumeUp:
    case MenuAction::Kind::volumeDown:
    case MenuAction::Kind::refresh:
    case MenuAction::Kind::about:
    case MenuAction::Kind::quit:
        break;
    }
    return false;
}

const DBusMenuNode* findNode(const DBusMenuNode& root, int id) {
    // Pre-order and depth-first, returning the first match, so id 0 finds the root itself.
    if (root.id == id) {
        return &root;
    }
    for (const auto& child : root.children) {
        if (const DBusMenuNode* found = findNode(child, id)) {
            return found;
        }
    }
    return nullptr;
}

// Depth counts down one per level and a negative depth is passed unchanged: with 1 the node and
// its children are copied and grandchildren dropped; with -1 all levels are copied. A requested
// name the node lacks is simply absent.
DBusMenuNode layoutSubtree(const DBusMenuNode& node, int depth, const QStringList& propertyNames) {
    DBusMenuNode copy{.id = node.id, .properties = {}, .children = {}};
    for (auto it = node.properties.cbegin(); it != node.properties.cend(); ++it) {
        if (propertyNames.isEmpty() || propertyNames.contains(it.key())) {
            copy.properties.insert(it.key(), it.value());
        }
    }
    if (depth != 0) {
        copy.children.reserve(node.children.size());
        for (const auto& child : node.children) {
            copy.children.push_back(layoutSubtree(child, depth < 0 ? depth : depth - 1, propertyNames));
        }
    }
    return copy;
}

namespace {

// Stops with false at the first differing id or child count, and propertyChanges then drops
// whatever was collected. Otherwise changes come in pre-order: values added or altered go to
// updated, keys present only before go to removed, and an item with neither is left out.
bool collectChanges(const DBusMenuNode& before, const DBusMenuNode& after,
                    std::vector<DBusMenuPropertyChange>& changes) {
    if (before.id != after.id || before.children.size() != after.children.size()) {
        return false;
    }
    DBusMenuPropertyChange change{.id = after.id, .updated = {}, .removed = {}};
    for (auto it = after.properties.cbegin(); it != after.properties.cend(); ++it) {
        const auto old = before.properties.constFind(it.key());
        if (old == before.properties.cend() || *old != it.value()) {
            change.updated.insert(it.key(), it.value());
        }
    }
    for (auto it = before.properties.cbegin(); it != before.properties.cend(); ++it) {
        if (!after.properties.contains(it.key())) {
            change.removed.append(it.key());
        }
    }
    if (!change.updated.isEmpty() || !change.removed.isEmpty()) {
        changes.push_back(std::move(change));
    }
    for (std::size_t i = 0; i < after.children.size(); ++i) {
        if (!collectChanges(before.children[i], after.children[i], changes)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<DBusMenuPropertyChange>> propertyChanges(const DBusMenuNode& before,
                                                                   const DBusMenuNode& after) {
    std::vector<DBusMenuPropertyChange> changes;
    // A successful comparison with no differences still yields an empty list rather than nothing,
    // so nothing means only a change of shape.
    if (!collectChanges(before, after, changes)) {
        return std::nullopt;
    }
    return changes;
}

} // namespace tessary
