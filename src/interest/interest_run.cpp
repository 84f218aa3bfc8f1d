// The interest run's selection, settings and computation (interest_run.h).
#include "interest/interest_run.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <soci/soci.h>

#include "module/module.h"
#include "records.h"
#include "reports/classified_selection.h"
#include "reports/report_frame.h"
#include "suite/data/batched_read.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/session.h"

namespace zade::interest {

std::string Period::text() const {
  return trim(tipo) + "/" + trim(clase) + " " + trim(ano) + "-" + trim(mes) + "-" + trim(periodo);
}

Selection& currentSelection() { return currentSession().slot<Selection>("ZADE:INTERESES"); }

namespace {

Method methodOf(const std::string& v, Method def) {
  std::string c = upper(trim(v));
  if (c == "M") return Method::Minimum;
  if (c == "D") return Method::Daily;
  return def;
}
RateKind kindOf(const std::string& v, RateKind def) {
  std::string c = upper(trim(v));
  if (c == "E") return RateKind::Effective;
  if (c == "N") return RateKind::Nominal;
  return def;
}
int baseOf(long v, int def) { return v == 360 || v == 365 ? static_cast<int>(v) : def; }

// A number of the settings; the default when it is not one.
double numberOf(const std::string& v, double def) {
  std::string t = trim(v);
  if (t.empty()) return def;
  std::optional<double> d = parseNumber(t);
  if (!d) {
    logWarning("Valor no numerico en la configuracion de intereses: " + t);
    return def;
  }
  return *d;
}

}  // namespace

Settings Settings::read() {
  INIClass& ini = currentINI();
  const char* sec = "Intereses";
  Settings s;
  s.terms.method = methodOf(ini.fetch(sec, "Metodo", "M"), Method::Minimum);
  s.terms.kind = kindOf(ini.fetch(sec, "Tasa", "E"), RateKind::Effective);
  s.terms.base = baseOf(std::atol(ini.fetch(sec, "Base", "365").c_str()), 365);
  s.terms.withholdRate = numberOf(ini.fetch(sec, "RetencionPorcentaje", "0"), 0);
  s.terms.withholdThreshold = numberOf(ini.fetch(sec, "RetencionBase", "0"), 0);
  s.terms.withholdConcept = trim(ini.fetch(sec, "RetencionConcepto", ""));
  s.sending = trim(ini.fetch(sec, "Envio", "IN"));
  return s;
}

Terms classTerms(const std::string& clase, const Terms& defaults) {
  Terms t = defaults;
  fm(CHI).clear();
  CHI.CLASE_AHE = clase;
  if (!fm(CHI).fetch()) return t;
  t.method = methodOf(CHI.METODO, t.method);
  t.kind = kindOf(CHI.TASA, t.kind);
  t.base = baseOf(CHI.BASE, t.base);
  if (!trim(CHI.RET_CPTO).empty()) {
    t.withholdConcept = trim(CHI.RET_CPTO);
    t.withholdRate = CHI.RET_PORC;
    t.withholdThreshold = CHI.RET_TOPE;
  }
  return t;
}

bool readPeriod(Period& p) {
  fm(CPR).clear();
  CPR.TIPO_NOM = p.tipo;
  CPR.CLASE_NOM = p.clase;
  CPR.ANO = p.ano;
  CPR.MES = p.mes;
  CPR.PERIODO = p.periodo;
  if (!fm(CPR).fetch()) return false;
  p.start = CPR.F_INI;
  p.end = CPR.F_FIN;
  return true;
}

// ---- The computation -------------------------------------------------------------------------

namespace {

// Codes as both engines compare and order them: trailing blanks aside.
std::string key(const std::string& code) { return rtrim(code); }
// The same without a copy, for the comparisons of every accumulation row.
std::string_view withoutTrailingBlanks(const std::string& code) {
  size_t e = code.size();
  while (e > 0 && code[e - 1] == ' ') --e;
  return std::string_view(code.data(), e);
}

// Rows held at a time, of the accumulations and of the plans: enough that a batch's round trip
// (a FETCH on PostgreSQL) is a small part of it, and a few megabytes whatever the company.
constexpr size_t kAccumulationBatch = 20000;
constexpr size_t kPlanBatch = 10000;

std::string quotedList(const std::vector<std::string>& codes) {
  std::string list;
  for (const auto& c : codes) list += (list.empty() ? "" : ",") + FNSQLFMT(c);
  return list;
}

}  // namespace

// The columns of the accumulation query, a batch of rows at a time.
struct AccumulationRows final : BatchColumns {
  BatchColumn<std::string> empleado, concepto;
  BatchColumn<int> fp;
  BatchColumn<double> valor;
  void bind(soci::statement& st) override {
    empleado.bind(st);
    concepto.bind(st);
    fp.bind(st);
    valor.bind(st);
  }
  void resize(size_t n) override {
    empleado.resize(n);
    concepto.resize(n);
    fp.resize(n);
    valor.resize(n);
  }
  size_t size() const override { return empleado.values.size(); }
};

// The columns of planColumnsQuery, a batch of rows at a time.
struct PlanRows final : BatchColumns {
  BatchColumn<std::string> empleado, cpto, clase, nAhorro, estado;
  BatchColumn<double> porc;
  void bind(soci::statement& st) override {
    for (auto* c : {&empleado, &cpto, &clase, &nAhorro, &estado}) c->bind(st);
    porc.bind(st);
  }
  void resize(size_t n) override {
    for (auto* c : {&empleado, &cpto, &clase, &nAhorro, &estado}) c->resize(n);
    porc.resize(n);
  }
  size_t size() const override { return empleado.values.size(); }
  // Row i into the AHE buffer, as the pass-through would fill those columns.
  void fill(size_t i) const {
    AHE.EMPLEADO = key(empleado.at(i));
    AHE.CPTO = key(cpto.at(i));
    AHE.CLASE_AHE = key(clase.at(i));
    AHE.N_AHORRO = key(nAhorro.at(i));
    AHE.ESTADO = key(estado.at(i));
    AHE.PORC_INTERES = porc.at(i);
  }
};

// The class being read: its concepts and terms, its accumulation rows with the row read
// ahead, and the plans of the employee being gathered.
struct Computation::Open {
  std::string clase;
  bool usable = false;       // the class exists and its savings concept is not derived
  PlanConcepts concepts;
  std::string interestConcept;
  Terms terms;
  AccumulationRows rows;
  std::unique_ptr<BatchedRead> read;  // null once the rows are done (or the class has none)
  size_t at = 0;                      // the row of the batch not yet used
  std::string employee;               // of the plans gathered
  std::vector<AHERecord> plans;
  // The row not yet used, reading the next batch when this one is used up; false at the end.
  bool ahead() {
    if (read && at >= rows.size()) {
      at = 0;
      if (!read->next()) read.reset();
    }
    return read != nullptr;
  }
};

Computation::Computation(const Selection& s, const Settings& settings, Out out)
    : s_(s), settings_(settings), out_(std::move(out)) {
  O_CARGARCAD();
}

Computation::~Computation() = default;

std::string Computation::planQuery() const {
  // The buffer fills by position: the columns the computation uses, in their places up to the
  // rate, and blanks in the places of the others.
  return "SELECT AHE.EMPLEADO,AHE.CPTO,AHE.CLASE_AHE,AHE.N_AHORRO,0,0,'','',0,0,AHE.ESTADO,'',AHE.PORC_INTERES" +
         planRest();
}

std::string Computation::planColumnsQuery() const {
  return "SELECT AHE.EMPLEADO,AHE.CPTO,AHE.CLASE_AHE,AHE.N_AHORRO,AHE.ESTADO,AHE.PORC_INTERES" + planRest();
}

std::string Computation::planRest() const {
  std::string q = " FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.ESTADO IN (" + FNSQLFMT("A") +
                  "," + FNSQLFMT("S") + ") AND EMP.TIPO_NOM = " + FNSQLFMT(s_.period.tipo) +
                  " AND EMP.CLASE_NOM = " + FNSQLFMT(s_.period.clase);
  if (!s_.classes.empty()) q += " AND AHE.CLASE_AHE IN (" + quotedList(s_.classes) + ")";
  if (!trim(s_.employeeFrom).empty()) q += " AND AHE.EMPLEADO >= " + FNSQLFMT(trim(s_.employeeFrom));
  if (!trim(s_.employeeTo).empty()) q += " AND AHE.EMPLEADO <= " + FNSQLFMT(trim(s_.employeeTo));
  for (QclEntry row : s_.classifications) {
    if (row.CNS <= 0) continue;
    // Only the column expression is made SQL ("Emp:Area" is EMP.Area); the range values stay
    // as typed, quoted.
    row.CAMPO = replaceAll(row.CAMPO, ":", ".");
    q += " AND " + classificationRangeTest(row);
  }
  return q + " ORDER BY AHE.CLASE_AHE,AHE.EMPLEADO,AHE.N_AHORRO";
}

std::string Computation::accumulationQuery(const std::vector<std::string>& concepts) const {
  // Only the columns the balance uses, read typed a batch at a time (AccumulationRows).
  std::string q = "SELECT ACU.EMPLEADO,ACU.CONCEPTO,ACU.F_P,ACU.VALOR FROM ACU WHERE ACU.CONCEPTO IN (" +
                  quotedList(concepts) +
                  ") AND ACU.F_P <= " + std::to_string(s_.period.end);
  if (!trim(s_.employeeFrom).empty()) q += " AND ACU.EMPLEADO >= " + FNSQLFMT(trim(s_.employeeFrom));
  if (!trim(s_.employeeTo).empty()) q += " AND ACU.EMPLEADO <= " + FNSQLFMT(trim(s_.employeeTo));
  return q + " ORDER BY ACU.EMPLEADO,ACU.F_P";
}

void Computation::startClass(const std::string& clase) {
  open_ = std::make_unique<Open>();
  open_->clase = clase;
  CHE.CLASE_AHE = clase;
  if (!fm(CHE).fetch()) return;
  if (upper(trim(VARCPTGEN(CHE.CONCEPTO, "No", "No", "aheDerivado"))) == "S") return;
  open_->usable = true;
  open_->concepts = PlanConcepts::of(CHE, VARCPTGEN(CHE.CONCEPTO, "No", "No", "AheAgrEq"));
  open_->interestConcept = trim(CHE.CPTO_INT);
  open_->terms = classTerms(clase, settings_.terms);
  std::vector<std::string> codes;
  for (const auto& c : open_->concepts.codes)
    if (!trim(c).empty() && std::find(codes.begin(), codes.end(), key(c)) == codes.end()) codes.push_back(key(c));
  if (codes.empty()) return;
  std::string sql = accumulationQuery(codes);
  try {
    open_->read = std::make_unique<BatchedRead>(sql, open_->rows, kAccumulationBatch);
    open_->at = 0;
    if (!open_->read->next()) open_->read.reset();
  } catch (const DbError& e) {
    open_->read.reset();
    stopMessage(std::string(e.what()) + " " + e.driver + " " + sql);
  }
}

void Computation::endClass() {
  flush();
  open_.reset();
}

void Computation::plan() {
  std::string clase = key(AHE.CLASE_AHE);
  if (!open_ || open_->clase != clase) {
    AHERecord keep = AHE;
    endClass();
    startClass(clase);
    AHE = keep;
  }
  if (!open_->plans.empty() && open_->employee != key(AHE.EMPLEADO)) flush();
  open_->employee = key(AHE.EMPLEADO);
  open_->plans.push_back(AHE);
}

void Computation::flush() {
  if (!open_ || open_->plans.empty()) return;
  Open& o = *open_;
  std::vector<Accrual> accruals;
  for (size_t i = 0; i < o.plans.size(); ++i) accruals.emplace_back(s_.period.start, s_.period.end, o.terms);
  // The accumulations of this employee: those of employees before it belong to no plan here.
  try {
    while (o.ahead()) {
      std::string_view e = withoutTrailingBlanks(o.rows.empleado.at(o.at));
      if (e > o.employee) break;
      if (e == o.employee) {
        std::string code = trim(o.rows.concepto.at(o.at));
        if (!code.empty()) {
          double m = o.concepts.movement(code, o.rows.valor.at(o.at));
          for (auto& a : accruals) a.add(static_cast<Date>(o.rows.fp.at(o.at)), m);
        }
      }
      ++o.at;
    }
  } catch (const DbError& e) {
    o.read.reset();
    stopMessage(std::string(e.what()) + " " + e.driver);
  }
  AHERecord keep = AHE;
  for (size_t i = 0; i < o.plans.size(); ++i) {
    AHE = o.plans[i];
    PlanLine l;
    l.empleado = key(AHE.EMPLEADO);
    l.nAhorro = key(AHE.N_AHORRO);
    l.clase = o.clase;
    l.concepto = o.interestConcept;
    l.percent = AHE.PORC_INTERES;
    l.terms = o.terms;
    if (!o.usable || !planSelected()) continue;
    if (l.percent > 0) l.result = accruals[i].finish(l.percent);
    else l.result.reason = Reason::None;
    out_(l);
  }
  AHE = keep;
  o.plans.clear();
}

void Computation::finish() { endClass(); }

void Computation::runAll() {
  std::string sql = planColumnsQuery();
  // Where the rows come from server cursors, a cursor declared outside a transaction is
  // copied whole on the server before its first row; inside one it streams. The run writes
  // nothing of its own (a caller that writes for each plan holds its own transaction, which
  // this one joins). SQLite reads as it goes either way, and its transactions would hold the
  // write lock for the whole run.
  std::optional<Transaction> streaming;
  if (database().dialect().readsThroughCursor()) streaming.emplace();
  fm(AHE).clear();
  try {
    PlanRows rows;
    BatchedRead read(sql, rows, kPlanBatch);
    while (read.next())
      for (size_t i = 0; i < rows.size(); ++i) {
        rows.fill(i);
        plan();
      }
  } catch (const DbError& e) {
    stopMessage(std::string(e.what()) + " " + e.driver + " " + sql);
  }
  finish();
  if (streaming) streaming->commit();
}

}  // namespace zade::interest
