#include "shell/DBusMenuLayout.h"
#include "shell/DBusMenuTypes.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using Entries = std::vector<MenuEntry>;

// Every kind has an image but `other`, so that a missing image shows too.
QByteArray fakeIcon(FavoriteKind kind) {
    return kind == FavoriteKind::other ? QByteArray() : "png:" + caseName(kind).toUtf8();
}

DBusMenuLayout layoutOf(const Entries& entries, DBusMenuIds& ids) {
    return dbusMenuLayout(entries, ids, fakeIcon);
}

void collectIds(const DBusMenuNode& node, std::vector<int>& ids) {
    ids.push_back(node.id);
    for (const auto& child : node.children) {
        collectIds(child, ids);
    }
}

TEST(DBusMenuLayout, EachKindOfLineCarriesThePropertiesHostsRead) {
    struct Row {
        const char* name;
        MenuEntry entry;
        QVariantMap properties;
        std::optional<MenuAction> click; // what a click on the line performs
    };
    const auto shortcut = QVariant::fromValue(DBusMenuShortcut{{u"Control"_s, u"q"_s}});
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
         {{u"label"_s, u"Radio X \u2014 TuneIn"_s}, {u"enabled"_s, true}, {u"icon-data"_s, "png:station"_ba}},
         MenuAction::playFavorite(u"F1"_s)},
        {"a favorite without subtitle or image",
         MenuEntry::favorite(u"My_Song"_s, std::nullopt, FavoriteKind::other,
                             MenuAction::playFavorite(u"F2"_s)),
         {{u"label"_s, u"My__Song"_s}, {u"enabled"_s, true}},
         MenuAction::playFavorite(u"F2"_s)},
        {"a separator", MenuEntry::separator(), {{u"type"_s, u"separator"_s}}, std::nullopt},
        {"quit with its shortcut",
         MenuEntry::item(u"Quit"_s, MenuAction::quit()),
         {{u"label"_s, u"Quit"_s}, {u"enabled"_s, true}, {u"shortcut"_s, shortcut}},
         MenuAction::quit()},
    };
    Entries entries;
    for (const auto& row : rows) {
        entries.push_back(row.entry);
    }
    DBusMenuIds ids;
    const DBusMenuLayout layout = layoutOf(entries, ids);

    EXPECT_EQ(layout.root.id, 0);
    EXPECT_EQ(layout.root.properties, (QVariantMap{{u"children-display"_s, u"submenu"_s}}));
    ASSERT_EQ(layout.root.children.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const DBusMenuNode& node = layout.root.children[i];
        EXPECT_EQ(node.properties, rows[i].properties) << rows[i].name;
        const auto click = layout.actions.find(node.id);
        EXPECT_EQ(click == layout.actions.end() ? std::nullopt : std::optional(click->second), rows[i].click)
            << rows[i].name;
    }
}

