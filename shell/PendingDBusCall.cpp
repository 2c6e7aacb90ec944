#include "shell/PendingDBusCall.h"

#include "platform/Completion.h"

#include <QDBusPendingCallWatcher>
#include <QObject>

namespace tessary {

Task<QDBusMessage> awaitReply(QDBusPendingCall call) {
    // A named awaiter, not a temporary in the co_await: with GCC 12, a job destroyed while it waits here
    // (its scope ended it) destroyed the temporary twice, and the answer arriving later then crashed.
    auto answer = awaitCompletion<QDBusMessage>([call](const Resolver<QDBusMessage>& resolve) {
        // Not parented: it lives until the bus answers (every call ends, at worst with a timeout error),
        // whatever became of the job meanwhile.
        auto* watcher = new QDBusPendingCallWatcher(call);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [resolve](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             resolve(finished->reply());
                         });
    });
    co_return co_await answer;
}

} // namespace tessary
