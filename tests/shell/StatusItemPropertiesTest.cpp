/*
 * Checks the pure functions behind the tray's status item. statusItemProperties joins the fixed
 * StatusItemSetup with a changing StatusItemView into the StatusItemProperties a host reads.
 * statusItemChanges compares two such property sets to tell which parts a redraw must announce.
 * iconImage and toImage carry pictures to and from the byte form sent to hosts. outlineFor and
 * outlined put a contrasting rim around glyphs, and statusIconDescription and isWaylandPlatform
 * are checked case by case.
 */
#include "shell/StatusItemProperties.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// The fixed part shared by every test here: id, icon theme path and menu path reach the properties
// unchanged.
const StatusItemSetup kSetup{
    .id = u"org.tessary.Tessary2"_s,
    .iconThemePath = u"/usr/share/tessary/icons"_s,
    .menuPath = u"/MenuBar"_s,
};

// ARGB32 is not premultiplied, so the pixel reads back exactly as it was set.
QImage onePixel(QRgb pixel) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, pixel);
    return image;
}

TEST(StatusItemProperties, AViewBecomesWhatHostsReadAndALeftClickMeansTheMenuWhenNothingCanPlay) {
    const QImage pixmap = onePixel(qRgba(1, 2, 3, 255));
    // Only itemIsMenu follows playPausePossible: with nothing to play, a left click opens the
    // menu.
    for (const bool playPausePossible : {true, false}) {
        const StatusItemView view{
            .iconName = u"tessary-status-pause"_s,
            .statusTitle = u"Office · 35%"_s,
            .playPausePossible = playPausePossible,
            .iconImages = {pixmap},
            .iconDescription = u"Playing"_s,
        };
        // The title, category and status are the same for every view, and both accessible
        // descriptions repeat iconDescription. The tooltip has no icon of its own: its title is
        // the program's name and its text is the status title.
        const StatusItemProperties expected{
            .id = u"org.tessary.Tessary2"_s,
            .title = u"Tessary2"_s,
            .category = u"ApplicationStatus"_s,
            .status = u"Active"_s,
            .iconName = u"tessary-status-pause"_s,
            .iconThemePath = u"/usr/share/tessary/icons"_s,
            .iconPixmap = {pixmap},
            .iconAccessibleDesc = u"Playing"_s,
            .attentionAccessibleDesc = u"Playing"_s,
            .toolTip = {.iconName = {}, .iconImages = {}, .title = u"Tessary2"_s, .text = u"Office · 35%"_s},
            .label = u"Office · 35%"_s,
            .labelGuide = u"Office · 35%"_s,
            .menu = u"/MenuBar"_s,
            .itemIsMenu = !playPausePossible,
        };
        EXPECT_EQ(statusItemProperties(kSetup, view), expected)
            << "play/pause possible: " << playPausePossible;
    }
}

TEST(StatusItemProperties, TheToolTipIsEscapedMarkupAndTheLabelStaysPlainText) {
    struct Row {
        QString title;
        QString toolTip; // as hosts that read markup must receive it
    };
    // Ampersand, angle brackets and double quotes become entities, while the middle dot passes
    // through because it is not markup.
    const Row rows[] = {
        {u"Rock & Roll"_s, u"Rock &amp; Roll"_s},
        {u"Kids <3"_s, u"Kids &lt;3"_s},
        {u"<b>Den</b> · 35%"_s, u"&lt;b&gt;Den&lt;/b&gt; · 35%"_s},
        {u"Say \"Hi\""_s, u"Say &quot;Hi&quot;"_s},
        {u"Office · 35%"_s, u"Office · 35%"_s},
    };
    for (const auto& row : rows) {
        // Icon images and description stay empty because only the text fields are checked.
        const StatusItemView view{.iconName = u"tessary-play-symbolic"_s,
                                  .statusTitle = row.title,
                                  .playPausePossible = true,
                                  .iconImages = {},
                                  .iconDescription = {}};
        const StatusItemProperties properties = statusItemProperties(kSetup, view);
        EXPECT_EQ(properties.toolTip.text, row.toolTip) << row.title.toStdString();
        // GNOME sets the label as plain text: escaping it would show the entities.
        EXPECT_EQ(properties.label, row.title);
        EXPECT_EQ(properties.labelGuide, row.title);
    }
}

