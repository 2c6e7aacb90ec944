#include "shell/StatusItemProperties.h"

#include <QtEndian>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

IconImage iconImage(const QImage& image) {
    if (image.isNull()) {
        return {};
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    IconImage icon{.width = argb.width(), .height = argb.height(), .argb = {}};
    icon.argb.resize(qsizetype(icon.width) * icon.height * 4);
    auto* out = reinterpret_cast<uchar*>(icon.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4) {
            qToBigEndian<quint32>(row[x], out);
        }
    }
    return icon;
}

QImage toImage(const IconImage& icon) {
    if (icon.width <= 0 || icon.height <= 0 || icon.argb.size() != qsizetype(icon.width) * icon.height * 4) {
        return {};
    }
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(icon.argb.constData());
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < icon.width; ++x, in += 4) {
            row[x] = qFromBigEndian<quint32>(in);
        }
    }
    return image;
}

QImage outlined(const QImage& glyph, const QColor& outline, int width) {
    if (glyph.isNull()) {
        return {};
    }
    const QImage source = glyph.convertToFormat(QImage::Format_ARGB32);
    const int columns = source.width();
    const int height = source.height();
    const int rim = std::max(1, width);
    QImage result(columns, height, QImage::Format_ARGB32);
    const QRgb rimColour = outline.rgb();
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            // The rim's cover at a pixel is the strongest glyph cover within `rim` pixels of it (a square).
            int cover = 0;
            for (int ny = std::max(0, y - rim); ny <= std::min(height - 1, y + rim); ++ny) {
                const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(ny));
                for (int nx = std::max(0, x - rim); nx <= std::min(columns - 1, x + rim); ++nx) {
                    cover = std::max(cover, qAlpha(row[nx]));
                }
            }
            const QRgb ink = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
            // The glyph over the rim ("source over", not premultiplied).
            const int inkAlpha = qAlpha(ink);
            const int alpha = inkAlpha + cover * (255 - inkAlpha) / 255;
            if (alpha == 0) {
                out[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            const auto mix = [&](int inkChannel, int rimChannel) {
                return (inkChannel * inkAlpha + rimChannel * cover * (255 - inkAlpha) / 255) / alpha;
            };
            out[x] = qRgba(mix(qRed(ink), qRed(rimColour)), mix(qGreen(ink), qGreen(rimColour)),
                           mix(qBlue(ink), qBlue(rimColour)), alpha);
        }
    }
    return result;
}

QColor outlineFor(const QColor& ink) {
    // Relative luminance, as the rigs and WCAG weigh the channels.
    const double luminance = 0.2126 * ink.redF() + 0.7152 * ink.greenF() + 0.0722 * ink.blueF();
    return luminance < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}

bool isWaylandPlatform(QStringView platformName) {
    return platformName.startsWith(u"wayland");
}

QString statusIconDescription(StatusIcon icon) {
    switch (icon) {
    case StatusIcon::disconnected:
        return u"No speakers"_s;
    case StatusIcon::noSelection:
        return u"No speaker chosen"_s;
    case StatusIcon::play:
        return u"Not playing"_s;
    case StatusIcon::pause:
        return u"Playing"_s;
    case StatusIcon::warning:
        return u"Speakers not answering"_s;
    }
    return {};
}

StatusItemProperties statusItemProperties(const StatusItemSetup& setup, const StatusItemView& view) {
    const QString title = QString::fromLatin1(kStatusItemTitle);
    return {
        .id = setup.id,
        .title = title,
        .category = u"ApplicationStatus"_s,
        .status = u"Active"_s,
        .iconName = view.iconName,
        .iconThemePath = setup.iconThemePath,
        .iconPixmap = view.iconImages,
        .iconAccessibleDesc = view.iconDescription,
        // No icon of its own asks for attention: the same words describe it.
        .attentionAccessibleDesc = view.iconDescription,
        // The icon is beside the tool tip already; only the words go in it. Hosts read the text as markup
        // (Plasma as rich text, Xfce as Pango markup), where a bare "&" or "<" breaks or vanishes.
        .toolTip = {.iconName = {},
                    .iconImages = {},
                    .title = title,
                    .text = view.statusTitle.toHtmlEscaped()},
        // The guide sizes the label's room; the text itself is the best guess, so the width follows it.
        .label = view.statusTitle,
        .labelGuide = view.statusTitle,
        .menu = setup.menuPath,
        // Hosts that honour it open the menu on a left click when there is nothing to play or pause.
        .itemIsMenu = !view.playPausePossible,
    };
}

StatusItemChanges statusItemChanges(const StatusItemProperties& before, const StatusItemProperties& after) {
    // No signal announces ItemIsMenu, and hosts re-read every property on NewIcon or NewTitle: both go out
    // when it changes, so that the next left click follows the new rule on every host.
    const bool clickChanged = before.itemIsMenu != after.itemIsMenu;
    return {
        .newIcon = clickChanged || before.iconName != after.iconName ||
                   before.iconPixmap != after.iconPixmap || before.iconThemePath != after.iconThemePath ||
                   before.iconAccessibleDesc != after.iconAccessibleDesc ||
                   before.attentionAccessibleDesc != after.attentionAccessibleDesc,
        .newToolTip = before.toolTip != after.toolTip,
        .newTitle = clickChanged || before.title != after.title,
        .newLabel = before.label != after.label || before.labelGuide != after.labelGuide,
    };
}

} // namespace tessary
