// simulatedSpeaker: the few fields that tell simulated speakers apart, for tests that build a household in
// code, over sockets (SimulatorFixture) or without (HouseholdTransport).
//
// Threading: the test's thread. A plain value.
#pragma once

#include "tools/sim/Household.h"

namespace tessary::test {

// A speaker at `ip` whose UUID is RINCON_<mac>01400.
inline sim::Speaker simulatedSpeaker(QString room, QString mac, QString ip) {
    sim::Speaker speaker;
    speaker.room = std::move(room);
    speaker.mac = std::move(mac);
    speaker.ip = std::move(ip);
    return speaker;
}

} // namespace tessary::test
