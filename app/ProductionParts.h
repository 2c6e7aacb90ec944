// ProductionParts: the timeouts of every production client and the real parts built with them (speaker
// requests and description fetches over libcurl, discovery over SSDP). The tray program and tessary-cli both
// build their clients here, so the two never disagree on how long a speaker gets to answer.
//
// Threading: made on the main thread; the transports it returns belong to the caller and live there.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "platform/Clock.h"
#include "platform/Task.h"

#include <functional>
#include <memory>
#include <vector>

namespace tessary {

struct Timeouts {
    // A speaker request, from connecting to the last byte.
    static constexpr Duration speaker = std::chrono::seconds(5);
    // A device description fetched while discovering.
    static constexpr Duration description = std::chrono::seconds(3);
    // How long a search listens for answers.
    static constexpr Duration discoveryWindow = std::chrono::seconds(2);
    // Each speaker tessary-cli remembers gets this long to answer: a speaker that moved away must not hold
    // the command up, and one on the same network answers in well under a tenth of it.
    static constexpr Duration probe = std::chrono::milliseconds(800);
    // Quitting tells the speakers that we no longer listen for their events, but never waits longer than
    // this for them: a speaker gone silent must not hold the program open.
    static constexpr Duration farewell = std::chrono::seconds(1);
};

// Finds the speakers on the network; yields an empty list rather than failing.
using DiscoverFunction = std::function<Task<std::vector<SonosDevice>>()>;

struct ProductionParts {
    std::shared_ptr<HTTPTransport> speakers;     // speaker requests: Timeouts::speaker
    std::shared_ptr<HTTPTransport> descriptions; // description fetches: Timeouts::description
    SonosClient client;                          // over `speakers`
};

ProductionParts productionParts();

// A transport for requests that get only `timeout` (tessary-cli's probes).
std::shared_ptr<HTTPTransport> productionTransport(Duration timeout);

// An SSDP search that listens for `window`, then fetches each answer's description through `descriptions`.
DiscoverFunction productionDiscovery(std::shared_ptr<HTTPTransport> descriptions,
                                     Duration window = Timeouts::discoveryWindow);

} // namespace tessary
