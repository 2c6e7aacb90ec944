/*
 * Checks how `dbusMenuLayout` turns a list of menu entries into a numbered tree of nodes with
 * property maps and a table from node id to click action, and how the `DBusMenuIds` table passed
 * to successive calls decides which lines keep their ids. Each test feeds one or more entry lists
 * through `layoutOf` with a shared table, so later layouts are numbered against what earlier ones
 * left behind. A small model of GNOME's AppIndicator client in `clientMoves` counts how often that
 * client would move a line, and `idsByPath` names every line by its label path so ids can be
 * compared across layouts. Further tests cover trimming a tree with `layoutSubtree`, looking nodes
 * up with `findNode` and diffing two layouts with `propertyChanges`.
 */
#include "shell/DBusMenuLayout.h"
#include "shell/DBusMenuTypes.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using Entries = std::vector<MenuEntry>;

// Every kind has a name and an image but `other`, which has only a name, and `track`, which has neither.
DBusMenuIcon fakeIcon(FavoriteKind kind) {
    if (kind == FavoriteKind::track) {
        return {};
    }
    // For `other` the image is an empty byte array, and the expectations below show that an empty
    // image yields no "icon-data" property at all.
    return {.name = u"icon-"_s + caseName(kind),
            .png = kind == FavoriteKind::other ? QByteArray() : "png:" + caseName(kind).toUtf8()};
}

// The same `ids` table must be passed to consecutive calls for ids to carry over from one layout
// to the next, as a host holding the previous layout would see them.
DBusMenuLayout layoutOf(const Entries& entries, DBusMenuIds& ids) {
    return dbusMenuLayout(entries, ids, fakeIcon);
}

// Walks depth first, pushing the node's own id before its children's, so the root's id comes
// first.
void collectIds(const DBusMenuNode& node, std::vector<int>& ids) {
    ids.push_back(node.id);
    for (const auto& child : node.children) {
        collectIds(child, ids);
    }
}

