// Reads a zone-group state document (already unescaped from its SOAP element). Every group read has members
// and a coordinator among them.
#include "SonosKit/Topology.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto topology = tessary::Topology::parse(QString::fromUtf8(tessary::fuzz::bytes(data, size)));
    if (topology) {
        for (const tessary::ZoneGroup& group : topology.value().groups) {
            tessary::fuzz::check(!group.members.isEmpty() && group.members.contains(group.coordinator) &&
                                 group.coordinatorUUID == group.coordinator.uuid);
        }
    }
    return 0;
}
