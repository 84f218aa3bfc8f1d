#include "suite/payroll/payroll.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"
#include "suite_records.h"

namespace zade {

std::string LEERVSV(const std::string& id, int, const std::string&, const std::string& type,
                    const std::string& defaultValue, const std::string&, const std::string&) {
  std::vector<std::string> r;
  std::string v;
  if (queryRow("SELECT VALOR FROM VSV WHERE IDVARIABLE = :i", {trim(id)}, r)) v = trim(r[0]);
  if (v.empty()) v = defaultValue;
  if (upper(trim(type)) == "NUMERICA" && !trim(v).empty()) {
    std::optional<double> n = parseNumber(v);
    if (!n) {
      // A damaged setting must not turn into a 0 nobody asked for: the caller's own default
      // stands in for it, and the log says which setting to mend.
      logWarning("La variable " + trim(id) + " no tiene un valor numérico (\"" + v + "\"); se usa " +
                 (trim(defaultValue).empty() ? std::string("0") : trim(defaultValue)));
      n = parseStoredNumber(defaultValue);
    }
    v = numberText(n.value_or(0));
  }
  return v;
}

void saveSetting(const std::string& id, const std::string& type, const std::string& description, const std::string& value) {
  // Delete and insert commit together, which replaces the setting in one step whether or not the
  // id already had a row.
  Transaction tr;
  execute("DELETE FROM VSV WHERE IDVARIABLE = :i", {trim(id)});
  execute("INSERT INTO VSV (IDVARIABLE, TIPO, DESCRIPCION, VALOR) VALUES (:i, :t, :d, :v)",
          {trim(id), clip(type, 12), clip(description, 100), clip(value, 255)});
  tr.commit();
}

std::string VARCPTGEN(const std::string& conceptCode, const std::string&, const std::string&, const std::string& variable) {
  std::vector<std::string> r;
  // The variable name is upper-cased on both sides, the concept code is only trimmed. A missing
  // row and an empty value both come back as "".
  if (queryRow("SELECT VALOR FROM CVR WHERE CONCEPTO = :c AND UPPER(IDVARIABLE) = :v", {trim(conceptCode), upper(trim(variable))}, r))
    return r[0];
  return "";
}

std::string FNSQLFMT(const std::string& value) {
  if (!validUtf8(value))
    throw std::invalid_argument("El valor contiene caracteres no válidos y no puede usarse en una consulta");
  // Without a database the literal takes the standard form.
  return (hasDatabase() ? database().dialect() : dialectNamed("")).textLiteral(value);
}

std::string FNSQLFMT(double value) {
  // Infinity and NaN have no plain numeric literal, so they are refused before they reach the
  // statement text.
  if (!std::isfinite(value)) throw std::invalid_argument("Número no válido para una consulta");
  return numberText(value);
}

long ODRIVERPEGAR(const std::string&) { return 1; }

long nextConsecutive(const std::string& module) {
  std::string m = clip(trim(module), 8);
  Transaction tr;
  // The update takes the row's write lock first, so two callers cannot read the same value.
  if (execute("UPDATE CNS SET CONSECUTIVO = CONSECUTIVO + 1 WHERE MODULO = :m", {m}) == 0) {
    // A counter's first number: two first callers (on any server) may both find no row. The
    // second one's insert waits for the first and then does nothing, where a plain insert would
    // fail, and with it the caller's own transaction (a form's save taking its log number).
    execute("INSERT INTO CNS (MODULO, CONSECUTIVO, DESCRIPCION) VALUES (:m, 0, '') ON CONFLICT (MODULO) DO NOTHING", {m});
    execute("UPDATE CNS SET CONSECUTIVO = CONSECUTIVO + 1 WHERE MODULO = :m", {m});
  }
  std::vector<std::string> r;
  queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = :m", {m}, r);
  tr.commit();
  return std::atol(r[0].c_str());
}

ConsecutiveRun::ConsecutiveRun(std::string module) : module_(clip(trim(module), 8)) {}

long ConsecutiveRun::next() {
  if (!inTransaction()) throw std::logic_error("ConsecutiveRun fuera de una transaccion");
  if (!started_) {
    last_ = written_ = nextConsecutive(module_);
    started_ = true;
  } else {
    // Later numbers exist only in memory: with the counter at 41, three calls give 42, 43 and 44
    // while the table still holds 42.
    ++last_;
  }
  return last_;
}

void ConsecutiveRun::finish() {
  // Nothing is written when no number was taken, or just one, since nextConsecutive already stored
  // that. A repeated call is harmless for the same reason.
  if (!started_ || last_ == written_) return;
  execute("UPDATE CNS SET CONSECUTIVO = :n WHERE MODULO = :m", {std::to_string(last_), module_});
  written_ = last_;
}

long OGENCNS() {
  long n = nextConsecutive(GLO.MODULO.get());
  // Clipped to 8 as nextConsecutive does, so the buffer names the same counter row that was moved.
  CNS.MODULO = clip(trim(GLO.MODULO.get()), 8);
  CNS.CONSECUTIVO = static_cast<int32_t>(n);
  return n;
}

void O_CARGARCAD() {
  std::vector<QcadEntry> q;
  for (const auto& r : queryRows("SELECT AGRUPACION, CONCEPTO FROM CAD ORDER BY AGRUPACION, CONCEPTO", {}))
    q.push_back({fixed(r[0], 4), fixed(r[1], 4)});
  // Assigned whole, so a second load replaces the earlier entries instead of adding to them.
  GLO.QCAD = q;
}

void O_CREARQCL(const std::string& table) {
  std::vector<QclEntry> q;
  for (const auto& r : queryRows("SELECT CODIGO, CAMPO, POR_COMPANIA FROM ZSYCLA WHERE TABLA = :t ORDER BY ORDEN_CLA, CODIGO",
                                 {upper(trim(table))})) {
    QclEntry e;
    e.CLASIFICA = r[0];
    e.CAMPO = r[1];
    e.POR_COMPANIA = r[2] == "1";
    e.ORDEN_TEXTO = fixed(r[0], 20);
    q.push_back(e);
  }
  GLO.QCL = q;
}

namespace {
struct Selection {
  bool loaded = false;
  bool any = false;
  std::string condition, employees, concepts;
  std::chrono::steady_clock::time_point at;
};
// Compares whole codes with surrounding blanks ignored: "10, 20" has "20" but not "2". A blank
// list accepts every code.
bool listHas(const std::string& list, const std::string& code) {
  if (trim(list).empty()) return true;
  std::string c = trim(code);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    // The last code has no comma after it; end becomes the list's size, and start then moves past
    // it and ends the loop.
    if (end == std::string::npos) end = list.size();
    if (trim(list.substr(start, end - start)) == c) return true;
    start = end + 1;
  }
  return false;
}
// The user's selection, read at most once a few seconds per thread: list row checks call
// this for every row.
Selection& selectionOf(const std::string& user, int kind) {
  thread_local std::map<std::pair<std::string, int>, Selection> cache;
  // The returned reference stays valid while other users are added, because map entries do not
  // move. A refresh overwrites the same entry in place, so a changed selection can take about five
  // seconds to show.
  Selection& s = cache[{user, kind}];
  auto now = std::chrono::steady_clock::now();
  if (!s.loaded || now - s.at > std::chrono::seconds(5)) {
    std::vector<std::string> r;
    s.any = queryRow("SELECT CONDICION, EMPLEADOS, CONCEPTOS FROM ZSYSEL WHERE USUARIO = :u AND TIPO_SEL = :k",
                     {user, std::to_string(kind)}, r);
    // A user without a row is cached too, with empty texts, so the absence is not queried again
    // for each row.
    s.condition = s.any ? trim(r[0]) : "";
    s.employees = s.any ? r[1] : "";
    s.concepts = s.any ? r[2] : "";
    s.loaded = true;
    s.at = now;
  }
  return s;
}
}  // namespace