// All rows are laid out together as one top-level menu, so the node at child index i is checked
// against row i, and its click is looked up by node id in `layout.actions`.
TEST(DBusMenuLayout, EachKindOfLineCarriesThePropertiesHostsRead) {
    struct Row {
        const char* name;
        MenuEntry entry;
        QVariantMap properties;
        std::optional<MenuAction> click; // what a click on the line performs
    };
    // One key combination of Control and q, expected only on the quit line.
    const auto shortcut = QVariant::fromValue(DBusMenuShortcut{{u"Control"_s, u"q"_s}});
    // Labels have each underscore doubled, so a single underscore is not taken as an access key. A
    // disabled line gets no action even though it was built with one. Shuffle shows a checkmark
    // with state 0 while Play shows none, so a checkbox does not follow from `checked` alone. A
    // favorite joins title and subtitle with an em dash.
    const Row rows[] = {
        {"an enabled item, underscores doubled",
         MenuEntry::item(u"Play_Now"_s, MenuAction::togglePlayPause()),
         {{u"label"_s, u"Play__Now"_s}, {u"enabled"_s, true}},
         MenuAction::togglePlayPause()},
        {"a disabled item cannot be clicked",
         MenuEntry::item(u"Next"_s, MenuAction::next(), {.enabled = false}),
         {{u"label"_s, u"Next"_s}, {u"enabled"_s, false}},
         std::nullopt},
        {"a checked target",
         MenuEntry::item(u"Kitchen"_s, MenuAction::selectTarget(u"K"_s), {.checked = true}),
         {{u"label"_s, u"Kitchen"_s},
          {u"enabled"_s, true},
          {u"toggle-type"_s, u"checkmark"_s},
          {u"toggle-state"_s, 1}},
         MenuAction::selectTarget(u"K"_s)},
        {"a switch that is off",
         MenuEntry::item(u"Shuffle"_s, MenuAction::toggleShuffle()),
         {{u"label"_s, u"Shuffle"_s},
          {u"enabled"_s, true},
          {u"toggle-type"_s, u"checkmark"_s},
          {u"toggle-state"_s, 0}},
         MenuAction::toggleShuffle()},
        {"a disabled preset still shows its box",
         MenuEntry::item(u"50%"_s, MenuAction::setVolume(50), {.enabled = false, .checked = true}),
         {{u"label"_s, u"50%"_s},
          {u"enabled"_s, false},
          {u"toggle-type"_s, u"checkmark"_s},
          {u"toggle-state"_s, 1}},
         std::nullopt},
        {"a label",
         MenuEntry::label(u"No_speakers"_s),
         {{u"label"_s, u"No__speakers"_s}, {u"enabled"_s, false}},
         std::nullopt},
        {"a submenu",
         MenuEntry::submenu(u"Settings"_s, {}),
         {{u"label"_s, u"Settings"_s}, {u"enabled"_s, true}, {u"children-display"_s, u"submenu"_s}},
         std::nullopt},
        {"a favorite on one line with its kind's image",
         MenuEntry::favorite(u"Radio X"_s, u"TuneIn"_s, FavoriteKind::station,
                             MenuAction::playFavorite(u"F1"_s)),
         {{u"label"_s, u"Radio X \u2014 TuneIn"_s},
          {u"enabled"_s, true},
          {u"icon-name"_s, u"icon-station"_s},
          {u"icon-data"_s, "png:station"_ba}},
         MenuAction::playFavorite(u"F1"_s)},
        {"a favorite with an icon name alone",
         MenuEntry::favorite(u"My_Song"_s, std::nullopt, FavoriteKind::other,
                             MenuAction::playFavorite(u"F2"_s)),
         {{u"label"_s, u"My__Song"_s}, {u"enabled"_s, true}, {u"icon-name"_s, u"icon-other"_s}},
         MenuAction::playFavorite(u"F2"_s)},
        {"a favorite without subtitle or icon",
         MenuEntry::favorite(u"Song"_s, std::nullopt, FavoriteKind::track, MenuAction::playFavorite(u"F3"_s)),
         {{u"label"_s, u"Song"_s}, {u"enabled"_s, true}},
         MenuAction::playFavorite(u"F3"_s)},
        {"a separator", MenuEntry::separator(), {{u"type"_s, u"separator"_s}}, std::nullopt},
        {"quit with its shortcut",
         MenuEntry::item(u"Quit"_s, MenuAction::quit()),
         {{u"label"_s, u"Quit"_s}, {u"enabled"_s, true}, {u"shortcut"_s, shortcut}},
         MenuAction::quit()},
    };
    // Entries keep the row order, so child i of the root corresponds to rows[i].
    Entries entries;
    for (const auto& row : rows) {
        entries.push_back(row.entry);
    }
    DBusMenuIds ids;
    const DBusMenuLayout layout = layoutOf(entries, ids);

    // The root always carries id 0 and only "children-display", whatever the entries.
    EXPECT_EQ(layout.root.id, 0);
    EXPECT_EQ(layout.root.properties, (QVariantMap{{u"children-display"_s, u"submenu"_s}}));
    // ASSERT rather than EXPECT, so the loop below never indexes past the children.
    ASSERT_EQ(layout.root.children.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const DBusMenuNode& node = layout.root.children[i];
        EXPECT_EQ(node.properties, rows[i].properties) << rows[i].name;
        const auto click = layout.actions.find(node.id);
        // No entry in the action table reads as "not clickable", which is what rows with
        // `std::nullopt` expect.
        EXPECT_EQ(click == layout.actions.end() ? std::nullopt : std::optional(click->second), rows[i].click)
            << rows[i].name;
    }
}

