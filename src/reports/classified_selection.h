// The selection of the classified savings report: the order and the SQL condition that the
// rows of GLO:QCL with a priority give, shared with its tests.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "suite/runtime/shared_vars.h"

namespace zade {

// The range test of one classification: its column expression between the row's "Desde" and
// "Hasta" as string literals. A two-column expression ("Nomina") is tested as the two columns
// joined, as the grouping value joins them; the date classifications compare a day number
// (the calendar's digits) or the open end as that date.
std::string classificationRangeTest(const QclEntry& row);
// True for the classifications whose range holds dates (the calendar's day numbers as digits).
bool isDateClassification(const QclEntry& row);
// A range value as the classification list shows it: a day number of a date classification
// as the module shows dates (dd.mm.aaaa), anything else as stored.
std::string rangeValueShown(const QclEntry& row, const std::string& value);

// GLO:ORDEN and GLO:FILTRADO from the rows of GLO:QCL whose priority is above 0, in queue
// order; false, with both left empty, when no row has one.
bool buildClassifiedSelection();

// The value the classified reports break on for the plan and employee in the buffers: the
// columns of the rows of GLO:QCL with a priority, joined (GLO:RPMTO as TNHE:DISRMPTOAHORROS
// gives it). Two plans with the same value have the same grouping description.
std::string groupingValue();

// ---- The queue as the selection windows keep it ---------------------------------------------
// One row per classification (caption, employee or plan column), sorted, also put in GLO:QCL.
std::vector<QclEntry> startClassificationQueue(const std::vector<std::pair<const char*, const char*>>& classifications);
// Queue order is the sort number's; rows of equal number keep their places.
void sortClassificationQueue(std::vector<QclEntry>& q);
// Row `at` edited through TNHE:FRMQCLCAP; GLO:QCL re-sorted and returned.
std::vector<QclEntry> editClassificationRow(const std::vector<QclEntry>& queue, long long at);
// buildClassifiedSelection(), or nothing (the user told why) when a range value cannot be a
// literal.
std::optional<bool> buildClassifiedSelectionOrSay();

}  // namespace zade
