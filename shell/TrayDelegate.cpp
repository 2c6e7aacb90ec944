#include "shell/TrayDelegate.h"

#include "platform/Log.h"
#include "shell/Artwork.h"
#include "shell/MenuRenderer.h"
#include "tessary/Version.h"

#include <QApplication>
#include <QCursor>
#include <QPalette>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {
// The sizes hosts pick from when they draw the pixels rather than the themed icon.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};

QStringList iconThemeFolders() {
    const QString folder = installedIconThemePath();
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

} // namespace

TrayDelegate::TrayDelegate(AppModel& model, Executor& executor, QDBusConnection bus,
                           std::function<void(const QString&)> onActivationToken)
    : model_(model), executor_(executor), bus_(bus), onActivationToken_(std::move(onActivationToken)),
      exportedMenu_(
          bus, QString::fromLatin1(menuPath), [this] { return model_.menuEntries(); },
          [this](const MenuAction& action) { model_.perform(action); }, favoriteIcons(), iconThemeFolders()),
      mediaKeys_([this](MediaCommand command) { model_.handleMediaCommand(command); },
                 [this](const MediaSetting& setting) { model_.handleMediaSetting(setting); }, executor, bus),
      notifications_(bus, QString::fromLatin1(kApplicationId)) {}

TrayDelegate::~TrayDelegate() = default;

void TrayDelegate::launch() {
    statusItem_ = std::make_unique<StatusItem>(
        bus_, executor_,
        StatusItemSetup{.id = QString::fromLatin1(kApplicationId),
                        .iconThemePath = installedIconThemePath(),
                        .menuPath = QString::fromLatin1(menuPath)},
        StatusItem::Callbacks{.onActivate = [this] { leftClicked(); },
                              .onOpenMenu = [this](QPoint where) { openMenu(where); },
                              .onScroll = [this](double deltaY) { model_.scrolled(deltaY); },
                              .onActivationToken =
                                  [this](const QString& token) {
                                      if (onActivationToken_) {
                                          onActivationToken_(token);
                                      }
                                  }},
        StatusItem::FallbackMenu{.menu = &menu_, .fill = [this](QMenu& menu) {
                                     fillMenu(
                                         menu, model_.menuEntries(),
                                         [this](const MenuAction& action) { model_.perform(action); },
                                         favoriteIcons());
                                 }});
    model_.setOnChange([this] { refreshStatusItem(); });
    refreshStatusItem();
    model_.startInBackground();
    networkMonitor_ = std::make_unique<NetworkMonitor>(executor_, [this] { model_.networkChanged(); });
}

FavoriteIconSource TrayDelegate::favoriteIcons() {
    return [this, named = iconsInstalledForHosts()](FavoriteKind kind) {
        return FavoriteIcon{
            .name = named ? iconName(kind) : QString(),
            .image = favoriteImages_.image(kind, 16, QApplication::palette().color(QPalette::WindowText))};
    };
}

StatusItemView TrayDelegate::view() {
    return view(model_.statusFeed());
}

StatusItemView TrayDelegate::view(const StatusFeed& feed) {
    // Every poll publishes; the pixels change only with the icon or the palette, so they are drawn then.
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    if (!drawn_ || drawn_->icon != feed.icon || drawn_->colour != colour) {
        drawn_ = DrawnIcon{.icon = feed.icon, .colour = colour, .images = {}};
        // Hosts draw these as they are, on a bar of their own colour (GNOME's is black whatever our palette
        // says): the rim keeps the glyph visible on any bar. A pixel per 12 keeps it in proportion (a thin
        // glyph such as the play sign at 24 px still reads as mid-tone).
        const QColor rim = outlineFor(colour);
        for (const int size : kPixmapSizes) {
            drawn_->images.append(
                outlined(statusIconImage(feed.icon, size, colour), rim, std::max(1, size / 12)));
        }
    }
    return StatusItemView{.iconName = iconName(feed.icon),
                          .statusTitle = feed.title,
                          .playPausePossible = feed.playPausePossible,
                          .iconImages = drawn_->images,
                          .iconDescription = statusIconDescription(feed.icon)};
}

void TrayDelegate::leftClicked() {
    if (model_.statusFeed().playPausePossible) {
        model_.perform(MenuAction::togglePlayPause());
        return;
    }
    openMenu(QCursor::pos());
}

void TrayDelegate::openMenu(QPoint where) {
    if (isWaylandPlatform(QGuiApplication::platformName())) {
        // A Wayland client cannot place a popup by screen position: ours would land in a corner of the
        // screen. The host's own menu (a right click) is the menu there.
        Log::app().info("menu asked for on Wayland: left to the host's own menu");
        return;
    }
    fillMenu(
        menu_, model_.menuEntries(), [this](const MenuAction& action) { model_.perform(action); },
        favoriteIcons());
    menu_.popup(where);
}

void TrayDelegate::refreshStatusItem() {
    const StatusFeed feed = model_.statusFeed();
    if (statusItem_) {
        statusItem_->show(view(feed));
        // Every transient message the controller shows is a failure message.
        notifications_.update(feed.message, statusItem_->labelVisibility(), kDisplayTime);
    }
    exportedMenu_.modelChanged();
    const bool wanted = feed.mediaKeys.enabled;
    if (wanted != mediaKeysWanted_) {
        mediaKeysWanted_ = wanted;
        if (wanted) {
            mediaKeys_.enable();
        } else {
            mediaKeys_.disable();
        }
    }
    mediaKeys_.update(feed.mediaKeys);
}

} // namespace tessary