// Every line of a layout by the labels that lead to it ("Favorites > Jazz"); a separator is "-" and its rank
// among the separators of its submenu, a repeated label "#" and its rank.
std::map<QString, int> idsByPath(const DBusMenuNode& node, const QString& prefix = {}) {
    std::map<QString, int> paths;
    // Counted per call, so separator numbering starts again at "-0" inside every submenu.
    int separators = 0;
    QHash<QString, int> seen;
    for (const auto& child : node.children) {
        QString name = child.properties.value(u"type"_s) == u"separator"_s
                           ? u"-"_s + QString::number(separators++)
                           : child.properties.value(u"label"_s).toString();
        // `seen[name]++` yields the count before this line, so three lines labelled "twice" become
        // "twice", "twice#1" and "twice#2".
        if (const int repeat = seen[name]++; repeat > 0) {
            name += u'#' + QString::number(repeat);
        }
        const QString path = prefix.isEmpty() ? name : prefix + u" > "_s + name;
        paths.emplace(path, child.id);
        // Child paths already include this line's path as a prefix, so merging them never collides
        // with keys at this level.
        paths.merge(idsByPath(child, path));
    }
    return paths;
}

// A line whose action names it, so that every line here is told apart by its title.
MenuEntry line(const QString& title) {
    return MenuEntry::item(title, MenuAction::selectTarget(title));
}

// Like `line`, the action names the title, so favorites with different titles are always distinct
// entries.
MenuEntry favoriteLine(const QString& title) {
    return MenuEntry::favorite(title, std::nullopt, FavoriteKind::album, MenuAction::playFavorite(title));
}

