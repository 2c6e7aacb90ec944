/*
 * Tests the About window as a user and a desktop host meet it. It is built only on the first show
 * and holds five labels in a fixed order inside a fixed-size, 320-pixel-wide window that cannot be
 * minimised. An activation token is used by one show and then forgotten. One top-level window is
 * reused across every show, close and Escape. The fixture makes a QApplication only when none
 * exists; its helpers read the labels from the window's layout and count the visible windows that
 * carry the About title.
 */
#include "shell/AboutWindow.h"

#include "tessary/Version.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    // Only one application object may exist per process, so one is made only when no earlier test
    // made one, and only the fixture that made it destroys it.
    AboutWindowTest() {
        if (!QCoreApplication::instance()) {
            app_ = std::make_unique<QApplication>(argc_, argv_);
        }
    }

    // The window's labels, top to bottom.
    static QList<QLabel*> labels(QWidget* window) {
        QList<QLabel*> found;
        for (int i = 0; i < window->layout()->count(); ++i) {
            // qobject_cast gives null for a layout item that is not a QLabel, such as a spacer, so
            // the list keeps one entry per item and the test checks each entry for null.
            found << qobject_cast<QLabel*>(window->layout()->itemAt(i)->widget());
        }
        return found;
    }

    static int aboutWindowsOnScreen() {
        int count = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            // The bool adds as 0 or 1; hidden windows are not counted, so a closed window that is
            // kept for reuse is left out.
            count += widget->isVisible() && widget->windowTitle() == u"About Tessary2"_s;
        }
        return count;
    }

private:
    // QApplication keeps argc and argv for its whole life, so they are members that outlive app_,
    // and argv ends with a null entry.
    int argc_ = 1;
    char name_[16] = "about-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

TEST_F(AboutWindowTest, ShowsIconNameVersionDescriptionAndLinkInThatOrder) {
    AboutWindow about;
    EXPECT_EQ(about.window(), nullptr) << "made before it was asked for";
    about.show();
    QWidget* window = about.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), u"About Tessary2"_s);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes leave the user nothing to drag.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "resizable";
    EXPECT_EQ(window->width(), 320);

    const auto lines = labels(window);
    ASSERT_EQ(lines.size(), 5);
    for (const QLabel* line : lines) {
        ASSERT_NE(line, nullptr);
    }
    const QPixmap icon = lines[0]->pixmap();
    EXPECT_FALSE(icon.isNull());
    // deviceIndependentSize divides by the device pixel ratio, so a pixmap drawn at ratio 2 (128
    // by 128 pixels) still counts as 64 by 64.
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(64, 64));
    EXPECT_EQ(lines[1]->text(), u"Tessary2"_s);
    EXPECT_TRUE(lines[1]->font().bold());
    EXPECT_GT(lines[1]->font().pointSizeF(), window->font().pointSizeF());
    EXPECT_EQ(lines[2]->text(), u"Version "_s + QString::fromLatin1(kVersion));
    EXPECT_EQ(lines[3]->text(), u"Control your Sonos speakers from the menu bar."_s);
    EXPECT_TRUE(lines[3]->wordWrap());
    EXPECT_TRUE(lines[4]->text().contains(u"href=\"https://tessary.org\""_s))
        << lines[4]->text().toStdString();
    EXPECT_TRUE(lines[4]->openExternalLinks());

    // Every line fits inside the padding: the height follows the wrapped text.
    window->layout()->activate();
    // The area left after 24 pixels of padding on each side: for a 320-wide window, x from 24 to
    // 295.
    const QRect inside = window->rect().adjusted(24, 24, -24, -24);
    for (const QLabel* line : lines) {
        EXPECT_TRUE(inside.contains(line->geometry())) << line->text().toStdString();
        // For a word-wrapping label, heightForWidth gives the height its wrapped text needs at
        // that width; a label shorter than that would cut off its last lines.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << line->text().toStdString();
    }
}

// A host's token is good for one activation: the next show uses it (on Wayland, through Qt's plugin) and
// forgets it; off Wayland it is never put where Qt's plugin or a program started from the link would find it.
TEST_F(AboutWindowTest, AnActivationTokenServesTheNextShowOnly) {
    // Cleared first, so the check after show sees only what show itself put in the environment.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    AboutWindow about;
    about.setActivationToken(u"token-1"_s);
    EXPECT_EQ(about.activationToken(), u"token-1"_s);
    about.show();
    EXPECT_TRUE(about.activationToken().isEmpty());
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "offscreen is not Wayland";
    about.window()->close();
}

TEST_F(AboutWindowTest, EveryShowBringsBackTheSameWindow) {
    AboutWindow about;
    about.show();
    QWidget* first = about.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());

    about.show();
    EXPECT_EQ(about.window(), first);
    EXPECT_EQ(aboutWindowsOnScreen(), 1);

    first->close();
    EXPECT_FALSE(first->isVisible());
    about.show();
    EXPECT_EQ(about.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(aboutWindowsOnScreen(), 1);

    // Escape stands in for the missing main menu's Close; it hides the same window too.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the event synchronously, so visibility can be checked on the very next
    // line.
    QCoreApplication::sendEvent(first, &escape);
    EXPECT_FALSE(first->isVisible());
    about.show();
    EXPECT_EQ(about.window(), first);
    EXPECT_TRUE(first->isVisible());
}

} // namespace
} // namespace tessary
