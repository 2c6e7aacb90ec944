// What the status item shows, as the values of its StatusNotifierItem properties, and which change signals
// a redraw owes the hosts. The delegate describes the item in a StatusItemView; statusItemProperties turns
// it into the properties hosts read, and statusItemChanges compares two such sets. Pure values and
// functions, main thread; StatusItem carries them onto the bus.
#pragma once

#include "core/StatusTitle.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

namespace tessary {

// One size of the icon, as hosts take pixels over the bus: ARGB32 with every pixel in network byte order
// (A, R, G, B), rows top to bottom, width * height * 4 bytes.
struct IconImage {
    int width = 0;
    int height = 0;
    QByteArray argb;

    bool operator==(const IconImage&) const = default;
};

// The image's pixels in the bus's order; a null image gives an empty IconImage. The status item encodes its
// images so, once per change, as it puts them on the bus; everything before that passes the images.
IconImage iconImage(const QImage& image);
// The way back, for the desktop's own tray icon; an IconImage whose size and bytes disagree gives a null
// image.
QImage toImage(const IconImage& icon);

// The glyph with a rim of `outline`, `width` pixels wide around its coverage, drawn beneath it. Hosts that do
// not find the themed icon draw the pixels as they are, on whatever bar they have: a dark glyph on GNOME's
// black bar or a light one on a light panel would vanish, the rim keeps the shape visible on both.
QImage outlined(const QImage& glyph, const QColor& outline, int width = 1);
// The rim for a glyph drawn in `ink`: white around dark ink, black around light ink.
QColor outlineFor(const QColor& ink);

// Whether Qt draws on Wayland ("wayland", "wayland-egl", …): popups cannot be placed by screen position
// there, and windows are raised with an activation token.
bool isWaylandPlatform(QStringView platformName);

// A few words on what the status icon shows, for screen readers and for hosts that read them aloud or show
// them instead of the icon.
QString statusIconDescription(StatusIcon icon);

// What the delegate knows of the item on a redraw.
struct StatusItemView {
    QString iconName;    // the themed icon for the status
    QString statusTitle; // the short status text, possibly empty, plain text
    bool playPausePossible = false;
    QList<QImage> iconImages; // the same icon rendered, for hosts that do not look names up
    QString iconDescription;  // what the icon shows, in words

    bool operator==(const StatusItemView&) const = default;
};

// What stays the same for the program's lifetime.
struct StatusItemSetup {
    QString id;            // the application id
    QString iconThemePath; // where hosts find iconName; empty for the installed theme
    QString menuPath;      // the object path of the exported menu
};

// The tool tip's four fields, in the order hosts read them: (sa(iiay)ss).
struct StatusToolTip {
    QString iconName;
    QList<IconImage> iconImages;
    QString title;
    QString text;

    bool operator==(const StatusToolTip&) const = default;
};

struct StatusItemProperties {
    QString id;
    QString title;
    QString category;
    QString status;
    QString iconName;
    QString iconThemePath;
    QList<QImage> iconPixmap; // encoded for the bus by the status item
    QString iconAccessibleDesc;
    QString attentionAccessibleDesc;
    StatusToolTip toolTip; // its text is markup
    QString label;         // XAyatanaLabel
    QString labelGuide;    // XAyatanaLabelGuide
    QString menu;          // an object path
    bool itemIsMenu = true;

    bool operator==(const StatusItemProperties&) const = default;
};

// The title every host shows for the item.
inline constexpr auto kStatusItemTitle = "Tessary2";

StatusItemProperties statusItemProperties(const StatusItemSetup& setup, const StatusItemView& view);

// The change signals a move between two property sets owes, each only when a value it announces changed.
struct StatusItemChanges {
    bool newIcon = false;    // NewIcon
    bool newToolTip = false; // NewToolTip
    bool newTitle = false;   // NewTitle
    bool newLabel = false;   // XAyatanaNewLabel

    bool operator==(const StatusItemChanges&) const = default;
};

StatusItemChanges statusItemChanges(const StatusItemProperties& before, const StatusItemProperties& after);

} // namespace tessary
