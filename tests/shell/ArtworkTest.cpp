#include "shell/Artwork.h"
#include "shell/StatusItemProperties.h"

#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

constexpr StatusIcon kAllStatusIcons[] = {StatusIcon::disconnected, StatusIcon::noSelection, StatusIcon::play,
                                          StatusIcon::pause, StatusIcon::warning};

// A colour whose four channels differ, so that any byte swapped or any channel scaled shows.
const QColor kInk = QColor(0x12, 0x34, 0x56);

TEST(Artwork, EverySymbolicIconIsOursAndPaintsInTheGivenColourAlone) {
    QStringList names;
    for (const auto icon : kAllStatusIcons) {
        names << iconName(icon);
    }
    for (const auto kind : kAllFavoriteKinds) {
        names << iconName(kind);
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "two images share a name";
    EXPECT_EQ(iconName(StatusIcon::noSelection), u"tessary-speaker-symbolic"_s);
    EXPECT_EQ(iconName(FavoriteKind::station), u"tessary-favorite-station-symbolic"_s);

    for (const auto& name : names) {
        SCOPED_TRACE(name.toStdString());
        // A theme's own "play" must never stand in for ours, and hosts recolour only "-symbolic" names.
        EXPECT_TRUE(name.startsWith(u"tessary-"_s) && name.endsWith(u"-symbolic"_s));
        const QString path = iconResourcePath(name);
        ASSERT_FALSE(path.isEmpty());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray svg = file.readAll();
        // One ink that panels can tint: no colour of its own and no strokes, which hosts do not recolour.
        EXPECT_TRUE(svg.contains("currentColor"));
        EXPECT_FALSE(svg.contains("fill=\"#") || svg.contains("stroke") || svg.contains("opacity"));
    }

    // The images themselves: every drawn pixel in the ink, transparent elsewhere.
    struct Drawn {
        QString name;
        QImage image;
    };
    QList<Drawn> drawn;
    for (const auto icon : kAllStatusIcons) {
        drawn.append(
            {iconName(icon), statusIconImage(icon, 24, kInk).convertToFormat(QImage::Format_ARGB32)});
    }
    for (const auto kind : kAllFavoriteKinds) {
        drawn.append(
            {iconName(kind), favoriteKindImage(kind, 24, kInk).convertToFormat(QImage::Format_ARGB32)});
    }
    for (const auto& [name, image] : drawn) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(image.size(), QSize(24, 24));
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                opaque += qAlpha(pixel) == 255;
                clear += qAlpha(pixel) == 0;
                if (qAlpha(pixel) != 0) {
                    // Not premultiplied: a half-covered edge pixel keeps the full ink.
                    ASSERT_EQ(pixel | 0xff000000, kInk.rgb()) << "at " << x << "," << y;
                }
            }
        }
        // Between a fifth and four fifths of the square inked: a shape, neither blank nor a filled square.
        EXPECT_GT(opaque, 24 * 24 / 10);
        EXPECT_GT(clear, 24 * 24 / 5);
    }
}

TEST(Artwork, PixmapBytesAreARGBInNetworkOrder) {
    const IconImage pixmap = iconImage(statusIconImage(StatusIcon::play, 32, kInk));
    ASSERT_EQ(pixmap.width, 32);
    ASSERT_EQ(pixmap.height, 32);
    ASSERT_EQ(pixmap.argb.size(), 32 * 32 * 4);
    // The play triangle covers the middle of the square; its corner is empty.
    const auto middle = (16 * 32 + 15) * 4;
    EXPECT_EQ(pixmap.argb.mid(middle, 4), QByteArray::fromHex("ff123456"));
    EXPECT_EQ(pixmap.argb.left(4), QByteArray::fromHex("00000000"));
    // The size asked for is the size given, also where the drawing would be tiny.
    EXPECT_EQ(statusIconImage(StatusIcon::pause, 16, kInk).size(), QSize(16, 16));
}

