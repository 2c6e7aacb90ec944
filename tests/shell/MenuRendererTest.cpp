/*
 * Checks that fillMenu turns a list of MenuEntry values into QMenu actions. Each action's text,
 * enabled, check, submenu and separator flags are read back into Shown records and compared line
 * by line. Actions are then triggered to see which MenuAction reaches the callback. stationIcon
 * gives an image only for stations, so icons can be checked per favorite kind. Filling the same
 * menu a second time must replace everything from the first filling, submenus included.
 */
#include "shell/MenuRenderer.h"

#include "tests/support/QtPrinters.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// A real image for stations only; a name for every kind, which a widget menu has no use for.
FavoriteIcon stationIcon(FavoriteKind kind) {
    // Other kinds get a name but a null image, so their action's icon stays null, as the track
    // favorite shows.
    if (kind != FavoriteKind::station) {
        return {.name = u"icon"_s, .image = {}};
    }
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return {.name = u"icon"_s, .image = image};
}

// One menu line as seen. The defaults describe an enabled plain item, so each expected line spells
// out only how it differs. The defaulted == lets EXPECT_EQ compare whole vectors.
struct Shown {
    QString text;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    bool hasSubmenu = false;
    bool separator = false;
    bool operator==(const Shown&) const = default;
};

// Lets gtest print a mismatched line as its text followed by markers such as disabled, [x] or >,
// instead of raw bytes.
void PrintTo(const Shown& shown, std::ostream* out) {
    *out << '"' << shown.text.toStdString() << '"' << (shown.enabled ? "" : " disabled")
         << (shown.checkable ? (shown.checked ? " [x]" : " [ ]") : "") << (shown.hasSubmenu ? " >" : "")
         << (shown.separator ? " ----" : "");
}

// Reads only the menu's own actions; a submenu's lines are read by calling this again on that
// action's menu().
std::vector<Shown> shown(const QMenu& menu) {
    std::vector<Shown> lines;
    for (const QAction* action : menu.actions()) {
        lines.push_back({.text = action->text(),
                         .enabled = action->isEnabled(),
                         .checkable = action->isCheckable(),
                         .checked = action->isChecked(),
                         .hasSubmenu = action->menu() != nullptr,
                         .separator = action->isSeparator()});
    }
    return lines;
}

TEST(MenuRenderer, TheMenuShowsTheEntriesAndAChosenLineReportsItsAction) {
    const std::vector<MenuEntry> entries = {
        MenuEntry::item(u"Play"_s, MenuAction::togglePlayPause()),
        MenuEntry::item(u"Next"_s, MenuAction::next(), {.enabled = false}),
        MenuEntry::separator(),
        MenuEntry::submenu(
            u"Speakers"_s,
            {MenuEntry::item(u"Kitchen & Den"_s, MenuAction::selectTarget(u"group:K"_s), {.checked = true}),
             MenuEntry::item(u"Office"_s, MenuAction::selectTarget(u"speaker:O"_s))}),
        MenuEntry::label(u"No favorites"_s),
        MenuEntry::favorite(u"Radio"_s, u"TuneIn"_s, FavoriteKind::station,
                            MenuAction::playFavorite(u"F1"_s)),
        MenuEntry::favorite(u"Song"_s, std::nullopt, FavoriteKind::track, MenuAction::playFavorite(u"F2"_s)),
        MenuEntry::item(u"Quit"_s, MenuAction::quit()),
    };
    std::vector<MenuAction> performed;
    QMenu menu;
    fillMenu(
        menu, entries, [&](const MenuAction& action) { performed.push_back(action); }, stationIcon);

    // A favorite with a second name shows both joined by an em dash, while one without shows its
    // name alone. A label shows as a disabled line.
    const std::vector<Shown> expected = {
        {.text = u"Play"_s},
        {.text = u"Next"_s, .enabled = false},
        {.text = {}, .separator = true},
        {.text = u"Speakers"_s, .hasSubmenu = true},
        {.text = u"No favorites"_s, .enabled = false},
        {.text = u"Radio \u2014 TuneIn"_s},
        {.text = u"Song"_s},
        {.text = u"Quit"_s},
    };
    EXPECT_EQ(shown(menu), expected);
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), qsizetype(expected.size()));
    QMenu* speakers = actions[3]->menu();
    ASSERT_NE(speakers, nullptr);
    // The single & comes back doubled because a QMenu reads a lone & as a mnemonic marker. Target
    // items are checkable, and only the selected one is checked.
    EXPECT_EQ(shown(*speakers), (std::vector<Shown>{
                                    {.text = u"Kitchen && Den"_s, .checkable = true, .checked = true},
                                    {.text = u"Office"_s, .checkable = true},
                                }));
    EXPECT_FALSE(actions[5]->icon().isNull()) << "the station's image";
    EXPECT_TRUE(actions[6]->icon().isNull()) << "no image for its kind";
    // Quit is the only entry that carries a shortcut, Ctrl+Q; Play has none.
    EXPECT_EQ(actions[7]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());

    // Triggering the disabled label hands on nothing, so three triggers give three actions, in
    // order.
    speakers->actions()[1]->trigger();
    actions[5]->trigger();
    actions[4]->trigger(); // a label
    actions[7]->trigger();
    EXPECT_EQ(performed, (std::vector<MenuAction>{MenuAction::selectTarget(u"speaker:O"_s),
                                                  MenuAction::playFavorite(u"F1"_s), MenuAction::quit()}));

    // Filled again when it next opens: nothing of the first filling stays behind.
    fillMenu(
        menu, {MenuEntry::submenu(u"Favorites"_s, {MenuEntry::label(u"No favorites"_s)})},
        [&](const MenuAction& action) { performed.push_back(action); }, stationIcon);
    EXPECT_EQ(shown(menu), (std::vector<Shown>{{.text = u"Favorites"_s, .hasSubmenu = true}}));
    // Exactly one direct child QMenu remains, so the first filling's Speakers submenu was removed
    // along with its action.
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
} // namespace tessary
