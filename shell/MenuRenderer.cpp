/*
 * Turns a list of menu entries into QMenu contents, top to bottom. fillMenu clears the old
 * contents and then hands the entries to addEntries. addEntries follows each submenu down and
 * connects each favorite and item line with an action so that choosing it calls the one onAction
 * callback. Kind icons are cached in a map that lasts for one filling and is shared by every
 * submenu level.
 */
#include "shell/MenuRenderer.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// An ampersand marks a mnemonic in QMenu texts; a literal one is doubled.
QString escapedText(const MenuEntry& entry) {
    return lineText(entry).replace(u'&', u"&&"_s);
}

void connectAction(QAction& action, const MenuAction& menuAction,
                   const std::function<void(const MenuAction&)>& onAction) {
    // The lambda holds its own copies of the action and the callback, so they stay valid after
    // fillMenu returns. An empty onAction makes choosing the line do nothing.
    QObject::connect(&action, &QAction::triggered, &action, [menuAction, onAction] {
        if (onAction) {
            onAction(menuAction);
        }
    });
}

// Each kind's image made an icon once per filling, however many favorites show it.
using KindIcons = std::map<FavoriteKind, QIcon>;

// A kind already seen in this filling returns its cached icon, even a null one. Ten favorites of
// two kinds therefore ask favoriteIcon only twice.
QIcon kindIcon(FavoriteKind kind, const FavoriteIconSource& favoriteIcon, KindIcons& icons) {
    if (const auto found = icons.find(kind); found != icons.end()) {
        return found->second;
    }
    QIcon icon;
    // Pixels only: a theme's symbolic icon would keep its own ink, which need not suit this menu.
    if (favoriteIcon) {
        if (const QImage image = favoriteIcon(kind).image; !image.isNull()) {
            icon = QIcon(QPixmap::fromImage(image));
        }
    }
    // Null icons are cached as well, so a kind with no image is not asked for again.
    icons.emplace(kind, icon);
    return icon;
}

void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries,
                const std::function<void(const MenuAction&)>& onAction,
                const FavoriteIconSource& favoriteIcon, KindIcons& icons) {
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::label:
            menu.addAction(escapedText(entry))->setEnabled(false);
            break;
        case MenuEntry::Kind::submenu: {
            // The submenu is a child of menu, so the next fillMenu deletes it. The recursion
            // shares the same icon cache.
            auto* submenu = new QMenu(escapedText(entry), &menu);
            addEntries(*submenu, entry.children, onAction, favoriteIcon, icons);
            menu.addMenu(submenu);
            break;
        }
        case MenuEntry::Kind::favorite: {
            QAction* action = menu.addAction(escapedText(entry));
            if (const QIcon icon = kindIcon(entry.favoriteKind, favoriteIcon, icons); !icon.isNull()) {
                action->setIcon(icon);
            }
            if (entry.action) {
                connectAction(*action, *entry.action, onAction);
            }
            break;
        }
        case MenuEntry::Kind::item: {
            QAction* action = menu.addAction(escapedText(entry));
            // An item without an action still shows its enabled state but is never checkable and
            // never connected.
            action->setEnabled(entry.state.enabled);
            if (entry.action) {
                action->setCheckable(isCheckable(*entry.action));
                action->setChecked(entry.state.checked);
                if (entry.action->kind() == MenuAction::Kind::quit) {
                    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
                    action->setShortcutVisibleInContextMenu(true);
                }
                connectAction(*action, *entry.action, onAction);
            }
            break;
        }
        }
    }
}

} // namespace

void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries,
              const std::function<void(const MenuAction&)>& onAction,
              const FavoriteIconSource& favoriteIcon) {
    // clear() leaves the submenus of an earlier filling alive as children; they go with it.
    const auto submenus = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu.clear();
    qDeleteAll(submenus);
    // A fresh cache for each filling, so images that changed since the last filling are fetched
    // again.
    KindIcons icons;
    addEntries(menu, entries, onAction, favoriteIcon, icons);
}

} // namespace tessary
