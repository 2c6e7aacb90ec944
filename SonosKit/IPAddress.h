// IPv4 address texts. Speakers are reached by address only: a host name in a location a device sends would
// have to be resolved, and a name that never resolves costs a resolver thread for as long as the system's
// resolver waits, so such locations are refused where they are read.
//
// Pure; any thread.
#pragma once

#include <QStringView>

namespace tessary {

// True for a dotted-quad IPv4 address with four decimal parts of 0-255 ("192.168.1.20"), false for names,
// IPv6 addresses and the shortened or hexadecimal forms some resolvers accept.
bool isIPv4Address(QStringView host);

} // namespace tessary
