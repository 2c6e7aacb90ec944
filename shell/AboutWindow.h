// The about window: the application's icon, name, version, a line on what it does and a link to its home
// page. The controller shows it through its showAbout hook; the window is made on first use, closing it
// (or Escape, since a tray program has no main menu to close it from) only hides it, and every later show
// brings the same window back to the front.
//
// Main thread only. Owned by the program's entry, which hands show() to the controller and outlives it;
// the window itself belongs to this object.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tessary {

class AboutWindow {
public:
    AboutWindow();
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    // Creates the window the first time; shows, raises and activates it every time.
    void show();

    // The activation token a host handed over with its latest click (Wayland's xdg-activation): the
    // compositor lets a window come to the front only with a fresh one. Used by the next show() on
    // Wayland, then forgotten (a token is good for one activation).
    void setActivationToken(const QString& token) { activationToken_ = token; }
    const QString& activationToken() const { return activationToken_; }

    // The window once show() made it, else null.
    QWidget* window() const { return window_.get(); }

    static constexpr int width = 320;
    static constexpr int iconSize = 64;
    static constexpr int spacing = 8;
    static constexpr int padding = 24;

private:
    std::unique_ptr<QWidget> window_;
    QString activationToken_;
};

} // namespace tessary
