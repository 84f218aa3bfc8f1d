// One interest run over a payroll period: the selection the window hands to the preview and
// to the sending, the terms each savings class is paid on (the module's settings in zade.ini,
// a class's own row of CHI where it differs), and the computation that reads the selected
// plans ordered by class and employee beside one pass over each class's accumulations ordered
// by employee and payment date, so its memory does not grow with the company.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interest/interest_calc.h"
#include "module/plan_balance.h"
#include "suite/runtime/shared_vars.h"

namespace zade::interest {

// The period of CPR, with its bounds.
struct Period {
  std::string tipo, clase, ano, mes, periodo;
  Date start = 0, end = 0;
  std::string text() const;  // "NM/01 2024-03-01", as the messages name it
};

// What the window chose; kept in the session for the preview and the sending it starts.
struct Selection {
  Period period;
  std::vector<std::string> classes;        // empty: every class
  std::string employeeFrom, employeeTo;    // empty: no bound
  std::vector<QclEntry> classifications;   // the rows with a priority above 0
};
Selection& currentSelection();

// The module's settings of the interest, from zade.ini's [Intereses] section.
struct Settings {
  Terms terms;
  std::string sending;  // the TEV code of the interest's sending
  static Settings read();
};

// Terms of a class: its CHI row over the module's settings.
Terms classTerms(const std::string& clase, const Terms& defaults);

// Reads the period's row of CPR; false when it does not exist.
bool readPeriod(Period& p);

// One plan's figures.
struct PlanLine {
  std::string empleado, nAhorro, clase, concepto;  // concepto: the class's interest concept
  double percent = 0;
  Terms terms;
  Result result;
  bool leftOut() const { return percent <= 0 || result.interest <= 0; }
};

class Computation {
 public:
  using Out = std::function<void(const PlanLine&)>;
  Computation(const Selection& s, const Settings& settings, Out out);
  ~Computation();

  // The plans of the selection, ordered by class, employee and number, as a pass-through on
  // AHE reads them into its buffer (employee, concept, class, number, state and rate).
  std::string planQuery() const;
  // The same plans with only those six columns, in that order, as runAll reads them typed.
  std::string planColumnsQuery() const;
  // The accumulations of a class's concepts up to the period's end, by employee and date: the
  // employee, concept, payment date and value.
  std::string accumulationQuery(const std::vector<std::string>& concepts) const;
  // The plan in the AHE buffer, in the plan query's order; lines come out once a plan's
  // employee is done.
  void plan();
  // After the last plan.
  void finish();
  // Runs the plan query and every plan through the computation.
  void runAll();

 private:
  struct Open;
  std::string planRest() const;  // the plan query after its select list
  void flush();
  void startClass(const std::string& clase);
  void endClass();
  const Selection& s_;
  Settings settings_;
  Out out_;
  std::unique_ptr<Open> open_;
};

}  // namespace zade::interest
