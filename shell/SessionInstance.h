// One program per desktop session: the first start owns the application id as a name on the session bus,
// and a second start, refused the name, leaves at once. The bus forgets the name when its owner's connection
// ends, so a crash leaves nothing behind to clean up.
//
// Threading: main thread, before the event loop runs. A plain function over the bus connection it is given.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace tessary {

enum class InstanceClaim {
    first,          // this program owns the session's name now
    alreadyRunning, // another program of this session owns it
    noBus,          // no session bus: nothing can tell, so the program runs
};

InstanceClaim claimSessionInstance(QDBusConnection bus, const QString& name);

} // namespace tessary
