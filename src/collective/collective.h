// The work of the collective programming apart from its windows: the search condition built
// from the classification ranges, the employee search that gathers the candidates into QAHE,
// and the processing run that creates or deletes their plans. The windows call these; the
// benchmarks time them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "module/module_vars.h"
#include "suite/runtime/shared_vars.h"

namespace zade::collective {

// Called between rows with the rows done and the rows in all; it repaints the window.
using Progress = std::function<void(long done, long of)>;

// True when no range has a priority above 0, or the first one that has has no column: the
// search then runs over every active employee.
bool noClassification(const std::vector<QclEntry>& ranges);

// GLO:FILTRADO and GLO:ORDEN from the ranges, in queue order: active employees, each range
// with a priority above 0 as "column >= from AND column <= to", ordered by the ranges'
// columns and the employee code. Only columns that the employee table's classification
// definitions name are put into the text, and values only as FNSQLFMT literals.
void buildCondition(const std::vector<QclEntry>& ranges);

// The employee search over GLO:FILTRADO and GLO:ORDEN: QAHE is rebuilt with a candidate entry
// for each earlier plan of GLO:CLASEAHE with the deposit date GLO:F_I and no balance, and a
// new-plan entry for each employee without a plan of the class. Returns the entries.
// Throws DbError when the database refuses a statement.
long searchCandidates(const Progress& progress);

// What a processing run did.
struct RunOutcome {
  long created = 0;
  long deleted = 0;
  std::vector<std::string> notFound;  // plan numbers of entries that were no longer in AHE
};

// The entries a create run would handle (marked ones only with markedOnly), less those
// already given a plan in this window; and the entries a delete run would handle.
long entriesToCreate(bool markedOnly);
long entriesToDelete();

// One processing run over QAHE in one transaction: delete mode removes the earlier plans the
// entries show (and the entries), create mode gives each handled entry a new plan; with
// markedOnly only marked entries are handled and their marks cleared. An entry given a plan
// shows that plan (its number and instalment) and is skipped by every later create run. When the run fails
// nothing is written and QAHE stays as it was; the error goes up.
RunOutcome processEntries(bool deleteMode, bool markedOnly, const Progress& progress);

}  // namespace zade::collective