TEST(DBusMenuLayout, ALineKeepsItsIdAcrossRebuildsAndNoIdIsGivenTwice) {
    const auto menu = [](const QString& playTitle, int volume, const QString& second, bool lost) {
        Entries entries;
        if (lost) {
            entries.push_back(MenuEntry::label(u"Can't reach speakers"_s));
        }
        const QString volumeTitle = u"Volume (%1%)"_s.arg(volume);
        entries.insert(
            entries.end(),
            {MenuEntry::item(playTitle, MenuAction::togglePlayPause()), MenuEntry::separator(),
             MenuEntry::submenu(volumeTitle, {MenuEntry::item(u"Mute"_s, MenuAction::toggleMute()),
                                              MenuEntry::item(u"50%"_s, MenuAction::setVolume(50))}),
             MenuEntry::submenu(u"Favorites"_s,
                                {MenuEntry::favorite(u"Y"_s, std::nullopt, FavoriteKind::album,
                                                     MenuAction::playFavorite(u"Y"_s)),
                                 MenuEntry::favorite(second, std::nullopt, FavoriteKind::album,
                                                     MenuAction::playFavorite(second)),
                                 MenuEntry::label(u"twice"_s), MenuEntry::label(u"twice"_s)}),
             MenuEntry::separator(), MenuEntry::item(u"Quit"_s, MenuAction::quit())});
        return entries;
    };
    DBusMenuIds ids;
    const DBusMenuLayout before = layoutOf(menu(u"Play"_s, 50, u"X"_s, false), ids);
    const DBusMenuLayout after = layoutOf(menu(u"Pause"_s, 75, u"Z"_s, true), ids);

    const auto& b = before.root.children;
    const auto& a = after.root.children; // shifted by the label in front
    EXPECT_EQ(b[0].id, a[1].id) << "the play/pause line, retitled";
    EXPECT_EQ(b[1].id, a[2].id) << "the first separator";
    EXPECT_EQ(b[2].id, a[3].id) << "the volume submenu, its figure changed";
    EXPECT_EQ(b[2].children[0].id, a[3].children[0].id) << "Mute";
    EXPECT_EQ(b[3].children[0].id, a[4].children[0].id) << "favorite Y";
    EXPECT_EQ(b[5].id, a[6].id) << "Quit";
    EXPECT_NE(b[3].children[1].id, a[4].children[1].id) << "favorite X gone, Z new";

    std::vector<int> all;
    collectIds(before.root, all);
    const std::set<int> beforeIds(all.begin(), all.end());
    EXPECT_EQ(beforeIds.size(), all.size()) << "ids unique within a layout, a repeated label included";
    EXPECT_FALSE(beforeIds.contains(a[0].id)) << "the new label";
    EXPECT_FALSE(beforeIds.contains(a[4].children[1].id)) << "favorite Z";

    const DBusMenuLayout again = layoutOf(menu(u"Play"_s, 50, u"X"_s, false), ids);
    EXPECT_EQ(again, before) << "the table remembers lines that were away";
}

TEST(DBusMenuLayout, ASubtreeIsCutToTheAskedDepthAndProperties) {
    const Entries entries = {
        MenuEntry::submenu(u"Settings"_s, {MenuEntry::submenu(u"Menu Bar"_s, {MenuEntry::label(u"Deep"_s)})}),
        MenuEntry::item(u"Quit"_s, MenuAction::quit()),
    };
    DBusMenuIds ids;
    const DBusMenuLayout layout = layoutOf(entries, ids);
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
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, -1, {})), 3);
    EXPECT_EQ(layoutSubtree(layout.root, -1, {}), layout.root);
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, 0, {})), 0);
    EXPECT_EQ(depthOf(layoutSubtree(layout.root, 2, {})), 2);

    const DBusMenuNode* settings = findNode(layout.root, layout.root.children[0].id);
    ASSERT_NE(settings, nullptr);
    const DBusMenuNode labels = layoutSubtree(*settings, -1, {u"label"_s});
    EXPECT_EQ(labels.properties, (QVariantMap{{u"label"_s, u"Settings"_s}}));
    EXPECT_EQ(labels.children[0].children[0].properties, (QVariantMap{{u"label"_s, u"Deep"_s}}));
    EXPECT_EQ(findNode(layout.root, 999), nullptr);
}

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
    const std::vector<DBusMenuPropertyChange> expected = {
        {.id = before.root.children[0].id, .updated = {{u"toggle-state"_s, 1}}, .removed = {}},
        {.id = before.root.children[1].id, .updated = {}, .removed = {u"icon-data"_s}},
    };
    EXPECT_EQ(propertyChanges(before.root, changed.root), expected);

    const DBusMenuLayout grown = layoutOf(menu(false, FavoriteKind::album, true), ids);
    EXPECT_EQ(propertyChanges(before.root, grown.root), std::nullopt);
}

} // namespace
} // namespace tessary
