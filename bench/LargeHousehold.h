// The menu snapshot of a large household, shared by the benchmarks of the menu's builders and its exporter.
#pragma once

#include "core/MenuModel.h"

namespace tessary {

// 8 groups of three speakers make 32 targets (8 group targets, 24 speaker targets), the sixth active and
// playing its queue; 70 favorites of mixed services, half with a detail.
MenuSnapshot largeHouseholdMenu();

} // namespace tessary
