// The status menu as a QMenu, for the QSystemTrayIcon the program falls back to on a desktop without a
// StatusNotifierItem host. Draws the same entries the D-Bus menu exports: submenus, check boxes where a line
// can be checked, separators, disabled labels, favorites with their kind's image, Quit with Ctrl+Q.
// Main thread; the menu belongs to the caller and owns what is put into it.
#pragma once

#include "shell/DBusMenuLayout.h"

#include <functional>
#include <vector>

class QMenu;

namespace tessary {

// Replaces what `menu` held with `entries`; choosing a line calls `onAction` with its action.
void fillMenu(QMenu& menu, const std::vector<MenuEntry>& entries,
              const std::function<void(const MenuAction&)>& onAction, const FavoriteIconSource& favoriteIcon);

} // namespace tessary
