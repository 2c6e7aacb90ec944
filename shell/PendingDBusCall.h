// awaitReply: a D-Bus call in flight, awaited by a job of our runtime. The job resumes through its executor
// with the answer, a reply or an error, as a QDBusMessage; never inside QtDBus's own dispatch.
//
//     const QDBusMessage answer = co_await awaitReply(bus.asyncCall(question));
//
// Threading: the main thread, which runs a Qt event loop. A job destroyed while it waits (its JobScope ended
// it) leaves the call to finish on its own; the answer is then dropped.
#pragma once

#include "platform/Task.h"

#include <QDBusMessage>
#include <QDBusPendingCall>

namespace tessary {

Task<QDBusMessage> awaitReply(QDBusPendingCall call);

} // namespace tessary
