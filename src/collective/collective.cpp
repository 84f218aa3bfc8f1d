// The collective programming's search and processing run (see collective.h).
#include "collective/collective.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/data/prepared.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"

namespace zade::collective {

namespace {

// "Emp:CCosto" as SQL names it: "Emp.CCosto".
std::string columnOf(const QclEntry& e) { return replaceAll(trim(e.CAMPO), ":", "."); }

bool plainName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// The employee columns the classification definitions name, upper-cased ("EMP.CCOSTO"), each
// a real column of EMP. A range's column goes into SQL text only when it is one of these, so
// no value a window or a shared variable carries can put anything else there.
std::set<std::string> definedColumns() {
  std::set<std::string> out;
  for (const auto& r : queryRows("SELECT CAMPO FROM ZSYCLA WHERE TABLA = :t", {"EMP"})) {
    std::string c = upper(replaceAll(trim(r[0]), ":", "."));
    size_t dot = c.find('.');
    if (dot == std::string::npos || c.substr(0, dot) != "EMP") continue;
    std::string name = c.substr(dot + 1);
    if (plainName(name) && EMP.def().field(name)) out.insert(c);
  }
  return out;
}

// Ends a pass-through statement however the loop that reads it is left.
class OpenStatement {
 public:
  explicit OpenStatement(FileManager& f) : f_(f) {}
  ~OpenStatement() {
    try {
      f_.closeSql();
    } catch (const std::exception& e) {
      logWarning(std::string("No se pudo cerrar la consulta de ") + f_.def().code + ": " + e.what());
    }
  }
  OpenStatement(const OpenStatement&) = delete;
  OpenStatement& operator=(const OpenStatement&) = delete;

