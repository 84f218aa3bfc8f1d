// The savings statement as the three statement reports print it: for one plan, its heading,
// the opening balance, one line per payment date and concept with debit, credit and running
// balance, and the closing balance. The plain statement prints every plan of the selection;
// the two loan statements run the same plan steps per employee and set the savings against
// the employee's loans, the summarised one printing nothing of the plans themselves.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "reports/report_frame.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"

namespace zade {

// Adds two amounts keeping their cents: amounts in whole cents are added as cents, so a running
// balance of many lines comes out as the sum a person adds on paper (0.10 + 0.20 is 0.30, not
// the nearest double of 0.30000000000000004).
double addAmounts(double a, double b);

class StatementReport : public ReportFrame {
 public:
  enum class Form { Statement, Detailed, Summarised };
  StatementReport(std::string procedureName, Form form);

  // The plan selection of the window, as the statements send it: colons made points, both
  // condition and order upper-cased.
  static std::string conditionText();
  static std::string orderText();

 protected:
  // The bands every statement shares: the plan heading "Heading", the movement line "Line"
  // and the plan's closing rule "Separator", in the body area of the statement paper.
  void statementBands();
  // The page header captions of the plan columns, and the group on GLO:RPMTO.
  void statementCaptions(report::Band& h);
  void rmptoGroup(report::Group& g);
  void pageCount(report::Band& f, int y);

  // The plan steps for the AHE row in the buffer; false when the plan is skipped (a missing
  // class, a derived savings concept, the payroll-variable selection). After a true return
  // hadLine tells whether the plan had an opening balance or a movement, and closing its
  // last line's closing balance.
  bool planSteps();
  bool hadLine = false;
  double closing = 0;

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
  std::string conceptList();
  void openingBalance();
  void movements(bool alsoOpening);
  void printLines();
  bool derived(const std::string& savingsConcept);
  std::string grouping(const std::string& savingsConcept);
  std::string conceptDescription(const std::string& code, bool& found);
  int32_t startDate_ = 0, openingDate_ = 0;
  std::string conceptsSql_;  // the plan's concepts, quoted, for ACU.CONCEPTO IN (...)
  struct Movement {
    char kind;
    double value;
  };
  std::map<std::pair<int32_t, std::string>, Movement> movements_;
  // Per run: concept variables and descriptions do not change while a statement prints.
  std::unordered_map<std::string, bool> derived_;
  std::unordered_map<std::string, std::string> grouping_;
  std::unordered_map<std::string, std::pair<bool, std::string>> concepts_;
};

// Halts a run whose statement the engine refused: the error text and the driver's text.
[[noreturn]] void statementFailed(const DbError& e, const std::string& sql, bool withQuery);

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
