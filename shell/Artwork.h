// The program's own artwork: the names its icons are installed under, and the images it renders itself from
// the copies compiled into its resources, for hosts that take pixels rather than a name (the status item's
// pixmap, a menu line's icon data). The status and favorite images are symbolic: one colour on transparent,
// painted in whatever colour the caller gives so that they read on light and dark panels alike.
//
// Pure functions over read-only resources; call them on the thread that owns the QGuiApplication.
#pragma once

#include "SonosKit/Favorites.h"
#include "core/StatusTitle.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tessary {

// Names under the hicolor theme. Prefixed so that no theme's own "play" or "pause" is taken instead of ours.
QString iconName(StatusIcon icon);
QString iconName(FavoriteKind kind);
QString applicationIconName();

// The compiled-in SVG of an icon name above, or an empty path for a name we do not ship.
QString iconResourcePath(const QString& name);

// The status icon, size × size pixels, painted in colour, ARGB32 not premultiplied (the status item turns
// it into the bytes hosts take).
QImage statusIconImage(StatusIcon icon, int size, const QColor& colour);

// The favorite kind's image, size × size pixels, painted in colour, as PNG bytes (a menu line's icon-data).
QByteArray favoriteKindPNG(FavoriteKind kind, int size, const QColor& colour);

// The application icon in its own colours, size × size pixels; a null image only if the resource is missing.
QImage applicationIconImage(int size);

// The icons folder (…/share/icons) under the first of `dataDirs` (data folders such as /usr/share) that holds
// our status icons; empty when none does.
QString iconThemePathIn(const QStringList& dataDirs);
// Where the status icons are installed, for the status item's IconThemePath: looked for beside the running
// program (its ../share: the build tree's copy, or an installation under any prefix), then in the user's and
// the system's data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS). Empty when they are nowhere, leaving hosts to
// the themes they search anyway.
QString installedIconThemePath();

} // namespace tessary
