/*
 * Renders the program's compiled-in SVG icons to images and finds installed copies of them. render
 * draws one SVG at size × size; renderSymbolic recolours that drawing pixel by pixel, and the
 * status and favorite image functions reach it through the names iconName composes. FavoriteImages
 * keeps those favorite images keyed by kind, size and colour. The theme-path functions probe data
 * folders for one known icon file.
 */
#include "shell/Artwork.h"

#include "tessary/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// The SVG scaled to fill size × size, on transparent. Null when the resource is missing or does not parse.
QImage render(const QString& name, int size) {
    // A name we do not ship yields an empty path, which the renderer cannot load, so the result is
    // a null image.
    QSvgRenderer renderer(iconResourcePath(name));
    if (!renderer.isValid() || size <= 0) {
        return {};
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// A symbolic image keeps only its shape: each pixel is the colour itself at the drawing's coverage. Built
// straight, not premultiplied, so that faint edge pixels keep the exact colour rather than a rounded one.
QImage renderSymbolic(const QString& name, int size, const QColor& colour) {
    const QImage shape = render(name, size);
    if (shape.isNull()) {
        return shape;
    }
    QImage image(shape.size(), QImage::Format_ARGB32);
    const QRgb ink = colour.rgba();
    for (int y = 0; y < shape.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < shape.width(); ++x) {
            // Coverage times the ink's own alpha, truncated: shape alpha 128 with opaque ink stays
            // 128, with ink alpha 128 it becomes 128 × 128 / 255 = 64.
            const int alpha = qAlpha(in[x]) * qAlpha(ink) / 255;
            // Uncovered pixels are written as all zero, so transparent areas carry no colour.
            out[x] = alpha == 0 ? 0 : qRgba(qRed(ink), qGreen(ink), qBlue(ink), alpha);
        }
    }
    return image;
}

} // namespace

QString iconName(StatusIcon icon) {
    // The result has the form "tessary-<raw value>-symbolic".
    return u"tessary-"_s + rawValue(icon) + u"-symbolic"_s;
}

QString iconName(FavoriteKind kind) {
    return u"tessary-favorite-"_s + caseName(kind) + u"-symbolic"_s;
}

QString applicationIconName() {
    return QString::fromLatin1(kApplicationId);
}

QString iconResourcePath(const QString& name) {
    // Where the shell's CMakeLists compiles shell/icons in.
    const QString path = u":/tessary/icons/"_s + name + u".svg"_s;
    return QFile::exists(path) ? path : QString();
}

QImage statusIconImage(StatusIcon icon, int size, const QColor& colour) {
    return renderSymbolic(iconName(icon), size, colour);
}

QImage favoriteKindImage(FavoriteKind kind, int size, const QColor& colour) {
    return renderSymbolic(iconName(kind), size, colour);
}

QImage FavoriteImages::image(FavoriteKind kind, int size, const QColor& colour) {
    // The colour is keyed by its RGBA value, so two QColors that resolve to the same value share
    // one entry.
    const Key key{.kind = kind, .size = size, .colour = colour.rgba()};
    if (const auto found = images_.find(key); found != images_.end()) {
        return found->second;
    }
    // At 64 entries the whole map is emptied rather than trimmed; the entry added next starts the
    // new fill.
    if (images_.size() >= maxImages) {
        images_.clear();
    }
    return images_.emplace(key, favoriteKindImage(kind, size, colour)).first->second;
}

QImage applicationIconImage(int size) {
    return render(applicationIconName(), size);
}

QString iconThemePathIn(const QStringList& dataDirs) {
    // The play status icon serves as the marker that a folder holds our icons.
    const QString probe = u"/icons/hicolor/scalable/status/"_s + iconName(StatusIcon::play) + u".svg"_s;
    for (const QString& dir : dataDirs) {
        if (!dir.isEmpty() && QFileInfo::exists(dir + probe)) {
            // canonicalPath resolves the "/../share" of the program's own folder into a plain
            // path.
            return QDir(dir + u"/icons"_s).canonicalPath();
        }
    }
    return {};
}

QString installedIconThemePath() {
    // The program's own ../share is searched before the standard data folders, so a build tree or
    // prefixed install wins.
    QStringList dataDirs{QCoreApplication::applicationDirPath() + u"/../share"_s};
    dataDirs += QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return iconThemePathIn(dataDirs);
}

bool iconsInstalledForHosts() {
    // Only the standard data folders are searched here, not the program's ../share, with the
    // "other" favorite icon as the marker.
    const QString probe = u"icons/hicolor/scalable/status/"_s + iconName(FavoriteKind::other) + u".svg"_s;
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation, probe).isEmpty();
}

} // namespace tessary
