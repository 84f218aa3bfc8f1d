// The selection of the classified savings report: the order and the SQL condition that the
// rows of GLO:QCL with a priority give, shared with its tests.
#pragma once
#include <string>

#include "suite/runtime/shared_vars.h"

namespace zade {

// The range test of one classification: its column expression between the row's "Desde" and
// "Hasta" as string literals. A two-column expression ("Nomina") is tested as the two columns
// joined, as the grouping value joins them; the date classifications compare a day number
// (the calendar's digits) or the open end as that date.
std::string classificationRangeTest(const QclEntry& row);

// GLO:ORDEN and GLO:FILTRADO from the rows of GLO:QCL whose priority is above 0, in queue
// order; false, with both left empty, when no row has one.
bool buildClassifiedSelection();

}  // namespace zade
