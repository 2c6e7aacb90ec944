// DBusSignalRecorder: keeps every D-Bus signal it is connected to, for tests that check what a service
// announces. Connect it with QDBusConnection::connect(..., &recorder, SLOT(record(QDBusMessage))).
//
// Threads and ownership: owned by the test, on the test's thread. A test program that uses it lists this
// header among its sources and turns on AUTOMOC.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include <vector>

namespace tessary::test {

class DBusSignalRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QDBusMessage> received;

public Q_SLOTS:
    void record(const QDBusMessage& message) { received.push_back(message); }
};

} // namespace tessary::test
