// The statements set against the employee's loans: ZADE:RPTEXTAHE_MSP, every plan's statement
// with each loan of the chosen classes and the totals of savings, loans and what is available,
// and ZADE:RPTEXTAHE_TIPO_NOM, one line per employee with the savings, a column per loan class
// (the first four) and the available amount, totalled per group.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "module/module_vars.h"
#include "records.h"
#include "statements/procedures.h"
#include "statements/statement_report.h"
#include "suite/core/dates.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/sql_dialect.h"
#include "suite/ui/dialogs.h"

namespace zade {

using report::Align;
using report::TotalReset;

namespace {

struct LoanClass {
  std::string CLASE_PRE, DESCRIPCION;
};

class LoanStatement : public StatementReport {
 public:
  LoanStatement(const std::string& name, Form form, std::string classes)
      : StatementReport(name, form), classes_(trim(classes)) {}

 protected:
  void buildReport() override {
    loadClasses();
    if (form_ == Form::Detailed) detailedLayout();
    else summarisedLayout();
  }

  std::string statement() override {
    startRun();
    loanDate_ = ZGLO.RANGOF.get() == 1 ? GLO.F_I.get() : today();
    condition_ = conditionText();
    order_ = orderText();
    if (condition_.empty())
      return " SELECT EMP.EMPLEADO FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  ORDER BY " + order_;
    return " SELECT EMP.EMPLEADO FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND " + condition_ + " ORDER BY " +
           order_;
  }

  // The statement's first column lands in AHE:EMPLEADO: each employee once, where its first
  // plan comes in the order.
  void rowStep() override {
    std::string code = AHE.EMPLEADO;
    if (seen_.insert(code).second) employees_.push_back(code);
  }

  void afterRows() override {
    if (employees_.empty()) {
      message("No hay Registros Para Procesar", "Fin del Proceso", Icon::Information);
      endWithoutOutput = true;
    }
    bool going = true;
    for (size_t from = 0; going && from < employees_.size(); from += kRun) {
      std::vector<std::string> run(employees_.begin() + static_cast<long>(from),
                                   employees_.begin() + static_cast<long>(std::min(from + kRun, employees_.size())));
      readRun(run);
      for (const std::string& e : run) {
        // The frame's pump runs between the statement's rows, all read by now: Cancel is taken
        // here between employees.
        if (!(going = keepRunning())) break;
        employeeSteps(e);
      }
    }
    if (going && form_ == Form::Detailed && !employees_.empty()) {
      // The run's last values, as the text file's readers take its closing line.
      if (toTextFile()) textLine(planLine());
    }
    GLO.QCAD = std::vector<QcadEntry>{};
  }

 private:
  // ---- Opening ---------------------------------------------------------------------------
  void loadClasses() {
    if (classes_.empty())
      // An empty IN list is refused by some engines and answered with nothing by others:
      // every engine says the same.
      stopMessage("No se indicó ninguna clase de préstamo: marque al menos una en la pestaña Préstamos");
    std::string sql = " SELECT  * FROM CMP WHERE CLASE_PRE IN (" + classes_ + ")";
    eachRow(CMP, sql, [this] {
      qcmp_.push_back({CMP.CLASE_PRE, CMP.DESCRIPCION});
      return true;
    });
    std::stable_sort(qcmp_.begin(), qcmp_.end(),
                     [](const LoanClass& a, const LoanClass& b) { return a.CLASE_PRE < b.CLASE_PRE; });
    for (size_t i = 0; i < 4; ++i) descMsp_[i] = i < qcmp_.size() ? qcmp_[i].DESCRIPCION : "";
  }

