#include "shell/StatusItemProperties.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

const StatusItemSetup kSetup{
    .id = u"org.tessary.Tessary2"_s,
    .iconThemePath = u"/usr/share/tessary/icons"_s,
    .menuPath = u"/MenuBar"_s,
};

IconImage onePixel(QRgb pixel) {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, pixel);
    return iconImage(image);
}

TEST(StatusItemProperties, AViewBecomesWhatHostsReadAndALeftClickMeansTheMenuWhenNothingCanPlay) {
    const IconImage pixmap = onePixel(qRgba(1, 2, 3, 255));
    for (const bool playPausePossible : {true, false}) {
        const StatusItemView view{
            .iconName = u"tessary-status-pause"_s,
            .statusTitle = u"Office · 35%"_s,
            .playPausePossible = playPausePossible,
            .iconImages = {pixmap},
        };
        const StatusItemProperties expected{
            .id = u"org.tessary.Tessary2"_s,
            .title = u"Tessary2"_s,
            .category = u"ApplicationStatus"_s,
            .status = u"Active"_s,
            .iconName = u"tessary-status-pause"_s,
            .iconThemePath = u"/usr/share/tessary/icons"_s,
            .iconPixmap = {pixmap},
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

TEST(StatusItemProperties, ARedrawAnnouncesOnlyWhatChanged) {
    const StatusItemView before{
        .iconName = u"tessary-status-play"_s,
        .statusTitle = u"Office"_s,
        .playPausePossible = true,
        .iconImages = {onePixel(qRgba(0, 0, 0, 255))},
    };
    struct Row {
        const char* name;
        StatusItemView after;
        StatusItemChanges changes;
    };
    auto changed = [&](auto edit) {
        StatusItemView view = before;
        edit(view);
        return view;
    };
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
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xff));
    image.setPixel(1, 0, qRgba(0x44, 0x55, 0x66, 0x80));
    const IconImage icon = iconImage(image);
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 1);
    EXPECT_EQ(icon.argb, QByteArray::fromHex("ff112233"
                                             "80445566"));
    EXPECT_EQ(toImage(icon), image);

    // Other pixel formats are converted first.
    EXPECT_EQ(iconImage(image.convertToFormat(QImage::Format_RGBA8888)), icon);
    EXPECT_EQ(iconImage(QImage()), IconImage{});
    EXPECT_TRUE(toImage(IconImage{.width = 2, .height = 2, .argb = icon.argb}).isNull());
    EXPECT_TRUE(toImage(IconImage{}).isNull());
}

} // namespace
} // namespace tessary