// Every line of `after` must either carry exactly the id its `kept` path had in `before` or an id
// absent from `before`. The rows follow the client model in `clientMoves`: for the swap, the
// client holds [A,B,C]; B is unknown at index 0, so it is inserted and A sits at index 1 as
// required, while C would then be at 3 instead of 2 and need a move, so C must be new.
TEST(DBusMenuLayout, ALineKeepsItsIdWhileItStaysInPlaceAndAnyOtherLineGetsAFreshOne) {
    struct Row {
        const char* name;
        Entries before;
        Entries after;
        // The lines of `after` that keep their id, as "path" or "path<path before" where the label changed;
        // every other line is new to the host.
        QStringList kept;
    };
    // Two calls differ only in the percent in the submenu label and in Mute's check state, which
    // is what the first row changes.
    const auto volume = [](int percent, bool muted) {
        return MenuEntry::submenu(u"Volume (%1%)"_s.arg(percent),
                                  {MenuEntry::item(u"Mute"_s, MenuAction::toggleMute(), {.checked = muted}),
                                   MenuEntry::separator(),
                                   MenuEntry::item(u"50%"_s, MenuAction::setVolume(50))});
    };
    // The first row shows that a changed label, as in "Pause<Play", does not cost a line its id
    // when it stays in place.
    const Row rows[] = {
        {"texts, figures and check marks change in place",
         {MenuEntry::item(u"Play"_s, MenuAction::togglePlayPause()), MenuEntry::separator(),
          volume(25, false), MenuEntry::separator(), line(u"Quit"_s)},
         {MenuEntry::item(u"Pause"_s, MenuAction::togglePlayPause()), MenuEntry::separator(),
          volume(30, true), MenuEntry::separator(), line(u"Quit"_s)},
         {u"Pause<Play"_s, u"-0"_s, u"Volume (30%)<Volume (25%)"_s,
          u"Volume (30%) > Mute<Volume (25%) > Mute"_s, u"Volume (30%) > -0<Volume (25%) > -0"_s,
          u"Volume (30%) > 50%<Volume (25%) > 50%"_s, u"-1"_s, u"Quit"_s}},
        {"lines inserted before and between others",
         {line(u"Play"_s), line(u"Quit"_s)},
         {MenuEntry::label(u"Can't reach speakers"_s), line(u"Play"_s), line(u"Next"_s), line(u"Quit"_s)},
         {u"Play"_s, u"Quit"_s}},
        {"a line gone: those after it are numbered anew",
         {MenuEntry::label(u"Can't reach speakers"_s), line(u"Play"_s), volume(25, false), line(u"Quit"_s)},
         {line(u"Play"_s), volume(25, false), line(u"Quit"_s)},
         {}},
        {"a line gone in the middle",
         {line(u"Play"_s), line(u"Next"_s), line(u"Previous"_s), line(u"Quit"_s)},
         {line(u"Play"_s), line(u"Previous"_s), line(u"Quit"_s)},
         {u"Play"_s}},
        {"two lines swapped: the one moved ahead is new, the one left behind keeps its place",
         {favoriteLine(u"A"_s), favoriteLine(u"B"_s), favoriteLine(u"C"_s)},
         {favoriteLine(u"B"_s), favoriteLine(u"A"_s), favoriteLine(u"C"_s)},
         {u"A"_s}},
        {"a submenu numbered anew takes its lines with it",
         {line(u"Next"_s), MenuEntry::submenu(u"Speakers"_s, {line(u"Den"_s)}), line(u"Quit"_s)},
         {MenuEntry::submenu(u"Speakers"_s, {line(u"Den"_s)}), line(u"Quit"_s)},
         {}},
        {"inside a submenu that stays, the same rule",
         {MenuEntry::submenu(u"Favorites"_s,
                             {favoriteLine(u"A"_s), favoriteLine(u"B"_s), favoriteLine(u"C"_s)})},
         {MenuEntry::submenu(u"Favorites"_s,
                             {favoriteLine(u"A"_s), favoriteLine(u"C"_s), favoriteLine(u"D"_s)})},
         {u"Favorites"_s, u"Favorites > A"_s}},
        {"the same line twice: each keeps its own id",
         {MenuEntry::label(u"twice"_s), MenuEntry::label(u"twice"_s)},
         {MenuEntry::label(u"twice"_s), MenuEntry::label(u"twice"_s), MenuEntry::label(u"twice"_s)},
         {u"twice"_s, u"twice#1"_s}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DBusMenuIds ids;
        // `after` is numbered against the table `before` left, as a host update would be.
        const DBusMenuLayout before = layoutOf(row.before, ids);
        const DBusMenuLayout after = layoutOf(row.after, ids);
        const auto beforeIds = idsByPath(before.root);
        std::set<int> known;
        // Every id the host saw in `before`; a line not listed as kept must avoid all of these.
        for (const auto& [path, id] : beforeIds) {
            known.insert(id);
        }
        std::vector<int> all;
        collectIds(after.root, all);
        // A repeated id would make two lines indistinguishable to the host.
        EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size()) << "ids unique within a layout";
        std::map<QString, QString> kept;
        for (const auto& line : row.kept) {
            // "Pause<Play" maps the new path "Pause" to the old path "Play"; a plain "Quit" maps
            // to itself.
            kept.emplace(line.section(u'<', 0, 0), line.contains(u'<') ? line.section(u'<', 1) : line);
        }
        for (const auto& [path, id] : idsByPath(after.root)) {
            if (const auto was = kept.find(path); was != kept.end()) {
                // ASSERT so that `at` below cannot throw when a row names an old path that does
                // not exist.
                ASSERT_TRUE(beforeIds.contains(was->second)) << was->second.toStdString();
                EXPECT_EQ(id, beforeIds.at(was->second)) << path.toStdString() << " keeps its id";
            } else {
                EXPECT_FALSE(known.contains(id)) << path.toStdString() << " is new to the host";
            }
        }
    }
}

