// DBusSignalRecorder: what a host hears of a D-Bus object's signals, in order of arrival, for tests that
// check which signals a change sends. Connect it with QDBusConnection::connect(..., &recorder,
// SLOT(record(QDBusMessage))); every signal arrives whole, its arguments included.
//
// Threading: the test's main thread, whose event loop delivers the signals. Owned by the test.
#pragma once

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>

namespace tessary::test {

class DBusSignalRecorder : public QObject {
    Q_OBJECT
public:
    QStringList names() const {
        QStringList names;
        for (const auto& message : received) {
            names.append(message.member());
        }
        return names;
    }

    QList<QDBusMessage> received;

public Q_SLOTS:
    void record(const QDBusMessage& message) { received.append(message); }
};

} // namespace tessary::test
