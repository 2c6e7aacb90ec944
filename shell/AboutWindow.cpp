/*
 * Builds the about window and shows it on request. A local AboutView lays out a vertical column of
 * icon, bold name, muted version, wrapped description and link, sized from AboutWindow's
 * constants, and closes on Escape. AboutWindow::show creates that view once and centres it on the
 * primary screen's available area. Before every show, raise and activate, it hands a pending
 * activation token to Qt's Wayland plugin through the environment.
 */
#include "shell/AboutWindow.h"

#include "shell/Artwork.h"
#include "shell/StatusItemProperties.h"
#include "tessary/Version.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

class AboutView : public QWidget {
public:
    // CustomizeWindowHint switches off Qt's default title-bar buttons, so only the title and the
    // close button named after it remain.
    AboutView()
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
        setWindowTitle(u"About Tessary2"_s);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(AboutWindow::padding, AboutWindow::padding, AboutWindow::padding,
                                   AboutWindow::padding);
        layout->setSpacing(AboutWindow::spacing);

        auto* icon = new QLabel(this);
        // The icon is rendered at device pixels, e.g. 128×128 at a ratio of 2.0, then tagged with
        // that ratio so it still fills 64×64 logical pixels without blurring.
        const qreal scale = devicePixelRatioF();
        QPixmap pixmap = QPixmap::fromImage(applicationIconImage(qRound(AboutWindow::iconSize * scale)));
        pixmap.setDevicePixelRatio(scale);
        icon->setPixmap(pixmap);
        icon->setFixedSize(AboutWindow::iconSize, AboutWindow::iconSize);
        layout->addWidget(icon, 0, Qt::AlignHCenter);

        auto* name = new QLabel(u"Tessary2"_s, this);
        QFont nameFont = name->font();
        nameFont.setBold(true);
        // The name is drawn 1.3 times the label's default point size.
        nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
        name->setFont(nameFont);
        layout->addWidget(name, 0, Qt::AlignHCenter);

        auto* version = new QLabel(u"Version "_s + QString::fromLatin1(kVersion), this);
        // Secondary, as the platform's muted text draws it.
        QPalette muted = version->palette();
        muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
        version->setPalette(muted);
        layout->addWidget(version, 0, Qt::AlignHCenter);

        auto* description = new QLabel(u"Control your Sonos speakers from the menu bar."_s, this);
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignHCenter);
        layout->addWidget(description);

        const QString homepage = QString::fromLatin1(kHomepage);
        QString shown = homepage;
        // The visible text drops the scheme; both strings are escaped because the label renders
        // rich text.
        shown.remove(u"https://"_s);
        auto* link =
            new QLabel(u"<a href=\"%1\">%2</a>"_s.arg(homepage.toHtmlEscaped(), shown.toHtmlEscaped()), this);
        link->setTextFormat(Qt::RichText);
        // Together with setOpenExternalLinks, a click on the link opens it in the desktop's
        // browser rather than emitting a signal here.
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        link->setOpenExternalLinks(true);
        layout->addWidget(link, 0, Qt::AlignHCenter);

        // Fixed width; the height is whatever the wrapped description needs at that width.
        setFixedSize(AboutWindow::width, layout->totalHeightForWidth(AboutWindow::width));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

AboutWindow::AboutWindow() = default;
AboutWindow::~AboutWindow() = default;

void AboutWindow::show() {
    // Centring happens only at creation, so a window the user moved comes back where they left it.
    if (!window_) {
        window_ = std::make_unique<AboutView>();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    if (!activationToken_.isEmpty() && isWaylandPlatform(QGuiApplication::platformName())) {
        // Qt's Wayland plugin activates with the token in this variable and clears it once used.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken_.toUtf8());
    }
    // Cleared on every show, also off Wayland, so a token from an earlier click never reaches a
    // later show.
    activationToken_.clear();
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace tessary
