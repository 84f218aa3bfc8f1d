// What the on-screen queries share (the plan queries of the reports and the on-screen
// statement): read-only list windows, the plans joined with their employee and class so
// every column can order the list, the payroll values of one employee under a set of
// concepts, and a list of plans above the values of the highlighted plan.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "module/frame.h"
#include "suite/data/database.h"
#include "suite/ui/highlight_list.h"

namespace zade {

// AHE with the names of its employee (EMP) and its class (CHE), in the given order. The
// joined columns fill their own buffers, blank where the row is missing (blankEmployeeAndClass() clears them first).
std::shared_ptr<View> plansWithEmployeeAndClass(std::vector<std::string> order);
void blankEmployeeAndClass();
// The payroll-variable selection for one probe: employee in the first field, concept in the
// third, either left empty.
bool selectionPasses(const std::string& employee, const std::string& conceptCode, int kind);
// ACU in the order of ACU:ACULLAVE with the description of each concept (CPT).
std::shared_ptr<View> accumulationsView();
// The values of one employee under the given concepts; none when there is no employee.
std::string accumulationsFilter(const std::string& employee, const std::set<std::string>& concepts);

// A window of lists that nothing changes: no Insert, Change or Delete; Enter does nothing.
// A text typed on a list (an accepted event on the list) positions that list.
class QueryWindow : public ListWindow {
 public:
  explicit QueryWindow(std::string name);

 protected:
  virtual void typedOnList(Control& list, const std::string& text) {}
  Level accepted(Control& c) override;
  void frameAccepted(Control& c) override;

 private:
  // Its lists are read from the standby when the server has one, for as long as the window
  // is open on its procedure's thread.
  ReadOnlyWork readOnly_;
};

// Savings plans above, the payroll values of the highlighted plan's employee that belong to
// the plan below; the entry ?AHE:EMPLEADO locates by employee and follows the highlight, and
// a click on a heading orders the plans by that column.
class PlanValuesWindow : public QueryWindow {
 public:
  PlanValuesWindow(std::string name, std::string caption);

 protected:
  std::shared_ptr<HighlightListModel> plans;
  std::shared_ptr<PagedListModel> values;
  std::string locEmpleado;  // the entry ?AHE:EMPLEADO
  std::string locNombres;   // loc:Nombres: surname, two blanks, name
  std::string valuesEmployee;

  // The plans list and its tab; the window adds what comes between (a button).
  void buildPlans(const std::string& sheet, const std::string& tab, const std::string& promptName,
                  const std::string& entryName, const std::string& listName);
  void buildValues(const std::string& sheet, const std::string& tab, const std::string& listName,
                   std::vector<ListColumn> columns);
  // The plans this window leaves out, as a condition on AHE the engine tests (empty: none),
  // so the list still pages and counts in the engine.
  virtual std::string plansFilter() { return {}; }
  // The concepts whose values the highlighted plan shows (its class in the buffer).
  virtual std::set<std::string> planConcepts();
  void initRest() override;
  void frameAccepted(Control& c) override;
  void typedOnList(Control& list, const std::string& text) override;
  // Re-reads both lists after another window ran (the employee list).
  void refreshAll();

 private:
  std::string caption_;
  std::vector<std::string> keyOrder_;
  void showValues();
};

}  // namespace zade
