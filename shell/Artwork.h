// The program's own artwork: the names its icons are installed under, and the images it renders itself from
// the copies compiled into its resources, for hosts that take pixels rather than a name (the status item's
// pixmap, a menu line's icon data). The status and favorite images are symbolic: one colour on transparent,
// painted in whatever colour the caller gives so that they read on light and dark panels alike.
//
// Pure functions over read-only resources; call them on the thread that owns the QGuiApplication.
#pragma once

#include "SonosKit/Favorites.h"
#include "core/StatusTitle.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <compare>
#include <map>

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

// The favorite kind's image, size × size pixels, painted in colour (a menu line's icon).
QImage favoriteKindImage(FavoriteKind kind, int size, const QColor& colour);

// The favorite kinds' images, each rendered once per kind, colour and size and then handed out again (the
// same image, shared): a menu is laid out on every change the controller publishes, and drawing an SVG for
// each of 70 favorites every time cost the event loop tens of milliseconds. Main thread; owned by whoever
// lays out menus. A few kilobytes: the kinds times the colours a palette has had.
class FavoriteImages {
public:
    QImage image(FavoriteKind kind, int size, const QColor& colour);

private:
    struct Key {
        FavoriteKind kind;
        int size;
        QRgb colour;
        auto operator<=>(const Key&) const = default;
    };
    // A palette that keeps changing must not grow the cache without end: past this it starts afresh.
    static constexpr std::size_t maxImages = 64;

    std::map<Key, QImage> images_;
};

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

// Whether our icons are in the hicolor theme of a data folder every host searches ($XDG_DATA_HOME or one
// of $XDG_DATA_DIRS), as an installed package puts them. Only then can a menu line name its icon: GNOME
// looks names up there alone, and a name it does not find leaves the line without any icon.
bool iconsInstalledForHosts();

} // namespace tessary
