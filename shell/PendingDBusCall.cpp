#include "shell/PendingDBusCall.h"

#include "platform/Completion.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

namespace tessary {

Task<QDBusMessage> awaitReply(QDBusPendingCall call) {
    co_return co_await awaitCompletion<QDBusMessage>([call](const Resolver<QDBusMessage>& resolve) {
        // Not parented: it lives until the bus answers (every call ends, at worst with a timeout error),
        // whatever became of the job meanwhile.
        auto* watcher = new QDBusPendingCallWatcher(call);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [resolve](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             resolve(finished->reply());
                         });
    });
}

} // namespace tessary