// What GNOME's AppIndicator client does with a new layout: for each item it knew, it walks the new children
// in order, builds a new one at its index, and moves a known one from its place in the list it keeps to its
// new index where they differ; those gone it removes at the end. The moves are where its menu went wrong (at
// the top level it moves nothing at all), so their count is what matters.
int clientMoves(const DBusMenuNode& before, const DBusMenuNode& after) {
    std::map<int, const DBusMenuNode*> known;
    // Maps every id of the old tree, at any depth, to its node, so a parent's old children can be
    // found by id.
    const std::function<void(const DBusMenuNode&)> index = [&](const DBusMenuNode& node) {
        known.emplace(node.id, &node);
        for (const auto& child : node.children) {
            index(child);
        }
    };
    index(before);
    int moves = 0;
    // Children are handled before their parent, and a node with no id in the old tree is skipped,
    // since the client builds it and its children fresh.
    const std::function<void(const DBusMenuNode&)> update = [&](const DBusMenuNode& node) {
        for (const auto& child : node.children) {
            update(child);
        }
        const auto old = known.find(node.id);
        if (old == known.end()) {
            return;
        }
        // The list of child ids the client keeps, starting from the old children and edited as the
        // new ones are walked.
        std::vector<int> children;
        for (const auto& child : old->second->children) {
            children.push_back(child.id);
        }
        // Old children not yet matched, so an id matches at most once and an id known only under
        // another parent is treated as new here.
        std::vector<int> unused = children;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const int id = node.children[i].id;
            const auto reused = std::find(unused.begin(), unused.end(), id);
            if (reused == unused.end()) {
                children.insert(children.begin() + std::ptrdiff_t(i), id);
                continue;
            }
            unused.erase(reused);
            const auto at = std::find(children.begin(), children.end(), id);
            // Example: old [A,B,C], new [B,A,C]: at i=0 B is found at 1, one move gives [B,A,C],
            // then A and C are already in place, so the count is 1.
            if (std::size_t(at - children.begin()) != i) {
                ++moves;
                children.erase(at);
                children.insert(children.begin() + std::ptrdiff_t(i), id);
            }
        }
    };
    update(after);
    return moves;
}

TEST(DBusMenuLayout, GNOMEsClientNeverMovesALineAsTheHouseholdAppears) {
    // The menus of a start: no speakers, speakers found, one chosen and playing, its favorites read, one
    // favorite gone, the speakers lost for a while and back.
    std::vector<MenuSnapshot> steps;
    // `steps` stores a copy on each push, so every step keeps the state built up to that point.
    MenuSnapshot snapshot;
    steps.push_back(snapshot);
    snapshot.targets = buildTargets({{u"uuid:RINCON_1"_s, u"Den"_s, u"10.0.0.1"_s},
                                     {u"uuid:RINCON_2"_s, u"Kitchen"_s, u"10.0.0.2"_s},
                                     {u"uuid:RINCON_3"_s, u"Office"_s, u"10.0.0.3"_s}},
                                    std::nullopt, QLocale(QLocale::English));
    steps.push_back(snapshot);
    snapshot.activeTargetID = snapshot.targets[1].id;
    snapshot.transport = TransportState::playing;
    snapshot.volume = 30;
    snapshot.playback =
        PlaybackCapabilities::from(QSet<QString>{u"Play"_s, u"Pause"_s, u"Next"_s, u"Previous"_s},
                                   PlayMode::normal, u"x-rincon-queue:RINCON_2#0"_s);
    steps.push_back(snapshot);
    // Five favorites appear at once, then the third is removed.
    for (int f = 0; f < 5; ++f) {
        snapshot.favorites.append(Favorite(u"FV:2/%1"_s.arg(f), u"Favorite %1"_s.arg(f),
                                           u"x-sonosapi-stream:s%1?sid=254"_s.arg(f), {}, {}));
    }
    steps.push_back(snapshot);
    snapshot.favorites.removeAt(2);
    steps.push_back(snapshot);
    snapshot.connectionLost = true;
    steps.push_back(snapshot);
    snapshot.connectionLost = false;
    steps.push_back(snapshot);
    // Changing the playback capabilities changes which transport lines the menu offers.
    snapshot.playback = PlaybackCapabilities::from(QSet<QString>{u"Play"_s, u"Stop"_s}, PlayMode::normal,
                                                   u"x-sonosapi-stream:s1?sid=254"_s);
    steps.push_back(snapshot);

    DBusMenuIds ids;
    // The first layout fills the table; every later one is numbered against the layout before it.
    DBusMenuLayout previous = layoutOf(buildMenu(steps[0]), ids);
    const int quitAtFirst = previous.root.children.back().id;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        DBusMenuLayout next = layoutOf(buildMenu(steps[i]), ids);
        // Each transition between consecutive menus must be reachable by the client without a
        // single move.
        EXPECT_EQ(clientMoves(previous.root, next.root), 0);
        previous = std::move(next);
    }
    // Quit went from fourth place in the first menu to the end of the grown one: a line that moved, so a
    // new id. And the model does count moves: two lines swapped make one.
    EXPECT_NE(previous.root.children.back().id, quitAtFirst);
    // Swapping the first and last lines of the final menu must count moves, so the zeros above are
    // not produced by a model that never counts.
    DBusMenuNode swapped = previous.root;
    std::swap(swapped.children.front(), swapped.children.back());
    EXPECT_GT(clientMoves(previous.root, swapped), 0);
}

