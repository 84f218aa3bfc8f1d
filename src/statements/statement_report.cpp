// The plan steps of the savings statements: the concepts of a plan, its opening balance, its
// movements gathered by payment date and concept, and the lines with their running balance.
#include "statements/statement_report.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "module/module_vars.h"
#include "module/plan_balance.h"
#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/metrics.h"
#include "suite/core/money.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/prepared.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade {

using report::Align;

namespace {

// The plan columns of the heading, and the line's columns under them.
struct Col {
  int x, w;
};
constexpr Col kEmpleado{20, 1000}, kNombre{1050, 2400}, kNumero{3500, 900}, kDeposito{4450, 700},
    kUltimo{5200, 700}, kCuota{5950, 800}, kAcumulado{6800, 1120};
constexpr Col kFecha{20, 820}, kSaldoI{900, 1200}, kDebito{2150, 1100}, kCredito{3300, 1100}, kSaldoF{4450, 1250},
    kConcepto{5760, 400}, kDescripcion{6200, 1740};

report::Rect at(Col c, int y = 10, int h = 180) { return {c.x, y, c.w, h}; }

}  // namespace

void statementFailed(const DbError& e, const std::string& sql, bool withQuery) {
  std::string text = trim(sql);
  if (withQuery) {
    currentSession().desktop.offer(Offer{"clipboard", "", "Sentencia SQL", "", text});
    stopMessage(std::string(e.what()) + "  " + e.driver + " " + text);
  }
  stopMessage(std::string(e.what()) + " " + e.driver);
}

StatementReport::StatementReport(std::string procedureName, Form form)
    : ReportFrame(std::move(procedureName), Source::DrivingRow), form_(form) {}

std::string StatementReport::conditionText() { return upper(replaceAll(trim(GLO.FILTRADO.get()), ":", ".")); }
std::string StatementReport::orderText() { return upper(replaceAll(trim(GLO.ORDEN.get()), ":", ".")); }

void StatementReport::startRun() {
  metrics::statementRun();
  O_CARGARCAD();
  fecha = " A la Fecha " + formatNumber(today(), "@d6.");
  if (ZGLO.RANGOF.get() == 1) fecha = " Al " + formatNumber(GLO.F_I.get(), "@d6.");
  derived_.clear();
  grouping_.clear();
  concepts_.clear();
  classes_.clear();
  captions_ = PlanCaptions();
}

void StatementReport::statementLayout() {
  layout.paperWidth = 8500;
  layout.paperHeight = 11000;
  layout.body = {240, 1531, 7948, 8698};
  layout.headerArea = {240, 200, 7948, 1331};
  layout.footerArea = {240, 10260, 7948, 300};
  layout.pageHeader.name = "PageHeader";
  statementCaptions(layout.pageHeader);
  report::Group g;
  rmptoGroup(g);
  layout.groups.push_back(std::move(g));
  statementBands();
  pageCount(layout.pageFooter, 40);
}

void StatementReport::statementCaptions(report::Band& h) {
  h.field("?GLO:CAMRPMTO", "@s225", [] { return GLO.CAMRPMTO.get(); }, {2600, 760, 5300, 170}, Align::Center)
      .font.size = 7;
  // " A la Fecha " and a date in @d6. take 22 characters: a 20-character field would cut the year.
  h.field("?LOC:FECHA", "@s24", [this] { return fecha; }, {6250, 800, 1690, 170}, Align::Right);
  auto cap = [&](const char* name, const char* text, Col c, int y, Align a = Align::Left) {
    h.string(name, text, {c.x, y, c.w, 170}, a).font.style = report::Bold;
  };
  cap("?Cap:Numero", "Numero", kNumero, 960);
  cap("?Cap:Fechas", "Fechas de", {kDeposito.x, kUltimo.x + kUltimo.w - kDeposito.x}, 960, Align::Center);
  cap("?Cap:Empleado", "Empleado", kEmpleado, 1130);
  cap("?Cap:Apellidos", "Apellidos          Nombre", kNombre, 1130);
  cap("?Cap:Ahorro", "Ahorro", kNumero, 1130);
  cap("?Cap:Deposito", "Deposito", kDeposito, 1130);
  cap("?Cap:Ultimo", "Ultimo Ahorro", {kUltimo.x, 900}, 1130);
  cap("?Cap:Cuota", "Cuota", kCuota, 1130, Align::Right);
  h.line({0, 1320, 7948, 0});
}