  // The plan statement's page with the loan heading and the subtotal lines.
  void detailedLayout() {
    statementLayout();
    report::Band lh;
    lh.name = "LoanHeading";
    lh.height = 420;
    auto bold = [](report::ReportControl& c) { c.font.style = report::Bold; };
    bold(lh.string("?Cap:ClasePre", "Clase de Préstamo :", {20, 10, 1400, 180}));
    bold(lh.field("?QCMP:CLASE_PRE", "@s20", [this] { return loanClass_.CLASE_PRE; }, {1450, 10, 800, 180}));
    bold(lh.field("?QCMP:DESCRIPCION", "@s40", [this] { return loanClass_.DESCRIPCION; }, {2300, 10, 3000, 180}));
    const std::pair<const char*, report::Rect> caps[] = {
        {"Fecha", {20, 220, 820, 180}},          {"Saldo Inicial ", {900, 220, 1200, 180}},
        {"Debito", {2150, 220, 1100, 180}},      {"Credito", {3300, 220, 1100, 180}},
        {"Saldo Final", {4450, 220, 1250, 180}}, {"No. Préstamo", {6200, 220, 1740, 180}}};
    int n = 0;
    for (const auto& [text, r] : caps) {
      ++n;  // the four money columns, second to fifth, are right-aligned
      auto& c = lh.string("?Cap:Loan" + std::to_string(n), text, r, n >= 2 && n <= 5 ? Align::Right : Align::Left);
      bold(c);
    }
    layout.details.push_back(std::move(lh));
    report::Band t;
    t.name = "Subtotal";
    t.height = 220;
    bold(t.field("?LOC:SUBTOTAL", "@s60", [this] { return subtotal_; }, {2150, 10, 2200, 180}));
    bold(t.number("?LOC:VLR_SUBTOTAL", "@n-15.2", [this] { return vlrSubtotal_; }, {4450, 10, 1250, 180}));
    layout.details.push_back(std::move(t));
  }

  void summarisedLayout() {
    layout.body = {240, 1833, 10417, 6146};
    layout.headerArea = {240, 200, 10417, 1600};
    layout.footerArea = {240, 8100, 10417, 200};
    // The summarised form is printed across the sheet.
    layout.paperWidth = 11000;
    layout.paperHeight = 8500;
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    h.field("?GLO:DESCPMTO", "@s255", [] { return GLO.DESCPMTO.get(); }, {2600, 760, 5600, 170}).font.size = 7;
    h.field("?LOC:FECHA", "@s24", [this] { return fecha; }, {8200, 800, 2200, 170}, Align::Right);
    h.string("?Cap:ResumidoPor", "Resumido Por ", {0, 1000, 1200, 170}).font.style = report::Bold;
    h.field("?GLO:CAMRPMTO", "@s225", [] { return GLO.CAMRPMTO.get(); }, {1250, 1000, 6500, 170});
    auto cap = [&](const std::string& name, std::function<std::string()> text, report::Rect r, Align a) {
      h.field(name, "@s40", std::move(text), r, a).font.style = report::Bold;
    };
    cap("?Cap:Empleado", [] { return std::string("Empleado"); }, {20, 1330, 800, 170}, Align::Left);
    cap("?Cap:Nombre", [] { return std::string("Apellidos          Nombre"); }, {850, 1330, 3000, 170}, Align::Left);
    cap("?Cap:Ahorros", [] { return std::string("Ahorros"); }, {3900, 1330, 1000, 170}, Align::Right);
    for (int i = 0; i < 4; ++i)
      cap("?LOC:DESC_MSP_" + std::to_string(i + 1), [this, i] { return descMsp_[i]; },
          {4950 + i * 1100, 1330, 1050, 170}, Align::Right);
    cap("?Cap:TotalDisponible", [] { return std::string("Total Disponible"); }, {9350, 1330, 1050, 170},
        Align::Right);
    h.line({0, 1560, 10417, 0});

    report::Group g;
    g.name = "Rompimiento";
    g.breakValue = [] { return GLO.RPMTO.get(); };
    g.header.name = "GroupHeader";
    g.footer.name = "GroupFooter";
    g.footer.height = 300;
    g.footer.line({3900, 20, 6500, 0});
    g.footer.string("?Cap:Total", "TOTAL", {850, 60, 1000, 180}).font.style = report::Bold;
    auto total = [&](const char* name, const char* picture, std::function<double()> v, int x) {
      g.footer.sum(name, picture, std::move(v), {x, 60, x == 3900 ? 1000 : 1050, 180}, TotalReset::Group,
                   "Rompimiento")
          .font.style = report::Bold;
    };
    total("?Tot:Ahorro", "@n-15.2", [this] { return ahorroTn_; }, 3900);
    total("?Tot:Prestamos1", "@n14b", [this] { return prestamosTn_[0]; }, 4950);
    total("?Tot:Prestamos2", "@n14b", [this] { return prestamosTn_[1]; }, 6050);
    total("?Tot:Prestamos3", "@n14", [this] { return prestamosTn_[2]; }, 7150);
    total("?Tot:Prestamos4", "@n14", [this] { return prestamosTn_[3]; }, 8250);
    total("?Tot:Total", "@n-14.2", [this] { return totalTn_; }, 9350);
    layout.groups.push_back(std::move(g));

    report::Band d;
    d.name = "Employee";
    d.height = 229;
    d.field("?LOC:EMPTN", "@s10", [this] { return empTn_; }, {20, 10, 800, 180});
    d.field("?LOC:NOMBRETN", "@s55", [this] { return nombreTn_; }, {850, 10, 3000, 180});
    d.number("?LOC:AHORROTN", "@n-14.2", [this] { return ahorroTn_; }, {3900, 10, 1000, 180});
    for (int i = 0; i < 4; ++i)
      d.number("?LOC:PRESTAMOSVTN_" + std::to_string(i + 1), "@n14b", [this, i] { return prestamosTn_[i]; },
               {4950 + i * 1100, 10, 1050, 180});
    d.number("?LOC:TOTALTN", "@n-14.2", [this] { return totalTn_; }, {9350, 10, 1050, 180});
    layout.details.push_back(std::move(d));
    layout.pageFooter.name = "PageFooter";
  }

