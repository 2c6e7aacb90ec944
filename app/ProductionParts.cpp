/*
 * Builds the production transports, client and discovery with the shared Timeouts, so the tray
 * program and tessary-cli use the same parts.
 */
#include "app/ProductionParts.h"

#include "SonosKit/URLSessionTransport.h"

namespace tessary {

ProductionParts productionParts() {
    // One transport serves both the speakers field and the client.
    auto speakers = productionTransport(Timeouts::speaker);
    return ProductionParts{
        .speakers = speakers,
        .descriptions = productionTransport(Timeouts::description),
        .client = SonosClient(speakers),
    };
}

std::shared_ptr<HTTPTransport> productionTransport(Duration timeout) {
    return std::make_shared<URLSessionTransport>(timeout);
}

DiscoverFunction productionDiscovery(std::shared_ptr<HTTPTransport> descriptions, Duration window) {
    // Each call of the returned function starts a new search with the captured transport and
    // window.
    return [descriptions = std::move(descriptions), window] {
        return Discovery::discover(descriptions, window);
    };
}

} // namespace tessary
