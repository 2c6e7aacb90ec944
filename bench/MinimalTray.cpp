// The yardstick for the tray program's idle memory and wake-ups: the least a Qt tray icon program can be, a
// QApplication with a QSystemTrayIcon and a QMenu and nothing else. Built the same way as the program and
// measured beside it by bench/tray-bench. Everything lives on the main thread and in main().
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QCoreApplication::quit);

    // A tray icon needs an image to be shown at all; a plain square costs no image decoder.
    QPixmap image(22, 22);
    image.fill(Qt::darkGray);
    QSystemTrayIcon icon{QIcon(image)};
    icon.setContextMenu(&menu);
    icon.show();
    return QApplication::exec();
}