  // ---- A run of employees ---------------------------------------------------------------
  // The rows of a run of employees, each kind read by one statement for the whole run (and
  // not once an employee, class and loan): their plans in the run's order with the employee
  // joined, their accumulations, their loans of the chosen classes, and those loans'
  // deductions from the date on and the last one before it.
  void readRun(const std::vector<std::string>& run) {
    plans_.clear();
    loans_.clear();
    after_.clear();
    before_.clear();
    std::vector<std::string> values;
    // The employee of each plan comes with it, for the plan steps.
    std::string sql = " SELECT AHE.*,EMP.* FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND  AHE.EMPLEADO IN (" +
                      valueMarks(values, run) + ")" + (condition_.empty() ? "" : " AND " + condition_) +
                      " ORDER BY " + order_ + kPlanTies;
    std::vector<AHERecord> plans;
    eachBoundRow(AHE, sql, values, [&](const PreparedSelect& read) {
      plans.push_back(AHE);
      plans_[rtrim(AHE.EMPLEADO)].push_back(AHE);
      if (read.fillFollowing(EMP.def(), &EMP)) keepJoinedEmployee();
    });
    readRunOf(plans);

    values.clear();
    sql = " SELECT * FROM MSP WHERE  MSP.CLASE_PRE IN (" + classes_ + ") AND MSP.EMPLEADO IN (" +
          valueMarks(values, run) + ") ORDER BY MSP.EMPLEADO,MSP.CLASE_PRE,MSP.N_PRESTAMO";
    std::map<std::string, std::vector<std::string>> numbers;  // the run's loan numbers by class
    eachBoundRow(MSP, sql, values, [&] {
      loans_[loanKey(MSP.EMPLEADO, MSP.CLASE_PRE)].push_back(MSP.N_PRESTAMO);
      numbers[rtrim(MSP.CLASE_PRE)].push_back(rtrim(MSP.N_PRESTAMO));
    });
    if (numbers.empty()) return;

    // The deductions of the run's loans named by class and number, each class with its own
    // numbers: the key's leading columns. "Any chosen class and any of the numbers" asks a
    // server for every class with every number, and at 100,000 employees it read the whole
    // table instead, once a run.
    const std::string date = FNSQLFMT(std::to_string(toYmd(loanDate_)));
    values.clear();
    std::string loans;
    for (const auto& [loanClass, inClass] : numbers) {
      // The marks in the order of the text, which is the order the values bind in.
      loans += std::string(loans.empty() ? "(" : " OR (") + "PCD.CLASE_PRE = " + valueMarks(values, {loanClass});
      loans += " AND PCD.N_PRESTAMO IN (" + valueMarks(values, inClass) + "))";
    }
    const std::string join =
        "   FROM PCD,CPR  WHERE CPR.ANO = PCD.ANO_PRO  AND CPR.MES = PCD.MES_PRO  AND CPR.PERIODO = PCD.PERIODO  "
        "AND CPR.TIPO = PCD.TIPO_NOM    AND CPR.CLASE = PCD.CLASE_NOM  AND (" + loans + ")";
    eachBoundRow(PCD,
                 " SELECT PCD.*" + join + " AND CPR.F_INI >= " + date +
                     " ORDER BY PCD.CLASE_PRE,PCD.N_PRESTAMO,PCD.EMPLEADO,CPR.F_INI,CPR.PERIODO ",
                 values, [&] { after_[loanKey(PCD.CLASE_PRE, PCD.N_PRESTAMO)].push_back(PCD); });
    // The most recent deduction before the date: the first of each loan in this order.
    eachBoundRow(PCD,
                 " SELECT PCD.*" + join + " AND CPR.F_INI < " + date +
                     " ORDER BY PCD.CLASE_PRE,PCD.N_PRESTAMO,PCD.EMPLEADO,ANO_PRO DESC,MES_PRO DESC,CPR.PERIODO DESC ",
                 values, [&] { before_.try_emplace(loanKey(PCD.CLASE_PRE, PCD.N_PRESTAMO), PCD); });
  }

