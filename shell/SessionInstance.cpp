#include "shell/SessionInstance.h"

#include <QDBusConnectionInterface>

namespace tessary {

InstanceClaim claimSessionInstance(QDBusConnection bus, const QString& name) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return InstanceClaim::noBus;
    }
    // Not queued: a second program must not wait for the first to end and then take over.
    const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        return InstanceClaim::noBus;
    }
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? InstanceClaim::first
                                                                        : InstanceClaim::alreadyRunning;
}

} // namespace tessary