bool selectionRestricts() { return selectionOf(trim(KRF.USUARIO.get()), 0).any; }

bool O_VERSELFSV(int, int kind) {
  std::string user = trim(KRF.USUARIO.get());
  SelfsvProbe p = KRF.SELFSV.get();
  if (kind == 9) {
    Selection& s = selectionOf(user, 9);
    // Without a stored selection the condition is empty, and the probe's fields are not looked at
    // for this kind.
    GLO.FILTRO_SELF = s.condition;
    return true;
  }
  // Kinds 0 and 1 check the lists an administrator gave the user: the employee in the first
  // field, the concept in the third; an empty field or list lets everything pass.
  Selection& s = selectionOf(user, 0);
  if (!s.any) return true;
  if (!trim(p.F1).empty() && !listHas(s.employees, p.F1)) return false;
  if (!trim(p.F3).empty() && !listHas(s.concepts, p.F3)) return false;
  return true;
}

std::string VERDTR(const std::string& caption) {
  DTR.INDICE = clip(trim(caption), 20);
  if (!fm(DTR).fetch()) {
    std::string keep = DTR.INDICE;
    fm(DTR).clear();
    return "";
  }
  // The row's code wins; the index stands in when the code is empty.
  return clip(trim(DTR.CODIGO.empty() ? DTR.INDICE : DTR.CODIGO), 20);
}

}  // namespace zade