TEST(DBusMenuLayout, TheTableForgetsLinesGoneAndStaysTheSizeOfTheMenu) {
    // A device that reports new UUIDs on every topology read: a thousand new speaker lines each time.
    const auto menu = [](int round) {
        Entries speakers;
        for (int i = 0; i < 1000; ++i) {
            // A fresh UUID plus the round makes every speaker title new in every round.
            speakers.push_back(line(QUuid::createUuid().toString() + QString::number(round)));
        }
        return Entries{line(u"Play"_s), MenuEntry::submenu(u"Speakers"_s, std::move(speakers)),
                       MenuEntry::separator(), line(u"Quit"_s)};
    };
    DBusMenuIds ids;
    const DBusMenuLayout first = layoutOf(menu(0), ids);
    // 1004 is the four top-level lines plus the 1000 speakers; the root is not counted.
    EXPECT_EQ(ids.size(), 1004U);
    for (int round = 1; round <= 10; ++round) {
        const DBusMenuLayout layout = layoutOf(menu(round), ids);
        // Staying at 1004 each round means ids of speakers that vanished are dropped rather than
        // accumulated.
        ASSERT_EQ(ids.size(), 1004U) << "round " << round;
        EXPECT_EQ(layout.root.children[3].id, first.root.children[3].id) << "Quit stays where it was";
        // 1002 actions are Play, Quit and the 1000 speakers; the submenu and the separator are not
        // clickable.
        EXPECT_EQ(layout.actions.size(), 1002U);
    }
}

TEST(DBusMenuLayout, IdsWrapAroundAndComeBackOnlyAfterALayoutWithoutThem) {
    // The constructor argument bounds the ids, since the third layout wraps after 10 back to 2.
    DBusMenuIds ids(10);
    const auto numbered = [&](const QStringList& titles) {
        Entries entries;
        for (const auto& title : titles) {
            entries.push_back(line(title));
        }
        std::vector<int> result;
        for (const auto& node : layoutOf(entries, ids).root.children) {
            result.push_back(node.id);
        }
        return result;
    };
    EXPECT_EQ(numbered({u"A"_s, u"B"_s}), (std::vector<int>{1, 2}));
    // A keeps 1, but B's 2 is not reused yet, because the host still holds the layout with B, so
    // the X lines take 3 to 7.
    EXPECT_EQ(numbered({u"A"_s, u"X1"_s, u"X2"_s, u"X3"_s, u"X4"_s, u"X5"_s}),
              (std::vector<int>{1, 3, 4, 5, 6, 7}));
    // Past the largest id: 1 is still A's, and 3 to 7 belong to the layout the host holds, so only 2 (B's,
    // gone a layout ago) is free.
    EXPECT_EQ(numbered({u"A"_s, u"Y1"_s, u"Y2"_s, u"Y3"_s, u"Y4"_s}), (std::vector<int>{1, 8, 9, 10, 2}));
    // Now the X lines have been gone for a layout.
    EXPECT_EQ(numbered({u"A"_s, u"Z1"_s, u"Z2"_s}), (std::vector<int>{1, 3, 4}));
}