// IconThemePath: the first data folder that holds our installed status icons, whichever comes first.
TEST(Artwork, TheIconThemePathIsTheFirstDataFolderHoldingOurIcons) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString empty = root.filePath(u"empty/share"_s);
    const QString other = root.filePath(u"other/share"_s); // icons, but not ours
    const QString ours = root.filePath(u"prefix/share"_s);
    const QString also = root.filePath(u"also/share"_s);
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(other + u"/icons/hicolor/scalable/status"_s));
    for (const QString& dir : {ours, also}) {
        const QString status = dir + u"/icons/hicolor/scalable/status"_s;
        ASSERT_TRUE(QDir().mkpath(status));
        QFile icon(status + u'/' + iconName(StatusIcon::play) + u".svg"_s);
        ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(iconThemePathIn({empty, other, ours, also}), QDir(ours + u"/icons"_s).canonicalPath());
    EXPECT_EQ(iconThemePathIn({also, ours}), QDir(also + u"/icons"_s).canonicalPath());
    EXPECT_EQ(iconThemePathIn({u""_s, empty, other}), QString());
    EXPECT_EQ(iconThemePathIn({}), QString());
}

TEST(Artwork, FavoriteImagesAreRenderedOncePerKindColourAndSizeAndHandedOutAgain) {
    FavoriteImages images;
    const QImage first = images.image(FavoriteKind::station, 16, kInk);
    EXPECT_EQ(first, favoriteKindImage(FavoriteKind::station, 16, kInk));
    // Handed out again means the same pixels, not an equal copy made anew.
    EXPECT_EQ(images.image(FavoriteKind::station, 16, kInk).constBits(), first.constBits());

    struct Row {
        const char* name;
        FavoriteKind kind;
        int size;
        QColor colour;
    };
    const Row others[] = {
        {"another kind", FavoriteKind::album, 16, kInk},
        {"another size", FavoriteKind::station, 24, kInk},
        {"another colour", FavoriteKind::station, 16, QColor(0xee, 0xee, 0xec)},
        {"another alpha", FavoriteKind::station, 16, QColor(0x12, 0x34, 0x56, 0x80)},
    };
    for (const auto& row : others) {
        SCOPED_TRACE(row.name);
        const QImage image = images.image(row.kind, row.size, row.colour);
        EXPECT_EQ(image, favoriteKindImage(row.kind, row.size, row.colour));
        EXPECT_NE(image, first);
        EXPECT_EQ(images.image(row.kind, row.size, row.colour).constBits(), image.constBits());
    }
    EXPECT_EQ(images.image(FavoriteKind::station, 16, kInk).constBits(), first.constBits());

    // A palette changing without end does not grow the cache without end; what it drops is drawn again.
    for (int grey = 0; grey < 200; ++grey) {
        images.image(FavoriteKind::station, 16, QColor(grey, grey, grey));
    }
    EXPECT_EQ(images.image(FavoriteKind::station, 16, kInk), first);
}

TEST(Artwork, IconNamesAreOfferedOnlyWhereHostsSearchForThem) {
    QTemporaryDir home;
    QTemporaryDir installed;
    ASSERT_TRUE(home.isValid() && installed.isValid());
    const QString status = u"/icons/hicolor/scalable/status/"_s;
    ASSERT_TRUE(QDir().mkpath(installed.path() + status));
    ASSERT_TRUE(QFile::copy(iconResourcePath(iconName(FavoriteKind::other)),
                            installed.path() + status + iconName(FavoriteKind::other) + u".svg"_s));
    const auto saved = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<QByteArray>& value) {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    };
    const auto savedHome = saved("XDG_DATA_HOME");
    const auto savedDirs = saved("XDG_DATA_DIRS");
    struct Row {
        const char* name;
        QString dataHome;
        QString dataDirs;
        bool installed;
    };
    const Row rows[] = {
        {"nowhere", home.path(), home.path(), false},
        {"in the user's data folder", installed.path(), home.path(), true},
        {"in a system data folder", home.path(), home.path() + u':' + installed.path(), true},
    };
    for (const auto& row : rows) {
        qputenv("XDG_DATA_HOME", row.dataHome.toLocal8Bit());
        qputenv("XDG_DATA_DIRS", row.dataDirs.toLocal8Bit());
        EXPECT_EQ(iconsInstalledForHosts(), row.installed) << row.name;
    }
    restore("XDG_DATA_HOME", savedHome);
    restore("XDG_DATA_DIRS", savedDirs);
}

TEST(Artwork, ApplicationIconHasItsOwnColours) {
    EXPECT_EQ(applicationIconName(), u"org.tessary.Tessary2"_s);
    EXPECT_FALSE(iconResourcePath(applicationIconName()).isEmpty());
    const QImage image = applicationIconImage(64);
    ASSERT_EQ(image.size(), QSize(64, 64));
    QSet<QRgb> colours;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 10);
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 255);
    EXPECT_TRUE(iconResourcePath(u"play"_s).isEmpty());
}

} // namespace
} // namespace tessary