 private:
  FileManager& f_;
};

}  // namespace

bool noClassification(const std::vector<QclEntry>& ranges) {
  for (const auto& e : ranges)
    if (e.CNS > 0) return trim(e.CAMPO).empty();
  return true;
}

void buildCondition(const std::vector<QclEntry>& ranges) {
  std::string orden;
  std::string filtrado = "EMP.ESTADO = " + FNSQLFMT(" ");
  std::set<std::string> allowed;
  bool allowedRead = false;
  for (const auto& e : ranges) {
    if (e.CNS <= 0) continue;
    std::string column = columnOf(e);
    if (column.empty()) continue;
    std::string col = upper(column);
    if (!allowedRead) {
      allowed = definedColumns();
      allowedRead = true;
    }
    if (!allowed.count(col)) {
      logWarning("Rango sobre una columna que ninguna clasificacion de EMP define, omitido: " + column);
      continue;
    }
    orden = orden.empty() ? col : orden + "," + col;
    filtrado = trim(filtrado) + " And " + col + "  >= " + FNSQLFMT(trim(e.DESDE)) + " AND " + col +
               " <= " + FNSQLFMT(trim(e.HASTA));
  }
  if (orden.empty()) orden = "EMP.EMPLEADO";
  if (upper(orden).find("EMP.EMPLEADO") == std::string::npos) orden += ",EMP.EMPLEADO";
  GLO.ORDEN = orden;
  GLO.FILTRADO = filtrado;
}

long searchCandidates(const Progress& progress) {
  std::vector<QaheEntry> found;
  ZGLO.QAHE = found;
  std::vector<std::string> r;
  long total = queryRow("SELECT COUNT(*) FROM EMP", {}, r) ? std::atol(r[0].c_str()) : 0;
  const std::string klass = ZGLO.CLASEAHE.get();
  const Date depositDate = GLO.F_I.get();
  const double instalment = ZGLO.VALORAHE.get();

  found.reserve(static_cast<size_t>(std::max(total, 0L)));
  // Of each employee the search shows the code and the name, and the selection probe needs the
  // code; of each plan the rules need four columns. Reading only those, rather than every
  // column of both tables, is what keeps the search within twice one plain join. The rest of
  // both buffers is left blank.
  FileManager& employees = fm(EMP);
  employees.clear();
  fm(AHE).clear();
  PreparedSelect plans(AHE.def(), &AHE,
                       "SELECT AHE.N_AHORRO, AHE.F_DEPOSITO, AHE.VR_CUOTA, AHE.ACUMULADO FROM AHE  WHERE "
                       "AHE.EMPLEADO = :v0 AND AHE.CLASE_AHE = :v1",
                       2, {"N_AHORRO", "F_DEPOSITO", "VR_CUOTA", "ACUMULADO"});
  // The employee rows fill the buffer by position: code, surname and name are its first
  // three fields.
  employees.sqlText("SELECT EMP.EMPLEADO, EMP.APELLIDO, EMP.NOMBRE FROM EMP  WHERE" + std::string(" ") +
                    GLO.FILTRADO.get() + " ORDER BY " + GLO.ORDEN.get());
  OpenStatement closeEmployees(employees);
  long read = 0;
  while (employees.next()) {
    ++read;
    std::string name = trim(EMP.APELLIDO) + " " + trim(EMP.NOMBRE);
    GLO.NMBEMP = name;
    if (progress) progress(read, total);
    SelfsvProbe probe;
    probe.F1 = EMP.EMPLEADO;
    KRF.SELFSV = probe;
    if (!O_VERSELFSV(0, 0)) continue;

    QaheEntry base;
    base.EMPLEADO = EMP.EMPLEADO;
    base.NOMBRE = utf8Clip(name, 35);
    base.VALOR = instalment;
    base.MARCA = 0;
    bool anyPlan = false;
    // The employee's plans of the class: one query per employee, prepared once for the search
    // with the employee and the class bound.
    plans.run({EMP.EMPLEADO, klass});
    while (plans.next()) {
      anyPlan = true;
      // An earlier plan of the same date that never received a saving may be replaced; any
      // other plan of the class means the employee already saves in it.
      if (AHE.F_DEPOSITO == depositDate && AHE.ACUMULADO <= 0) {
        QaheEntry e = base;
        e.N_AHORRO = AHE.N_AHORRO;
        e.VALORO = AHE.VR_CUOTA;
        found.push_back(std::move(e));
      }
    }
    if (!anyPlan) found.push_back(std::move(base));
  }
  long n = static_cast<long>(found.size());
  ZGLO.QAHE = std::move(found);
  return n;
}

long entriesToCreate(bool markedOnly) {
  long n = 0;
  for (const auto& e : ZGLO.QAHE.get())
    if (!e.PROCESADO && (!markedOnly || e.MARCA == 1)) ++n;
  return n;
}

long entriesToDelete() {
  long n = 0;
  for (const auto& e : ZGLO.QAHE.get())
    if (!isBlank(e.N_AHORRO)) ++n;
  return n;
}

RunOutcome processEntries(bool deleteMode, bool markedOnly, const Progress& progress) {
  RunOutcome out;
  std::vector<QaheEntry> queue = ZGLO.QAHE.get();
  std::vector<bool> removed(queue.size(), false);
  const long total = static_cast<long>(queue.size());
  const std::string klass = clip(trim(ZGLO.CLASEAHE.get()), 4);
  const Date depositDate = GLO.F_I.get();
  const std::string kind = clip(ZGLO.TIPO_CUOTA.get(), 1);

  Transaction tr;
  // Read once: the class cannot change under the run's transaction.
  bool classFound = false;
  if (!deleteMode) {
    fm(CHE).clear();
    CHE.CLASE_AHE = klass;
    classFound = fm(CHE).fetch();
  }
  FileManager& plans = fm(AHE);
  // Thousands of plans in one sitting: the statements are prepared once for the run, and
  // the plan numbers are taken under the counter's lock until the run commits.
  PreparedInsert newPlan(AHE.def(), &AHE);
  // Of the employee the plan needs to know only that it exists and its reference.
  PreparedFetch readEmployee(EMP.def(), &EMP, "", {"EMPLEADO", "REFERENCIA"});
  GLO.MODULO = "TNHE";
  ConsecutiveRun numbers(GLO.MODULO.get());
  const std::string yearDigits = zeroFill(yearOf(today()), 4);
  for (long i = 0; i < total; ++i) {
    if (progress) progress(i + 1, total);
    QaheEntry& e = queue[static_cast<size_t>(i)];
    if (markedOnly && e.MARCA != 1) continue;
    if (deleteMode) {
      if (isBlank(e.N_AHORRO)) continue;
      plans.clear();
      AHE.N_AHORRO = e.N_AHORRO;
      if (!plans.fetch("AHELLAVE_N")) {
        out.notFound.push_back(trim(e.N_AHORRO));
        continue;
      }
      plans.remove();
      removed[static_cast<size_t>(i)] = true;
      ++out.deleted;
    } else if (!e.PROCESADO) {
      plans.clear();
      AHE.EMPLEADO = e.EMPLEADO;
      AHE.F_DEPOSITO = depositDate;
      AHE.CLASE_AHE = klass;
      AHE.TIPO_CUOTA = kind;
      bool employeeFound = false;
      if (classFound) {
        EMP.EMPLEADO = e.EMPLEADO;
        employeeFound = readEmployee.fetch();
      }
      if (classFound && employeeFound) {
        AHE.CPTO = CHE.CONCEPTO;
        AHE.N_AHORRO = yearDigits + zeroFill(numbers.next(), 8);
        AHE.VR_CUOTA = e.VALOR;
        AHE.ESTADO = "A";
        // Balance, last saving, associated concept and interest stay empty; the reference is
        // the employee's.
        if (isBlank(AHE.REFERENCIA)) AHE.REFERENCIA = EMP.REFERENCIA;
        newPlan.insert();
        ++out.created;
        e.N_AHORRO = AHE.N_AHORRO;
        e.VALORO = e.VALOR;
        e.PROCESADO = true;
      }
    }
    if (markedOnly) e.MARCA = 0;
  }
  numbers.finish();
  tr.commit();
  metrics::collectivePlansCreated(out.created);

  if (out.deleted > 0) {
    // A removed entry leaves the queue, which is ordered by employee again; filtering and a
    // stable sort give the same queue in either order, so both happen once, at the end.
    std::vector<QaheEntry> kept;
    kept.reserve(queue.size());
    for (size_t i = 0; i < queue.size(); ++i)
      if (!removed[i]) kept.push_back(std::move(queue[i]));
    std::stable_sort(kept.begin(), kept.end(),
                     [](const QaheEntry& a, const QaheEntry& b) { return rtrim(a.EMPLEADO) < rtrim(b.EMPLEADO); });
    queue = std::move(kept);
  }
  ZGLO.QAHE = queue;
  return out;
}

}  // namespace zade::collective