TEST(DBusMenuLayout, ASubtreeIsCutToTheAskedDepthAndProperties) {
    const Entries entries = {
        MenuEntry::submenu(u"Settings"_s, {MenuEntry::submenu(u"Menu Bar"_s, {MenuEntry::label(u"Deep"_s)})}),
        MenuEntry::item(u"Quit"_s, MenuAction::quit()),
    };
    DBusMenuIds ids;
    const DBusMenuLayout layout = layoutOf(entries, ids);
    // Counts the levels below the node: root, Settings, Menu Bar and Deep give 3.
    const auto depthOf = [](const DBusMenuNode& node) {
        const std::function<int(const DBusMenuNode&)> depth = [&](const DBusMenuNode& n) {
            int deepest = 0;
            for (const auto& child : n.children) {
                deepest = std::max(deepest, 1 + depth(child));
            }
            return deepest;
        };
        return depth(node);
    };
    // A depth of -1 with an empty property list leaves the tree whole, equal to the root.
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, -1, {})), 3);
    EXPECT_EQ(layoutSubtree(layout.root, -1, {}), layout.root);
    // Depth 0 keeps only the node itself with no children.
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, 0, {})), 0);
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, 2, {})), 2);

    const DBusMenuNode* settings = findNode(layout.root, layout.root.children[0].id);
    ASSERT_NE(settings, nullptr);
    // A property list keeps only the named properties on every node of the subtree, so "enabled"
    // and "children-display" are gone.
    const DBusMenuNode labels = layoutSubtree(*settings, -1, {u"label"_s});
    EXPECT_EQ(labels.properties, (QVariantMap{{u"label"_s, u"Settings"_s}}));
    EXPECT_EQ(labels.children[0].children[0].properties, (QVariantMap{{u"label"_s, u"Deep"_s}}));
    // An unknown id yields a null pointer rather than a node.
    EXPECT_EQ(findNode(layout.root, 999), nullptr);
}

// `propertyChanges` yields an empty list for identical layouts, a per-id list of updated and
// removed properties when only values differ, and no value at all when the lines differ.
TEST(DBusMenuLayout, OnlyALayoutOfTheSameShapeChangesByItsProperties) {
    const auto menu = [](bool muted, FavoriteKind kind, bool withNext) {
        Entries entries = {MenuEntry::item(u"Mute"_s, MenuAction::toggleMute(), {.checked = muted}),
                           MenuEntry::favorite(u"F"_s, std::nullopt, kind, MenuAction::playFavorite(u"F"_s))};
        if (withNext) {
            entries.push_back(MenuEntry::item(u"Next"_s, MenuAction::next()));
        }
        return entries;
    };
    DBusMenuIds ids;
    const DBusMenuLayout before = layoutOf(menu(false, FavoriteKind::album, false), ids);

    const DBusMenuLayout same = layoutOf(menu(false, FavoriteKind::album, false), ids);
    EXPECT_EQ(propertyChanges(before.root, same.root), std::vector<DBusMenuPropertyChange>{});

    const DBusMenuLayout changed = layoutOf(menu(true, FavoriteKind::other, false), ids);
    // The ids come from `before`, so both lines kept their ids. Muting turns toggle-state to 1,
    // and switching to `other` changes the icon name and drops "icon-data", as `fakeIcon` gives
    // `other` no image.
    const std::vector<DBusMenuPropertyChange> expected = {
        {.id = before.root.children[0].id, .updated = {{u"toggle-state"_s, 1}}, .removed = {}},
        {.id = before.root.children[1].id,
         .updated = {{u"icon-name"_s, u"icon-other"_s}},
         .removed = {u"icon-data"_s}},
    };
    EXPECT_EQ(propertyChanges(before.root, changed.root), expected);

    const DBusMenuLayout grown = layoutOf(menu(false, FavoriteKind::album, true), ids);
    // An added line gives no value at all, not a list of changes.
    EXPECT_EQ(propertyChanges(before.root, grown.root), std::nullopt);
}

} // namespace
} // namespace tessary
