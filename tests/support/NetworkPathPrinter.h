// A readable failure message for a network path: "satisfied {eth0, wlan0}", names sorted.
#pragma once

#include "core/NetworkPath.h"

#include <QStringList>

#include <ostream>

namespace tessary {

inline void PrintTo(const NetworkPath& path, std::ostream* out) {
    QStringList names = path.interfaces.values();
    names.sort();
    *out << (path.isSatisfied ? "satisfied" : "unsatisfied") << " {" << names.join(u", ").toStdString()
         << '}';
}

} // namespace tessary