TEST(StatusItemProperties, EveryStatusIconHasItsOwnDescription) {
    QStringList descriptions;
    // The loop collects each description it has seen, so a repeat among the five icons fails at
    // the second icon that has it.
    for (const StatusIcon icon : {StatusIcon::disconnected, StatusIcon::noSelection, StatusIcon::play,
                                  StatusIcon::pause, StatusIcon::warning}) {
        const QString description = statusIconDescription(icon);
        EXPECT_FALSE(description.isEmpty()) << rawValue(icon).toStdString();
        EXPECT_FALSE(descriptions.contains(description)) << description.toStdString();
        descriptions.append(description);
    }
}

TEST(StatusItemProperties, WaylandIsToldByThePlatformName) {
    // Both wayland and wayland-egl count as Wayland, and the other platform names do not.
    const std::pair<const char16_t*, bool> rows[] = {
        {u"wayland", true}, {u"wayland-egl", true}, {u"xcb", false}, {u"offscreen", false}, {u"", false},
    };
    for (const auto& [name, wayland] : rows) {
        EXPECT_EQ(isWaylandPlatform(QStringView(name)), wayland) << QString::fromUtf16(name).toStdString();
    }
}

// A glyph the host draws as it is must stay visible on a black and on a white bar: the rim around it is
// what shows against a bar of the glyph's own colour.
TEST(StatusItemProperties, AnOutlinedGlyphKeepsItsInkAndGainsARimOfOnePixel) {
    // A 2 × 2 black square in the middle of 6 × 6, one pixel of it half covered.
    QImage glyph(6, 6, QImage::Format_ARGB32);
    // With a transparent fill, only the pixels set below carry ink.
    glyph.fill(Qt::transparent);
    for (const QPoint at : {QPoint(2, 2), QPoint(3, 2), QPoint(2, 3)}) {
        glyph.setPixel(at, qRgba(0, 0, 0, 255));
    }
    // Alpha 128 leaves this pixel half covered, which the rim corner next to it must follow.
    glyph.setPixel(3, 3, qRgba(0, 0, 0, 128));

    // Dark colours get a white rim and light colours a black one, near-white 0xeeeeec included.
    EXPECT_EQ(outlineFor(Qt::black), QColor(Qt::white));
    EXPECT_EQ(outlineFor(QColor(0x33, 0x33, 0x33)), QColor(Qt::white));
    EXPECT_EQ(outlineFor(Qt::white), QColor(Qt::black));
    EXPECT_EQ(outlineFor(QColor(0xee, 0xee, 0xec)), QColor(Qt::black));

    // With no width given, the rim is one pixel wide.
    const QImage result = outlined(glyph, Qt::white);
    ASSERT_EQ(result.size(), glyph.size());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const QRgb pixel = result.pixel(x, y);
            const bool ink = x >= 2 && x <= 3 && y >= 2 && y <= 3;
            // The rim is the ring from 1 to 4 on both axes with the 2×2 ink removed from it.
            const bool rim = !ink && x >= 1 && x <= 4 && y >= 1 && y <= 4;
            // Pixel (3,3) is left out here and checked after the loop, because its rim shows
            // through.
            if (ink && !(x == 3 && y == 3)) {
                EXPECT_EQ(pixel, qRgba(0, 0, 0, 255)) << x << "," << y << ": the ink stays as it was";
            } else if (rim) {
                // The rim is as strong as the strongest ink beside it: the corner by the half-covered
                // pixel is half covered too.
                EXPECT_EQ(qAlpha(pixel), x == 4 && y == 4 ? 128 : 255) << x << "," << y;
                EXPECT_EQ(qGray(pixel), 255) << x << "," << y << ": the rim is white";
            } else if (!ink) {
                EXPECT_EQ(qAlpha(pixel), 0) << x << "," << y << ": nothing beyond the rim";
            }
        }
    }
    // The half-covered pixel is ink over rim: fully opaque, half way between black and white.
    EXPECT_EQ(qAlpha(result.pixel(3, 3)), 255);
    // Black at alpha 128 over the opaque white rim blends to about mid grey, so 127 is allowed to
    // be off by 2.
    EXPECT_NEAR(qGray(result.pixel(3, 3)), 127, 2);

    // Wider rims for larger sizes: two pixels reach two pixels out, and no further.
    const QImage wide = outlined(glyph, Qt::white, 2);
    // Pixel (0,0) is two steps out on both axes from the ink at (2,2), so a width of 2 reaches the
    // diagonal corners as well.
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(wide.pixel(5, 0)), 255);
    QImage bigger(8, 8, QImage::Format_ARGB32);
    bigger.fill(Qt::transparent);
    bigger.setPixel(4, 4, qRgba(0, 0, 0, 255));
    // From a single inked pixel at (4,4), the pixels at (2,2) and (6,6) are two away and get rim.
    // The pixels at (1,4) and (7,4) are three away and stay clear.
    const QImage reach = outlined(bigger, Qt::white, 2);
    EXPECT_EQ(qAlpha(reach.pixel(2, 2)), 255);
    EXPECT_EQ(qAlpha(reach.pixel(6, 6)), 255);
    EXPECT_EQ(qAlpha(reach.pixel(1, 4)), 0);
    EXPECT_EQ(qAlpha(reach.pixel(7, 4)), 0);

    // An empty image comes back empty, not as a rimmed blank.
    EXPECT_TRUE(outlined(QImage(), Qt::white).isNull());
}

