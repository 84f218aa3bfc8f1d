// The savings-by-employee report's selection window, shared with its tests.
#pragma once
#include <string>

#include "reports/selection_window.h"

namespace zade {

// The employee range of AHE600, with the given employee list as its lookup.
void setUpEmployeeRange(RangeSelectionWindow& w, const std::string& lookup);

}  // namespace zade