void StatementReport::rmptoGroup(report::Group& g) {
  g.name = "Rompimiento";
  g.breakValue = [] { return GLO.RPMTO.get(); };
  g.header.name = "GroupHeader";
  g.header.height = 260;
  g.header.field("?LOC:RMPTO", "@s120", [this] { return rmpto; }, {20, 40, 7900, 200}).font.style = report::Bold;
  g.footer.name = "GroupFooter";
  g.footer.height = 40;
  groupCloseBand = "GroupFooter";
}

void StatementReport::pageCount(report::Band& f, int y) {
  f.name = "PageFooter";
  f.line({0, 0, 7948, 0});
  f.string("?TotEmpleados", "Total de empleados en general:", {20, y, 2500, 200}).font.style = report::Bold;
  // A count of the printed plans: each plan's heading carries LOC:NRO = "1".
  auto& count = f.sum("?TotNro", "@s4", [this] { return storedNumber(nro); }, {2550, y, 600, 200},
                      report::TotalReset::Never);
  count.tallyOn = {"Heading"};
  count.font.style = report::Bold;
}

void StatementReport::statementBands() {
  report::Band h;
  h.name = "Heading";
  h.height = 530;
  h.field("?AHE:EMPLEADO", "@s20", [] { return AHE.EMPLEADO; }, at(kEmpleado));
  h.field("?GLO:APENMB", "@s35", [] { return ZGLO.APENMB.get(); }, at(kNombre));
  h.field("?AHE:N_AHORRO", "@s12", [] { return AHE.N_AHORRO; }, at(kNumero));
  h.number("?AHE:F_DEPOSITO", "@d6.", [] { return double(AHE.F_DEPOSITO); }, at(kDeposito), Align::Left);
  h.number("?AHE:F_ULT_AHOR", "@d6.", [] { return double(AHE.F_ULT_AHOR); }, at(kUltimo), Align::Left);
  h.number("?AHE:VR_CUOTA", "@n10", [] { return AHE.VR_CUOTA; }, at(kCuota));
  h.number("?AHE:ACUMULADO", "@n12", [] { return AHE.ACUMULADO; }, at(kAcumulado));
  h.line({0, 240, 7948, 0});
  auto cap = [&](const char* name, const char* text, Col c, Align a = Align::Left) {
    h.string(name, text, at(c, 280), a).font.style = report::Bold;
  };
  cap("?Cap:Fecha", "Fecha", kFecha);
  cap("?Cap:SaldoI", "Saldo Inicial ", kSaldoI, Align::Right);
  cap("?Cap:Debito", "Debito", kDebito, Align::Right);
  cap("?Cap:Credito", "Credito", kCredito, Align::Right);
  cap("?Cap:SaldoF", "Saldo Final", kSaldoF, Align::Right);
  cap("?Cap:Concepto", "Concepto", {kConcepto.x, 800});
  h.line({0, 500, 7948, 0});
  layout.details.push_back(std::move(h));

  report::Band l;
  l.name = "Line";
  l.height = 200;
  l.field("?LOC:PERIODO", "@s10", [this] { return periodo; }, at(kFecha));
  l.number("?LOC:SALDOI", "@n-14", [this] { return saldoI; }, at(kSaldoI));
  l.number("?LOC:DB", "@n-12", [this] { return db; }, at(kDebito));
  l.number("?LOC:CR", "@n-12", [this] { return cr; }, at(kCredito));
  l.number("?LOC:SALDOF", "@n-14", [this] { return saldoF; }, at(kSaldoF));
  l.field("?CPT:CONCEPTO", "@s4", [this] { return lineConcept; }, at(kConcepto));
  l.field("?CPT:DESCRIPCION", "@s60", [this] { return lineDescription; }, at(kDescripcion));
  layout.details.push_back(std::move(l));

  report::Band s;
  s.name = "Separator";
  s.height = 80;
  s.line({0, 30, 7948, 0});
  layout.details.push_back(std::move(s));
}

bool StatementReport::derived(const std::string& savingsConcept) {
  auto it = derived_.find(savingsConcept);
  if (it == derived_.end())
    it = derived_.emplace(savingsConcept, upper(trim(VARCPTGEN(savingsConcept, "No", "No", "aheDerivado"))) == "S")
             .first;
  return it->second;
}

