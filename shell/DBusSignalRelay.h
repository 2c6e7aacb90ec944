// Calls a function when a D-Bus signal arrives. QDBusConnection::connect delivers signals to slots only, and
// a slot needs a class that moc has seen; this is that class, once, for every signal the shell listens to.
//
// Threading: the main thread. Owned by whoever connected it; disconnecting happens when it is destroyed.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

namespace tessary {

class DBusSignalRelay : public QObject {
    Q_OBJECT
public:
    explicit DBusSignalRelay(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {}

public Q_SLOTS:
    void relay() { onSignal_(); }

private:
    std::function<void()> onSignal_;
};

} // namespace tessary
