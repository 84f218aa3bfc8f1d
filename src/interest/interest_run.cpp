// The interest run's selection, settings and computation (interest_run.h).
#include "interest/interest_run.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "module/module.h"
#include "records.h"
#include "reports/classified_selection.h"
#include "reports/report_frame.h"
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

std::string quotedList(const std::vector<std::string>& codes) {
  std::string list;
  for (const auto& c : codes) list += (list.empty() ? "" : ",") + FNSQLFMT(c);
  return list;
}

}  // namespace

// The class being read: its concepts and terms, its accumulation cursor with the row read
// ahead, and the plans of the employee being gathered.
struct Computation::Open {
  std::string clase;
  bool usable = false;       // the class exists and its savings concept is not derived
  PlanConcepts concepts;
  std::string interestConcept;
  Terms terms;
  bool cursor = false, ahead = false;  // the cursor is open; ACU holds a row not yet used
  std::string employee;                // of the plans gathered
  std::vector<AHERecord> plans;
};

Computation::Computation(const Selection& s, const Settings& settings, Out out)
    : s_(s), settings_(settings), out_(std::move(out)) {
  O_CARGARCAD();
}

Computation::~Computation() {
  if (open_ && open_->cursor) fm(ACU).closeSql();
}

std::string Computation::planQuery() const {
  // The buffer fills by position: the columns the computation uses, in their places up to the
  // rate, and blanks in the places of the others.
  std::string q = "SELECT AHE.EMPLEADO,AHE.CPTO,AHE.CLASE_AHE,AHE.N_AHORRO,0,0,'','',0,0,AHE.ESTADO,'',"
                  "AHE.PORC_INTERES FROM AHE,EMP WHERE AHE.EMPLEADO = EMP.EMPLEADO AND AHE.ESTADO IN (" + FNSQLFMT("A") +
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
  // The buffer fills by position: employee, concept, payment date and value in their places,
  // blanks in the places of the columns the balance does not need.
  std::string q = "SELECT 0,ACU.EMPLEADO,ACU.CONCEPTO,'','','',ACU.F_P,0,ACU.VALOR FROM ACU WHERE ACU.CONCEPTO IN (" +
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
    fm(ACU).sqlText(sql);
  } catch (const DbError& e) {
    stopMessage(std::string(e.what()) + " " + e.driver + " " + sql);
  }
  open_->cursor = true;
  open_->ahead = fm(ACU).next();
}

void Computation::endClass() {
  flush();
  if (open_ && open_->cursor) fm(ACU).closeSql();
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
  while (o.cursor && o.ahead) {
    std::string e = key(ACU.EMPLEADO);
    if (e > o.employee) break;
    if (e == o.employee) {
      std::string code = trim(ACU.CONCEPTO);
      if (!code.empty()) {
        double m = o.concepts.movement(code, ACU.VALOR);
        for (auto& a : accruals) a.add(ACU.F_P, m);
      }
    }
    o.ahead = fm(ACU).next();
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
  FileManager& f = fm(AHE);
  std::string sql = planQuery();
  try {
    f.sqlText(sql);
    while (f.next()) plan();
    f.closeSql();
  } catch (const DbError& e) {
    f.closeSql();
    stopMessage(std::string(e.what()) + " " + e.driver + " " + sql);
  }
  finish();
}

}  // namespace zade::interest