TEST(StatusItemProperties, ARedrawAnnouncesOnlyWhatChanged) {
    const StatusItemView before{
        .iconName = u"tessary-status-play"_s,
        .statusTitle = u"Office"_s,
        .playPausePossible = true,
        .iconImages = {onePixel(qRgba(0, 0, 0, 255))},
        .iconDescription = u"Not playing"_s,
    };
    struct Row {
        const char* name;
        StatusItemView after;
        StatusItemChanges changes;
    };
    // Copies before and applies one edit, so each row differs from the baseline only in the fields
    // it names.
    auto changed = [&](auto edit) {
        StatusItemView view = before;
        edit(view);
        return view;
    };
    // A new description counts as a new icon, and a status text change renews tooltip and label
    // together. Losing play/pause flips itemIsMenu, which is announced together with a new icon
    // and a new title.
    const Row rows[] = {
        {"nothing changed", before, {}},
        {"another icon", changed([](auto& v) { v.iconName = u"tessary-status-pause"_s; }), {.newIcon = true}},
        {"the same icon drawn anew",
         changed([](auto& v) { v.iconImages = {onePixel(qRgba(255, 255, 255, 255))}; }),
         {.newIcon = true}},
        {"another status text",
         changed([](auto& v) { v.statusTitle = u"Office · 40%"_s; }),
         {.newToolTip = true, .newLabel = true}},
        {"the text goes away",
         changed([](auto& v) { v.statusTitle.clear(); }),
         {.newToolTip = true, .newLabel = true}},
        {"another description",
         changed([](auto& v) { v.iconDescription = u"Playing"_s; }),
         {.newIcon = true}},
        {"nothing left to play or pause",
         changed([](auto& v) { v.playPausePossible = false; }),
         {.newIcon = true, .newTitle = true}},
        {"everything at once",
         changed([](auto& v) {
             v.iconName = u"tessary-status-exclamation"_s;
             v.statusTitle = u"Couldn't reach Office"_s;
             v.playPausePossible = false;
         }),
         {.newIcon = true, .newToolTip = true, .newTitle = true, .newLabel = true}},
    };
    // Every row is compared with this one baseline, so the rows do not add up.
    const StatusItemProperties old = statusItemProperties(kSetup, before);
    for (const auto& row : rows) {
        const StatusItemChanges changes = statusItemChanges(old, statusItemProperties(kSetup, row.after));
        EXPECT_EQ(changes.newIcon, row.changes.newIcon) << row.name;
        EXPECT_EQ(changes.newToolTip, row.changes.newToolTip) << row.name;
        EXPECT_EQ(changes.newTitle, row.changes.newTitle) << row.name;
        EXPECT_EQ(changes.newLabel, row.changes.newLabel) << row.name;
    }
}

TEST(StatusItemProperties, IconPixelsTravelAsBigEndianARGBAndComeBack) {
    QImage image(2, 1, QImage::Format_ARGB32);
    // Alpha 0x80 with unchanged colour bytes shows the colour is sent unpremultiplied.
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
    image.setPixel(1, 0, qRgba(0x44, 0x55, 0x66, 0x80));
    const IconImage icon = iconImage(image);
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 1);
    // Eight bytes for two pixels, each as alpha, red, green and blue in that order.
    EXPECT_EQ(icon.argb, QByteArray::fromHex("ff112233"
                                             "80445566"));
    // Turning the bytes back into a picture gives an image equal to the one converted.
    EXPECT_EQ(toImage(icon), image);

    // Other pixel formats are converted first.
    EXPECT_EQ(iconImage(image.convertToFormat(QImage::Format_RGBA8888)), icon);
    EXPECT_EQ(iconImage(QImage()), IconImage{});
    // Eight bytes cannot fill a 2×2 picture, which needs sixteen, so no image comes back.
    EXPECT_TRUE(toImage(IconImage{.width = 2, .height = 2, .argb = icon.argb}).isNull());
    EXPECT_TRUE(toImage(IconImage{}).isNull());
}

} // namespace
} // namespace tessary
