// Guards for tests that open sockets: they must run inside the private network namespace made by
// scripts/in-private-network, where loopback is the only interface, so that nothing they send can leave the
// machine.
#pragma once

#include <net/if.h>

#include <string>
#include <vector>

namespace tessary::test {

inline std::vector<std::string> networkInterfaces() {
    std::vector<std::string> names;
    if (auto* list = if_nameindex()) {
        for (auto* entry = list; entry->if_index != 0; ++entry) {
            names.emplace_back(entry->if_name);
        }
        if_freenameindex(list);
    }
    return names;
}

inline bool onlyLoopback() {
    return networkInterfaces() == std::vector<std::string>{"lo"};
}

} // namespace tessary::test

// Stops the current test before it can touch a real network.
#define TESSARY_REQUIRE_PRIVATE_NETWORK()                                                                    \
    do {                                                                                                     \
        if (!::tessary::test::onlyLoopback()) {                                                              \
            GTEST_FAIL() << "this test opens sockets; run it through scripts/in-private-network";            \
        }                                                                                                    \
    } while (false)
