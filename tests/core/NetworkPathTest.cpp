/*
 * Feeds NetworkPathTracker sequences of path reports and records which update calls return true.
 * The first report never counts, and losing the network never counts. A satisfied report counts
 * when the previous report was unsatisfied or when its interface set differs from the previous
 * one. Each row starts a new tracker, so no row's reports carry into the next.
 */
#include "core/NetworkPath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Shorthand for a NetworkPath built from true and the given interface set.
NetworkPath satisfied(QSet<QString> interfaces) {
    return {true, std::move(interfaces)};
}
// Same as satisfied but with false; the interface set defaults to empty.
NetworkPath unsatisfied(QSet<QString> interfaces = {}) {
    return {false, std::move(interfaces)};
}

TEST(NetworkPathTracker, CountsOnlyANetworkThatBecameUsableInANewWay) {
    const QString en0 = u"en0"_s;
    const QString utun3 = u"utun3"_s;
    struct Row {
        const char* name;
        std::vector<NetworkPath> reports;
        std::vector<bool> counts;
    };
    // In "came back on the same interface" the set stays {en0}, so only the return to a satisfied
    // path makes that report count.
    const std::vector<Row> rows = {
        {"the first report never counts", {satisfied({en0})}, {false}},
        {"the first report never counts, unsatisfied either", {unsatisfied()}, {false}},
        {"the same satisfied path again", {satisfied({en0}), satisfied({en0})}, {false, false}},
        {"an interface added", {satisfied({en0}), satisfied({en0, utun3})}, {false, true}},
        {"an interface replaced", {satisfied({en0}), satisfied({utun3})}, {false, true}},
        {"an interface removed, still satisfied", {satisfied({en0, utun3}), satisfied({en0})}, {false, true}},
        {"the network went away", {satisfied({en0}), unsatisfied({en0})}, {false, false}},
        {"the network came back on the same interface",
         {unsatisfied({en0}), satisfied({en0})},
         {false, true}},
        {"the network came back from nothing", {unsatisfied(), satisfied({en0})}, {false, true}},
        {"down, down, back up",
         {satisfied({en0}), unsatisfied(), unsatisfied(), satisfied({en0})},
         {false, false, false, true}},
        {"interfaces listed in another order are the same set",
         {satisfied({en0, utun3}), satisfied({utun3, en0})},
         {false, false}},
    };
    for (const auto& row : rows) {
        // A fresh tracker per row makes each row's first report the tracker's first.
        NetworkPathTracker tracker;
        std::vector<bool> counts;
        for (const auto& report : row.reports) {
            counts.push_back(tracker.update(report));
        }
        // Comparing the whole vector checks every report's result at once, and the row name
        // identifies the failing case.
        EXPECT_EQ(counts, row.counts) << row.name;
    }
}

} // namespace
} // namespace tessary
