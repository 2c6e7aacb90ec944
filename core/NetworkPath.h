// NetworkPath summarises one report of the machine's network situation; NetworkPathTracker decides which
// reports are a change worth a new discovery: the network became usable again, or usable over a different set
// of interfaces. Plain values; the tracker is owned by the network monitor and used on the main thread.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tessary {

struct NetworkPath {
    bool isSatisfied = false; // the path is usable
    QSet<QString> interfaces; // names of the interfaces it can use, loopback left out

    bool operator==(const NetworkPath&) const = default;
};

class NetworkPathTracker {
public:
    // Records the report; true only when a previous report exists, this one is satisfied, and the previous
    // one was not satisfied or had other interfaces.
    [[nodiscard]] bool update(NetworkPath path);

    bool operator==(const NetworkPathTracker&) const = default;

private:
    std::optional<NetworkPath> last_;
};

} // namespace tessary
