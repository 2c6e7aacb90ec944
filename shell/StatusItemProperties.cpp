#include "shell/StatusItemProperties.h"

#include <QtEndian>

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
        // The icon is beside the tool tip already; only the words go in it.
        .toolTip = {.iconName = {}, .iconImages = {}, .title = title, .text = view.statusTitle},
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
                   before.iconPixmap != after.iconPixmap || before.iconThemePath != after.iconThemePath,
        .newToolTip = before.toolTip != after.toolTip,
        .newTitle = clickChanged || before.title != after.title,
        .newLabel = before.label != after.label || before.labelGuide != after.labelGuide,
    };
}

} // namespace tessary