  // An employee's plans tie on the user's order: they follow their numbers, or each engine
  // (and each run of one) would print them in an order of its own and break pages elsewhere.
  static constexpr const char* kPlanTies = ",AHE.N_AHORRO";

  static std::string loanKey(const std::string& a, const std::string& b) { return rtrim(a) + '\x1f' + rtrim(b); }

  // ---- The employee ----------------------------------------------------------------------
  void employeeSteps(const std::string& code) {
    // The savings set against the loans: every plan's closing balance, added (one plan's
    // balance alone would read as the employee's whole savings under "Total Ahorro").
    double savings = 0;
    static const std::vector<AHERecord> none;
    auto found = plans_.find(rtrim(code));
    const std::vector<AHERecord>& plans = found == plans_.end() ? none : found->second;
    for (const AHERecord& p : plans) {
      AHE = p;
      bool ran = planSteps();
      nombreTn_ = utf8Clip(trim(EMP.APELLIDO) + " " + trim(EMP.NOMBRE), 55);
      if (ran && hadLine) savings = addAmounts(savings, closing);
    }
    if (form_ == Form::Detailed) subtotal("Total Ahorro ", savings);
    double loans = 0;
    for (size_t n = 0; n < qcmp_.size(); ++n) {
      double classAmount = loanSteps(qcmp_[n], code);
      if (form_ == Form::Detailed) loans = addAmounts(loans, classAmount);
      else if (n < 4) prestamosTn_[n] = classAmount;
    }
    if (form_ == Form::Detailed) {
      print("Separator");
      subtotal("Total Préstamos ", loans);
      subtotal("Total Disponible ", addAmounts(savings, -loans));
    } else {
      empTn_ = utf8Clip(code, 10);
      ahorroTn_ = savings;
      loans = 0;
      for (size_t i = 0; i < 4; ++i) loans = addAmounts(loans, prestamosTn_[i]);
      totalTn_ = addAmounts(ahorroTn_, -loans);
      print("Employee");
      if (toTextFile())
        textLine(formatNumber(prestamosTn_[0], "@n015") + "," + trim(empTn_) + "," +
                 formatNumber(totalTn_, "@n015.2") + "," + formatNumber(prestamosTn_[2], "@n015") + "," +
                 formatNumber(prestamosTn_[3], "@n015") + "," + formatNumber(prestamosTn_[1], "@n015") + "," +
                 formatNumber(ahorroTn_, "@n015.2") + "," + nombreTn_ + ",");
      for (double& p : prestamosTn_) p = 0;
    }
  }