std::string StatementReport::grouping(const std::string& savingsConcept) {
  auto it = grouping_.find(savingsConcept);
  if (it == grouping_.end())
    it = grouping_.emplace(savingsConcept, VARCPTGEN(savingsConcept, "No", "No", "AheAgrEq")).first;
  return it->second;
}

std::string StatementReport::conceptDescription(const std::string& code, bool& found) {
  auto it = concepts_.find(code);
  if (it == concepts_.end()) {
    CPT.CONCEPTO = code;
    bool ok = fm(CPT).fetch();
    it = concepts_.emplace(code, std::make_pair(ok, ok ? std::string(CPT.DESCRIPCION) : std::string())).first;
  }
  found = it->second.first;
  return it->second.second;
}

namespace {

// A list of codes for IN (...), each quoted.
std::string quotedList(const std::vector<std::string>& codes) {
  std::string list;
  for (const auto& c : codes) list += (list.empty() ? "" : ",") + FNSQLFMT(c);
  return list;
}

// Adds a code once, as the engines compare codes (trailing blanks aside).
void addCode(std::vector<std::string>& codes, const std::string& code) {
  std::string c = rtrim(code);
  if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
}

bool hasCode(const std::vector<std::string>& codes, const std::string& code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

std::vector<std::string> StatementReport::planConcepts(const CHERecord& c) {
  return PlanConcepts::of(c, grouping(c.CONCEPTO)).codes;
}

bool StatementReport::planClass() {
  std::string key = rtrim(AHE.CLASE_AHE);
  auto it = classes_.find(key);
  if (it == classes_.end()) {
    CHE.CLASE_AHE = AHE.CLASE_AHE;
    std::optional<CHERecord> c;
    if (fm(CHE).fetch()) c = CHE;
    it = classes_.emplace(key, std::move(c)).first;
  }
  if (!it->second) return false;
  CHE = *it->second;
  return true;
}

void StatementReport::planEmployee() {
  auto it = employees_.find(rtrim(AHE.EMPLEADO));
  if (it == employees_.end()) return readPlanEmployee();
  EMP = it->second;
}

void StatementReport::readEmployees(const std::vector<std::string>& codes) {
  employees_ = std::move(joined_);
  joined_.clear();
  std::vector<std::string> reading;
  for (const auto& c : codes)
    if (!employees_.count(c)) reading.push_back(c);
  if (reading.empty()) return;
  eachRow(EMP, "SELECT * FROM EMP WHERE EMP.EMPLEADO IN (" + quotedList(reading) + ")", [this] {
    employees_[rtrim(EMP.EMPLEADO)] = EMP;
    return true;
  });
  // An employee the register lacks prints blank, as a fetch that finds nothing leaves it.
  fm(EMP).clear();
  for (const auto& c : reading) employees_.try_emplace(c, EMP);
}

void StatementReport::readAccumulations(const std::vector<std::string>& employees,
                                        const std::vector<std::string>& concepts) {
  rows_.clear();
  rowConcepts_ = concepts;
  for (const auto& e : employees) rows_[e];
  if (employees.empty() || concepts.empty()) return;
  // The columns the steps use, filled by name; the codes bound.
  std::vector<std::string> values;
  const std::string employeeMarks = valueMarks(values, employees), conceptMarks = valueMarks(values, concepts);
  // In no order: each employee's rows are ordered below, where a server's sort of the whole
  // run's rows took as long as reading them.
  std::string sql =
      "SELECT ACU.EMPLEADO,ACU.CONCEPTO,ACU.ANO,ACU.MES,ACU.PERIODO,ACU.F_P,ACU.VALOR,ACU.CNSACU FROM ACU WHERE "
      "ACU.EMPLEADO IN (" + employeeMarks + ") AND ACU.CONCEPTO IN (" + conceptMarks + ")";
  std::vector<Accumulation>* rows = nullptr;
  std::string employee;
  try {
    PreparedSelect read(ACU.def(), &ACU, sql, values.size(),
                        {"EMPLEADO", "CONCEPTO", "ANO", "MES", "PERIODO", "F_P", "VALOR", "CNSACU"});
    read.run(values);
    while (read.next()) {
      if (!rows || rtrim(ACU.EMPLEADO) != employee) {
        employee = rtrim(ACU.EMPLEADO);
        rows = &rows_[employee];
      }
      Accumulation a;
      a.cpto = rtrim(ACU.CONCEPTO);
      a.code = trim(ACU.CONCEPTO);
      a.ano = rtrim(ACU.ANO);
      a.mes = rtrim(ACU.MES);
      a.periodo = rtrim(ACU.PERIODO);
      a.fp = ACU.F_P;
      a.valor = ACU.VALOR;
      a.cns = ACU.CNSACU;
      rows->push_back(std::move(a));
    }
  } catch (const DbError& e) {
    statementFailed(e, sql, false);
  }
  // Payment date, concept and consecutive, as ORDER BY ACU.F_P,ACU.CONCEPTO,ACU.CNSACU gives
  // them: codes compared byte by byte without their trailing blanks, as both engines do.
  auto before = [](const Accumulation& a, const Accumulation& b) {
    return std::tie(a.fp, a.cpto, a.cns) < std::tie(b.fp, b.cpto, b.cns);
  };
  for (auto& [code, rows] : rows_)
    if (!std::is_sorted(rows.begin(), rows.end(), before)) std::sort(rows.begin(), rows.end(), before);
}

std::string valueMarks(std::vector<std::string>& values, const std::vector<std::string>& codes) {
  std::string m;
  for (const auto& c : codes) {
    m += (m.empty() ? ":v" : ",:v") + std::to_string(values.size());
    values.push_back(c);
  }
  return m;
}

const std::vector<StatementReport::Accumulation>& StatementReport::accumulations(
    const std::vector<std::string>& concepts) {
  std::string employee = rtrim(AHE.EMPLEADO);
  bool covered = rows_.count(employee) > 0;
  for (const auto& c : concepts) covered = covered && hasCode(rowConcepts_, c);
  // A plan outside the run read (the loan statements go employee by employee): its own rows.
  if (!covered) readAccumulations({employee}, concepts);
  return rows_[employee];
}

void StatementReport::queuePlan() {
  queued_.push_back(AHE);
  // A driving row of SELECT * FROM AHE,EMP carries the plan's employee: kept for the run,
  // which would otherwise read it again by key.
  if (fm(AHE).fillFollowing(EMP.def(), &EMP)) keepJoinedEmployee();
  if (queued_.size() >= 256) runQueuedPlans();
}

void StatementReport::keepJoinedEmployee() { joined_.try_emplace(rtrim(EMP.EMPLEADO), EMP); }

void StatementReport::readRunOf(const std::vector<AHERecord>& plans) {
  std::vector<std::string> codes, reading, concepts;
  for (const auto& p : plans) addCode(codes, p.EMPLEADO);
  readEmployees(codes);
  // The rows of the plans whose steps read them (a class found, not derived), in the concepts
  // of any of them: each plan takes its own from them.
  for (const auto& p : plans) {
    AHE = p;
    if (!planClass() || derived(CHE.CONCEPTO)) continue;
    addCode(reading, p.EMPLEADO);
    for (const auto& c : planConcepts(CHE)) addCode(concepts, c);
  }
  readAccumulations(reading, concepts);
}

bool StatementReport::runQueuedPlans() {
  std::vector<AHERecord> plans = std::move(queued_);
  queued_.clear();
  if (plans.empty()) return true;
  readRunOf(plans);
  bool going = true;
  for (const auto& p : plans) {
    if (!(going = keepRunning())) break;
    AHE = p;
    planSteps();
  }
  employees_.clear();
  rows_.clear();
  return going;
}

bool StatementReport::planSteps() {
  hadLine = false;
  closing = 0;
  // 1-2.
  planEmployee();
  setApenmb();
  window["?Progress:UserString"].text = ZGLO.APENMB.get();
  // 3-4.
  if (!planClass()) return false;
  if (derived(CHE.CONCEPTO)) return false;
  // 5-6.
  std::vector<std::string> concepts;
  for (const auto& c : planConcepts(CHE)) addCode(concepts, c);
  if (!planSelected()) return false;
  // 7-8.
  nro = "1";
  rmpto = captions_.next();
  // 9.
  if (form_ != Form::Summarised) print("Heading");
  // 10-11.
  startDate_ = 0;
  openingDate_ = 0;
  openingRow_ = nullptr;
  movements_.clear();
  saldoI = 0;
  const std::vector<Accumulation>& rows = accumulations(concepts);
  if (ZGLO.RANGOF.get() == 1) {
    // The opening balance and the movements come from the same rows: those on or before the
    // start date open the statement, the later ones are its lines.
    movements(rows, concepts, true);
  } else {
    openingBalance(rows);
    movements(rows, concepts, false);
  }
  printLines();
  return true;
}

void StatementReport::openingBalance(const std::vector<Accumulation>& rows) {
  // The first row of the savings concept by year, month, period and payment date.
  const std::string savings = rtrim(CHE.CONCEPTO);
  const PlanConcepts balance = PlanConcepts::of(CHE, "");
  const Accumulation* first = nullptr;
  auto before = [](const Accumulation& a, const Accumulation& b) {
    return std::tie(a.ano, a.mes, a.periodo, a.fp) < std::tie(b.ano, b.mes, b.periodo, b.fp);
  };
  for (const auto& a : rows)
    if (a.cpto == savings && !a.code.empty() && (!first || before(a, *first))) first = &a;
  if (!first) return;
  saldoI = addAmounts(saldoI, balance.movement(first->code, first->valor));
  startDate_ = first->fp;
  openingDate_ = first->fp;
  openingRow_ = first;
}

void StatementReport::movements(const std::vector<Accumulation>& rows, const std::vector<std::string>& concepts,
                                bool alsoOpening) {
  const bool ranged = ZGLO.RANGOF.get() == 1;
  if (ranged) startDate_ = GLO.F_I.get();
  const PlanConcepts balance = PlanConcepts::of(CHE, "");
  for (const auto& a : rows) {
    if (a.code.empty() || !hasCode(concepts, a.cpto)) continue;
    bool isRefund = balance.lowers(a.code);
    if (ranged && a.fp <= startDate_) {
      if (alsoOpening) saldoI = addAmounts(saldoI, balance.movement(a.code, a.valor));
      continue;
    }
    // Without a range the statement opens with its first savings row alone: the other rows
    // of that date are its first movements, and what is dated before it is not the plan's
    // statement (it opens there).
    if (!ranged && (&a == openingRow_ || a.fp < startDate_)) continue;
    auto key = std::make_pair(a.fp, a.code);
    auto it = movements_.find(key);
    if (it == movements_.end()) movements_.emplace(key, Movement{isRefund ? 'C' : 'D', a.valor});
    else it->second.value = addAmounts(it->second.value, a.valor);
  }
}

void StatementReport::printLines() {
  const bool printing = form_ != Form::Summarised;
  if (movements_.empty()) {
    if (saldoI != 0) {
      periodo = openingDate_ ? formatNumber(openingDate_, "@d6.") : "";
      db = 0;
      cr = 0;
      saldoF = saldoI;
      lineConcept.clear();
      lineDescription.clear();
      if (printing) print("Line");
      hadLine = true;
      closing = saldoF;
    }
    if (form_ == Form::Statement) print("Separator");
    return;
  }
  for (const auto& [key, m] : movements_) {
    periodo = formatNumber(key.first, "@d6.");
    db = 0;
    cr = 0;
    (m.kind == 'D' ? db : cr) = m.value;
    saldoF = addAmounts(addAmounts(saldoI, db), -cr);
    bool found = false;
    lineDescription = conceptDescription(key.second, found);
    lineConcept = found ? key.second : std::string();
    if (printing) print("Line");
    saldoI = saldoF;
  }
  hadLine = true;
  closing = saldoF;
  if (printing) print("Separator");
  if (form_ == Form::Statement)
    addExportRow({rmpto, AHE.EMPLEADO, ZGLO.APENMB.get(), AHE.N_AHORRO, std::to_string(AHE.F_DEPOSITO),
                  std::to_string(AHE.F_ULT_AHOR), numberText(AHE.VR_CUOTA), numberText(AHE.ACUMULADO), periodo,
                  numberText(saldoI), numberText(db), numberText(cr), numberText(saldoF), lineConcept, lineConcept});
  if (form_ != Form::Summarised && toTextFile()) textLine(planLine());
}

// The plan's line of the text file: the plan, five positions kept for fields the file's
// readers expect there, and the last line's date and amounts.
std::string StatementReport::planLine() const {
  return trim(AHE.EMPLEADO) + "," + trim(ZGLO.APENMB.get()) + "," + trim(AHE.N_AHORRO) + "," +
         lineDate(AHE.F_DEPOSITO) + "," + lineDate(AHE.F_ULT_AHOR) + "," + lineAmount(AHE.VR_CUOTA) + "," +
         "35,36,37,38,40," + trim(periodo) + "," + lineAmount(saldoI) + "," + lineAmount(db) + "," +
         lineAmount(cr) + "," + lineAmount(saldoF) + ",";
}

}  // namespace zade
