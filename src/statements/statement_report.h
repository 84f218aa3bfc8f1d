// The savings statement as the three statement reports print it: for one plan, its heading,
// the opening balance, one line per payment date and concept with debit, credit and running
// balance, and the closing balance. The plain statement prints every plan of the selection;
// the two loan statements run the same plan steps per employee and set the savings against
// the employee's loans, the summarised one printing nothing of the plans themselves.
#pragma once
#include <map>
#include <optional>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "records.h"
#include "reports/report_frame.h"
#include "suite/core/money.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/prepared.h"

namespace zade {

class StatementReport : public ReportFrame {
 public:
  enum class Form { Statement, Detailed, Summarised };
  StatementReport(std::string procedureName, Form form);

  // The plan selection of the window, as the statements send it: colons made points, both
  // condition and order upper-cased.
  static std::string conditionText();
  static std::string orderText();

 protected:
  // The statement's page, which the plan statement and the detailed loan statement share: the
  // paper and its areas, the page header's captions of the plan columns, the group on
  // GLO:RPMTO, the plan heading "Heading", the movement line "Line", the plan's closing rule
  // "Separator" and the count of printed plans at the foot. A report adds its own bands.
  void statementLayout();

  // The plan steps for the AHE row in the buffer; false when the plan is skipped (a missing
  // class, a derived savings concept, the payroll-variable selection). After a true return
  // hadLine tells whether the plan had an opening balance or a movement, and closing its
  // last line's closing balance.
  bool planSteps();
  bool hadLine = false;
  double closing = 0;

  // Plans whose steps wait for a run of them: the plan statement queues the plans of its
  // driving statement as they come and runs their steps, in the same order, a run at a time,
  // reading the employees and the accumulation rows of a whole run in one statement each
  // (one or two statements per plan would cost more than the rows they read). Running them
  // stops when the user cancels; false then.
  void queuePlan();  // the AHE row in the buffer; a full run runs
  bool runQueuedPlans();
  // The employee in the EMP buffer, as a row that joined it brought: the next run's read
  // takes it from here and does not read it again by key.
  void keepJoinedEmployee();
  // The employees and accumulation rows of these plans, read for their steps (the loan
  // statements read those of one employee's plans so).
  void readRunOf(const std::vector<AHERecord>& plans);

  // Start of the run: the concept groupings and the date caption.
  void startRun();
  // Runs a pass-through statement on a table's file manager, row by row; a refused one halts
  // with the error text and the driver's text, and the statement when `withQuery`.
  template <class R, class F>
  void eachRow(R& buffer, const std::string& sql, F step, bool withQuery = false);

  // Report variables.
  std::string fecha;        // LOC:FECHA
  std::string rmpto;        // LOC:RMPTO
  std::string periodo;      // LOC:PERIODO
  double saldoI = 0, db = 0, cr = 0, saldoF = 0;
  std::string nro;          // LOC:NRO
  std::string lineConcept, lineDescription;  // the line's concept code and description
  std::string planLine() const;              // the plan's line of the text file
  Form form_;

 private:
  void statementBands();
  void statementCaptions(report::Band& h);
  void rmptoGroup(report::Group& g);
  void pageCount(report::Band& f, int y);
  // An accumulation row as the plan steps read it. Codes are kept without their trailing
  // blanks, as both engines compare them.
  struct Accumulation {
    std::string cpto;                // as compared with the plan's concepts
    std::string code;                // trimmed at both ends, as the lines show it
    std::string ano, mes, periodo;   // the opening balance's order
    int32_t fp = 0;
    double valor = 0;
    long long cns = 0;               // the row's consecutive: the last of the order
  };
  std::vector<std::string> planConcepts(const CHERecord& c);  // savings, refund, interest, grouping
  bool planClass();        // CHE for AHE:CLASE_AHE; false when there is none
  void planEmployee();     // EMP for AHE:EMPLEADO, from the run's employees when read with it
  void readEmployees(const std::vector<std::string>& codes);  // those no row of the run brought
  // The rows of these employees in these concepts, each employee's in payment-date order; they
  // replace the rows read before.
  void readAccumulations(const std::vector<std::string>& employees, const std::vector<std::string>& concepts);
  const std::vector<Accumulation>& accumulations(const std::vector<std::string>& concepts);
  void openingBalance(const std::vector<Accumulation>& rows);
  void movements(const std::vector<Accumulation>& rows, const std::vector<std::string>& concepts, bool alsoOpening);
  void printLines();
  bool derived(const std::string& savingsConcept);
  std::string grouping(const std::string& savingsConcept);
  std::string conceptDescription(const std::string& code, bool& found);
  int32_t startDate_ = 0, openingDate_ = 0;
  const Accumulation* openingRow_ = nullptr;  // without a range, the row that opens the plan
  struct Movement {
    char kind;
    double value;
  };
  std::map<std::pair<int32_t, std::string>, Movement> movements_;
  // Per run: concept variables, descriptions, classes and the grouping's description (for a run
  // of plans of one group) do not change while a statement prints.
  std::unordered_map<std::string, bool> derived_;
  std::unordered_map<std::string, std::string> grouping_;
  std::unordered_map<std::string, std::pair<bool, std::string>> concepts_;
  std::unordered_map<std::string, std::optional<CHERecord>> classes_;
  PlanCaptions captions_;
  // The queued plans, and what was read for the run of them being printed.
  std::vector<AHERecord> queued_;
  std::unordered_map<std::string, EMPRecord> employees_;
  std::unordered_map<std::string, EMPRecord> joined_;  // employees the run's rows brought (keepJoinedEmployee)
  std::unordered_map<std::string, std::vector<Accumulation>> rows_;  // by employee
  std::vector<std::string> rowConcepts_;                             // the concepts they were read for
};

// Halts a run whose statement the engine refused: the error text and the driver's text.
[[noreturn]] void statementFailed(const DbError& e, const std::string& sql, bool withQuery);

// The marks ":v0,:v1,..." of a list of codes for IN (...), the codes appended to the values
// the statement binds (numbered on from those already there).
std::string valueMarks(std::vector<std::string>& values, const std::vector<std::string>& codes);

// Runs a statement with its values bound, each row filling `buffer` by position, and calls
// `step` per row (with the statement, where it takes one, to read what follows the buffer's
// columns); a refusal halts the run (statementFailed).
template <class R, class F>
void eachBoundRow(R& buffer, const std::string& sql, const std::vector<std::string>& values, F step) {
  try {
    PreparedSelect read(R::def(), &buffer, sql, values.size());
    read.run(values);
    while (read.next()) {
      if constexpr (std::is_invocable_v<F, const PreparedSelect&>) step(read);
      else step();
    }
  } catch (const DbError& e) {
    statementFailed(e, sql, false);
  }
}

template <class R, class F>
void StatementReport::eachRow(R& buffer, const std::string& sql, F step, bool withQuery) {
  FileManager& f = fm(buffer);
  try {
    f.sqlText(sql);
    while (f.next())
      if (!step()) break;
    f.closeSql();
  } catch (const DbError& e) {
    f.closeSql();
    statementFailed(e, sql, withQuery);
  }
}

}  // namespace zade