  void subtotal(const std::string& caption, double amount) {
    subtotal_ = caption;
    vlrSubtotal_ = amount;
    print("Subtotal");
  }

  // The balances of the employee's loans of one class, each printed with its deductions in
  // the detailed form.
  double loanSteps(const LoanClass& lc, const std::string& code) {
    loanClass_ = lc;
    double classAmount = 0;
    auto loans = loans_.find(loanKey(code, lc.CLASE_PRE));
    if (loans == loans_.end()) return 0;
    for (const std::string& number : loans->second) {
      double balance = 0;
      const std::string key = loanKey(lc.CLASE_PRE, number);
      if (form_ == Form::Detailed) print("LoanHeading");
      auto after = after_.find(key);
      if (after != after_.end())
        for (const PCDRecord& d : after->second) {
          PCD = d;
          balance = loanLine();
        }
      auto before = before_.find(key);
      if (balance == 0 && before != before_.end()) {
        PCD = before->second;
        balance = loanLine();
      }
      classAmount = addAmounts(classAmount, balance);
    }
    return classAmount;
  }

  // A deduction row: its closing balance, printed as a loan line in the detailed form.
  double loanLine() {
    double closingBalance = addAmounts(addAmounts(PCD.SALDO_ANT, PCD.VR_DEBITO), -PCD.VR_CREDITO);
    if (form_ == Form::Detailed) {
      periodo = trim(PCD.ANO_PRO) + " " + trim(PCD.MES_PRO) + " " + trim(PCD.PERIODO);
      saldoI = PCD.SALDO_ANT;
      db = PCD.VR_DEBITO;
      cr = PCD.VR_CREDITO;
      saldoF = closingBalance;
      lineConcept.clear();
      lineDescription = PCD.DESCRIPCION;
      print("Line");
    }
    return closingBalance;
  }

  static constexpr size_t kRun = 256;  // employees read at once
  std::string classes_;
  std::vector<LoanClass> qcmp_;
  // The rows of the run being printed: plans by employee, loan numbers by employee and class,
  // deductions from the date on and the last one before it by class and loan number.
  std::unordered_map<std::string, std::vector<AHERecord>> plans_;
  std::unordered_map<std::string, std::vector<std::string>> loans_;
  std::unordered_map<std::string, std::vector<PCDRecord>> after_;
  std::unordered_map<std::string, PCDRecord> before_;
  LoanClass loanClass_;
  std::string descMsp_[4];
  std::vector<std::string> employees_;
  std::unordered_set<std::string> seen_;
  std::string condition_, order_;
  Date loanDate_ = 0;
  std::string subtotal_;
  double vlrSubtotal_ = 0;
  std::string empTn_, nombreTn_;
  double ahorroTn_ = 0, prestamosTn_[4] = {0, 0, 0, 0}, totalTn_ = 0;
};

}  // namespace

void Zade_RptExtAHE_MSP(const std::string& classes) {
  LoanStatement r("Zade:RptExtAHE_MSP", StatementReport::Form::Detailed, classes);
  r.title = "Total Disponible Por Empleado";
  r.refCaption = "Ref: Zade:RptExtAHE_MSP";
  r.pageDescription = "#REPORT,AT(240,1531,7948,8698),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(,,,271)";
  r.run();
}

void Zade_RptExtAHE_Tipo_Nom(const std::string& classes) {
  LoanStatement r("Zade:RptExtAHE_TIPO_NOM", StatementReport::Form::Summarised, classes);
  r.title = "Total Disponible Ahorros";
  r.refCaption = "Ref - Zade:RptExtAHE_TIPO_NOM";
  r.pageDescription = "#REPORT,AT(240,1833,10417,6146),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,10427,229)";
  r.run();
}

}  // namespace zade
