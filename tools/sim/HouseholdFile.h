// The JSON file that describes a simulated household: its reading into a Household, with an error that names
// the offending key, and the text that explains the format (tessary-sim --help). Unknown keys are errors, so
// a typing mistake never passes silently; new features add keys, so older files keep working.
//
// Threading: pure functions (they read the files a household names); any thread.
#pragma once

#include "tools/sim/Household.h"

#include <QString>

namespace tessary::sim {

struct HouseholdFile {
    Household household;
    QString error; // empty when the file was read

    bool ok() const { return error.isEmpty(); }
};

// `directory` is where relative file names inside the JSON are looked up.
HouseholdFile parseHousehold(const QByteArray& json, const QString& directory);
HouseholdFile loadHousehold(const QString& path);

QString householdFormatHelp();

} // namespace tessary::sim
