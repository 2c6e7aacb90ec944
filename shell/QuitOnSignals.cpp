#include "shell/QuitOnSignals.h"

#include "platform/StopSignals.h"

#include <QCoreApplication>

namespace tessary {

bool quitApplicationOnSignals() {
    return callOnStopSignals([] { QCoreApplication::quit(); });
}

} // namespace tessary
