#include "shell/TrayDelegate.h"

#include "shell/Artwork.h"
#include "shell/MenuRenderer.h"
#include "tessary/Version.h"

#include <QApplication>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {
// The sizes hosts pick from when they draw the pixels rather than the themed icon.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};

QStringList themeFoldersBesideProgram() {
    const QString folder = iconThemePathBesideProgram();
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

} // namespace

TrayDelegate::TrayDelegate(AppModel& model, QDBusConnection bus)
    : model_(model), bus_(bus),
      exportedMenu_(
          bus, QString::fromLatin1(menuPath), [this] { return model_.menuEntries(); },
          [this](const MenuAction& action) { model_.perform(action); }, favoriteIcons(),
          themeFoldersBesideProgram()),
      mediaKeys_([this](AppModel::MediaCommand command) { model_.handleMediaCommand(command); }, bus) {}

TrayDelegate::~TrayDelegate() = default;

void TrayDelegate::launch() {
    statusItem_ = std::make_unique<StatusItem>(
        bus_,
        StatusItemSetup{.id = QString::fromLatin1(kApplicationId),
                        .iconThemePath = iconThemePathBesideProgram(),
                        .menuPath = QString::fromLatin1(menuPath)},
        StatusItem::Callbacks{.onActivate = [this] { leftClicked(); },
                              .onOpenMenu = [this](QPoint where) { openMenu(where); },
                              .onScroll = [this](double deltaY) { model_.scrolled(deltaY); }},
        StatusItem::FallbackMenu{.menu = &menu_, .fill = [this](QMenu& menu) {
                                     fillMenu(
                                         menu, model_.menuEntries(),
                                         [this](const MenuAction& action) { model_.perform(action); },
                                         favoriteIcons());
                                 }});
    model_.setOnChange([this] { refreshStatusItem(); });
    refreshStatusItem();
    model_.startInBackground();
    networkMonitor_ = std::make_unique<NetworkMonitor>([this] { model_.networkChanged(); });
}

FavoriteIconSource TrayDelegate::favoriteIcons() {
    return [this, named = iconsInstalledForHosts()](FavoriteKind kind) {
        return FavoriteIcon{
            .name = named ? iconName(kind) : QString(),
            .png = favoriteImages_.png(kind, 16, QApplication::palette().color(QPalette::WindowText))};
    };
}

bool TrayDelegate::playPausePossible() const {
    return model_.activeTarget() && model_.playback().playPauseCommand(model_.transport()).has_value();
}

StatusItemView TrayDelegate::view() {
    // Every poll publishes; the pixels change only with the icon or the palette, so they are drawn then.
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    if (!drawn_ || drawn_->icon != model_.icon() || drawn_->colour != colour) {
        drawn_ = DrawnIcon{.icon = model_.icon(), .colour = colour, .images = {}};
        for (const int size : kPixmapSizes) {
            drawn_->images.append(iconImage(statusIconImage(model_.icon(), size, colour)));
        }
    }
    return StatusItemView{.iconName = iconName(model_.icon()),
                          .statusTitle = model_.statusTitleText(),
                          .playPausePossible = playPausePossible(),
                          .iconImages = drawn_->images};
}

void TrayDelegate::leftClicked() {
    if (playPausePossible()) {
        model_.perform(MenuAction::togglePlayPause());
        return;
    }
    openMenu(QCursor::pos());
}

void TrayDelegate::openMenu(QPoint where) {
    fillMenu(
        menu_, model_.menuEntries(), [this](const MenuAction& action) { model_.perform(action); },
        favoriteIcons());
    menu_.popup(where);
}

void TrayDelegate::refreshStatusItem() {
    if (statusItem_) {
        statusItem_->show(view());
    }
    exportedMenu_.modelChanged();
    const bool wanted = model_.settings().mediaKeys;
    if (wanted && mediaKeys_.state() == MediaKeysState::disabled) {
        mediaKeys_.enable();
    } else if (!wanted && mediaKeys_.state() != MediaKeysState::disabled) {
        mediaKeys_.disable();
    }
    const auto target = model_.activeTarget();
    mediaKeys_.updateNowPlaying(target ? std::optional(target->label) : std::nullopt, model_.transport());
}

} // namespace tessary
