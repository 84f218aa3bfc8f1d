#include "treasury/refund_run.h"

#include <soci/soci.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "module/module_vars.h"
#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/log.h"
#include "suite/core/metrics.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/dialect.h"
#include "suite/data/file_manager.h"
#include "suite/data/prepared.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/session.h"
#include "suite/services/audit.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/window.h"
#include "treasury/bank_file.h"
#include "treasury/treasury_entries.h"

namespace zade::treasury {

namespace {

std::string d6(Date d) { return formatNumber(d, "@d6."); }
std::string ymd(Date d) { return formatNumber(d, "@D12"); }

// The employee of each plan. The plans come in employee order, so the employees are read in
// runs of the employee key from the plan's employee on (as many at a time as the last runs
// proved useful), instead of one statement per plan; an employee not in the run read is
// looked up by its key, so the answer never depends on the engine's ordering.
class EmployeeReader {
 public:
  static constexpr const char* kColumns[] = {"APELLIDO", "NOMBRE",   "CEDULA",    "TIPO_NOM", "CLASE_NOM", "AREA",
                                             "DPTO",     "CCOSTO",   "UBICACION", "GRUPO",    "SUBGRUPO",  "PRODUCTO",
                                             "SECCION",  "SUCURSAL", "PROYECTO",  "NIVEL",    "BANCO",     "SUC_BANCO",
                                             "CTA_BANCO", "TIPO_CTA"};
  static constexpr size_t kN = sizeof kColumns / sizeof kColumns[0];
  static constexpr int kMaxRun = 2048;

  EmployeeReader() : one_(sql()), run_(sql()) {
    std::string cols;
    for (size_t i = 0; i < kN; ++i) cols += "," + std::string(kColumns[i]);
    one_.exchange(soci::into(code_, codeInd_));
    for (size_t i = 0; i < kN; ++i) one_.exchange(soci::into(vals_[i], inds_[i]));
    one_.exchange(soci::use(key_));
    one_.alloc();
    one_.prepare("SELECT EMPLEADO" + cols + " FROM EMP WHERE EMPLEADO = :e");
    one_.define_and_bind();
    run_.exchange(soci::into(code_, codeInd_));
    for (size_t i = 0; i < kN; ++i) run_.exchange(soci::into(vals_[i], inds_[i]));
    run_.exchange(soci::use(key_));
    run_.exchange(soci::use(limit_));
    run_.alloc();
    run_.prepare("SELECT EMPLEADO" + cols + " FROM EMP WHERE EMPLEADO >= :e ORDER BY EMPLEADO LIMIT :n");
    run_.define_and_bind();
  }

  // Fills the EMP buffer; a missing employee leaves it blank. The employee of the plan before
  // (an employee's plans come together) is in the buffer already.
  bool read(const std::string& employee) {
    if (haveLast_ && employee == last_) return lastFound_;
    haveLast_ = false;
    try {
      if (!inRun(employee)) readRun(employee);
      auto it = std::lower_bound(rows_.begin(), rows_.end(), employee,
                                 [](const EMPRecord& r, const std::string& k) { return r.EMPLEADO < k; });
      if (it != rows_.end() && it->EMPLEADO == employee) {
        if (it - rows_.begin() >= lastUsed_) ++used_;
        lastUsed_ = it - rows_.begin() + 1;
        EMP = *it;
        return remember(employee, true);
      }
      fm(EMP).clear();
      key_ = employee;
      if (!one_.execute(true)) return remember(employee, false);
      fill(EMP);
      return remember(employee, true);
    } catch (const std::exception& e) {
      throw DbError(std::string("Error leyendo EMP: ") + e.what(), e.what());
    }
  }

 private:
  bool remember(const std::string& employee, bool found) {
    last_ = employee;
    lastFound_ = found;
    haveLast_ = true;
    return found;
  }

  bool inRun(const std::string& k) const {
    if (rows_.empty()) return false;
    return !(k < rows_.front().EMPLEADO) && (atEnd_ || !(rows_.back().EMPLEADO < k));
  }

  void readRun(const std::string& from) {
    // A run mostly used grows, one mostly skipped shrinks (plans of few employees among many).
    if (!rows_.empty()) {
      if (used_ * 2 >= static_cast<int>(rows_.size())) limit_ = std::min(limit_ * 2, kMaxRun);
      else limit_ = std::max(limit_ / 2, 1);
    }
    rows_.clear();
    used_ = 0;
    lastUsed_ = 0;
    key_ = from;
    run_.execute(false);
    while (run_.fetch()) fill(rows_.emplace_back());
    atEnd_ = static_cast<int>(rows_.size()) < limit_;
  }

  // A record as the statement's row gives it: the columns read, the others blank.
  void fill(EMPRecord& e) {
    e.EMPLEADO = codeInd_ == soci::i_ok ? rtrim(code_) : "";
    std::string* dst[kN] = {&e.APELLIDO, &e.NOMBRE,   &e.CEDULA,    &e.TIPO_NOM,  &e.CLASE_NOM, &e.AREA,     &e.DPTO,
                            &e.CCOSTO,   &e.UBICACION, &e.GRUPO,    &e.SUBGRUPO,  &e.PRODUCTO,  &e.SECCION,  &e.SUCURSAL,
                            &e.PROYECTO, &e.NIVEL,     &e.BANCO,    &e.SUC_BANCO, &e.CTA_BANCO, &e.TIPO_CTA};
    for (size_t i = 0; i < kN; ++i) *dst[i] = inds_[i] == soci::i_ok ? rtrim(vals_[i]) : "";
  }

  soci::statement one_, run_;
  std::vector<EMPRecord> rows_;
  bool atEnd_ = false;
  int limit_ = 32, used_ = 0;
  long lastUsed_ = 0;
  std::string key_, code_;
  std::string last_;
  bool haveLast_ = false, lastFound_ = false;
  soci::indicator codeInd_ = soci::i_ok;
  std::string vals_[kN];
  soci::indicator inds_[kN] = {};
};

// The selected plans, one by one into the AHE buffer: the query's columns, named in `columns`
// in its order, each through a typed target (cheaper than the generic pass-through row). Where
// the driver would hold a whole result in memory (PostgreSQL), the query is a server cursor
// read a batch at a time by one FETCH prepared once.
class PlanStream {
 public:
  static constexpr int kBatch = 2000;

  PlanStream(const std::string& query, const std::vector<std::string>& columns) : st_(sql()) {
    const SqlDialect& d = database().dialect();
    const TableDef& t = AHE.def();
    for (const auto& c : columns) fields_.push_back(t.field(c));
    size_t n = fields_.size();
    texts_.resize(n);
    reals_.resize(n);
    ints_.resize(n);
    inds_.resize(n, soci::i_ok);
    for (size_t i = 0; i < n; ++i) {
      switch (fields_[i]->kind) {
        // A date comes as the engine writes it (yyyymmdd or yyyy-mm-dd), read as text.
        case FieldKind::Text:
        case FieldKind::Date: st_.exchange(soci::into(texts_[i], inds_[i])); break;
        case FieldKind::Real: st_.exchange(soci::into(reals_[i], inds_[i])); break;
        default: st_.exchange(soci::into(ints_[i], inds_[i])); break;
      }
    }
    try {
      std::string text = query;
      if (d.readsThroughCursor()) {
        cursor_ = "zade_plans" + std::to_string(++serial_);
        sql() << d.declareCursor(cursor_, query);
        text = d.fetchFromCursor(cursor_, kBatch);
      }
      st_.alloc();
      st_.prepare(text);
      st_.define_and_bind();
      st_.execute(false);
    } catch (const std::exception& e) {
      throw DbError(std::string("Error en la sentencia SQL: ") + e.what(), e.what(), query);
    }
  }

  ~PlanStream() { close(); }

  bool next() {
    bool got;
    try {
      got = st_.fetch();
      // A full batch may have more behind it; a short one was the last.
      if (!got && !cursor_.empty() && inBatch_ == kBatch) {
        st_.execute(false);
        inBatch_ = 0;
        got = st_.fetch();
      }
    } catch (const std::exception& e) {
      throw DbError(std::string("Error leyendo filas: ") + e.what(), e.what());
    }
    if (!got) {
      close();
      return false;
    }
    ++inBatch_;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const FieldDef& f = *fields_[i];
      void* at = f.at(&AHE);
      bool null = inds_[i] != soci::i_ok;
      switch (f.kind) {
        case FieldKind::Text: *static_cast<std::string*>(at) = null ? std::string() : rtrim(texts_[i]); break;
        case FieldKind::Real: *static_cast<double*>(at) = null ? 0 : reals_[i]; break;
        case FieldKind::Date: *static_cast<int32_t*>(at) = null ? 0 : dateText(texts_[i]); break;
        default: *static_cast<int32_t*>(at) = null ? 0 : ints_[i]; break;
      }
    }
    return true;
  }

 private:
  // As the pass-through rows read a date: yyyy-mm-dd, or yyyymmdd (a smaller number is a day
  // number already).
  static Date dateText(const std::string& v) {
    if (v.size() >= 10 && v[4] == '-')
      return dateOf(std::atoi(v.substr(0, 4).c_str()), std::atoi(v.substr(5, 2).c_str()), std::atoi(v.substr(8, 2).c_str()));
    long long n = std::atoll(v.c_str());
    return n > 10000000 ? fromYmd(static_cast<int32_t>(n)) : static_cast<Date>(n);
  }

  // The cursor is closed as soon as its last row is read: one left open would be copied out
  // at the commit. Inside a transaction the engine refused, it is gone already.
  void close() {
    if (cursor_.empty()) return;
    std::string c = std::move(cursor_);
    cursor_.clear();
    try {
      sql() << database().dialect().closeCursor(c);
    } catch (const std::exception& e) {
      logDebug("No se pudo cerrar el cursor " + c + ": " + e.what());
    }
  }

  static inline std::atomic<long> serial_{0};
  std::vector<const FieldDef*> fields_;
  soci::statement st_;
  std::string cursor_;
  int inBatch_ = 0;
  std::vector<std::string> texts_;
  std::vector<double> reals_;
  std::vector<int> ints_;
  std::vector<soci::indicator> inds_;
};

// Sets the paid plans' balances to 0, a batch of plans at a time, each only while it still
// holds the balance the run read: a plan changed by someone else meanwhile is never zeroed
// over an amount the run did not pay. Each plan's log line waits with it, so the log reads as
// if every plan were zeroed as it was read: it ends at the plan found changed.
class PlanZeroer {
 public:
  static constexpr size_t kBatch = 1000;

  explicit PlanZeroer(RunLog& log)
      : log_(log), update_(AHE.def(), &AHE, "ACUMULADO = 0", {"N_AHORRO", "ACUMULADO"}, kBatch) {}

  // Queues the plan in the AHE buffer, as it was read, with its log line; a full batch is zeroed.
  void add(std::string logLine) {
    pending_.push_back(Pending{AHE.N_AHORRO, AHE.EMPLEADO, std::move(logLine)});
    if (update_.add()) zero();
  }

  // Zeroes the queued plans and writes their log lines.
  void zero() {
    std::vector<size_t> missed;
    try {
      missed = update_.run();
    } catch (const DbError&) {
      writePending();
      throw;
    }
    size_t upto = missed.empty() ? pending_.size() : missed.front() + 1;
    for (size_t i = 0; i < upto; ++i) log_.add(pending_[i].logLine);
    if (!missed.empty()) {
      Pending p = std::move(pending_[missed.front()]);
      pending_.clear();
      throw RunFailure{"El ahorro " + trim(p.number) + " del empleado " + trim(p.employee) +
                       " fue cambiado por otro usuario durante la generacion; genere de nuevo"};
    }
    pending_.clear();
  }

  // The queued plans' log lines, when the run stops before they were zeroed.
  void writePending() {
    for (const auto& p : pending_) log_.add(p.logLine);
    pending_.clear();
  }

 private:
  struct Pending {
    std::string number, employee, logLine;
  };
  RunLog& log_;
  PreparedBatchUpdate update_;
  std::vector<Pending> pending_;
};

// The plan's columns the run uses, in the order its statement reads them.
const std::vector<std::string> kPlanColumns = {"EMPLEADO", "N_AHORRO", "F_DEPOSITO", "ACUMULADO"};
constexpr const char* kPlanColumnList = "AHE.EMPLEADO,AHE.N_AHORRO,AHE.F_DEPOSITO,AHE.ACUMULADO";

// "dd.mm.yyyy" and the balance zero-filled to 15 digits, as the log line shows them.
std::string logDate(Date d) {
  int y, m, day;
  if (!splitDate(d, y, m, day)) return formatNumber(d, "@D6.");
  char b[16];
  std::snprintf(b, sizeof b, "%02d.%02d.%04d", day, m, y);
  return b;
}
std::string logAmount(double v) {
  double r = roundHalfAway(v);
  if (r < 0 || r >= 1e15) return formatNumber(v, "@n015");
  return zeroFill(static_cast<long long>(r), 15);
}

// What the user reads when a value does not fit the bank file: the value, its field and the
// field's width.
std::string overflowText(const BankFieldOverflow& o, bool header) {
  std::string what = o.field == "valor"            ? "el valor "
                     : o.field == "identificacion" ? "la identificacion "
                     : o.field == "cuenta"         ? "la cuenta "
                     : o.field == "total"          ? "el total "
                                                   : "el numero de registros ";
  return what + o.value + " no cabe en los " + std::to_string(o.width) + " digitos " +
         (header ? "del encabezado " : "") + "del archivo del banco";
}

// Closes the pass-through statements a stopped run may have left open. Called outside the
// run's transaction, where closing a cursor that is gone already harms nothing.
void closeCursors() {
  for (FileManager* f : {&fm(AHE), &fm(MBC), &fm(MBCD), &fm(IPFR)}) f->closeSql();
}

}  // namespace

std::function<void(const std::string&, long)>& refundRunHook() {
  static std::function<void(const std::string&, long)> hook;
  return hook;
}

ReferenceDate ReferenceDate::of(Date d) {
  int y = 0, m = 0, day = 0;
  splitDate(d, y, m, day);
  return ReferenceDate{zeroFill(y, 4), zeroFill(m, 2), zeroFill(day, 2)};
}

namespace {
// The selection with these columns: the whole row for the module's text, the columns the run
// uses for the statement that reads it (a sort of four columns instead of every one).
std::string planSelection(const std::string& columns, Date from, Date to) {
  return "SELECT " + columns + " FROM AHE  WHERE  AHE.ESTADO = " + FNSQLFMT("D") + " AND " + " AHE.F_DEPOSITO  >= " +
         FNSQLFMT(ymd(from)) + " AND " + " AHE.F_DEPOSITO <= " + FNSQLFMT(ymd(to)) + " AND " + " AHE.ACUMULADO > 0 " +
         " ORDER BY AHE.EMPLEADO,AHE.F_DEPOSITO";
}
}  // namespace

std::string planSelectionQuery(Date from, Date to) { return planSelection("*", from, to); }



std::string earlierRunQuery(const std::string& company, Date from, Date to, const std::string& refDate) {
  return " SELECT * FROM MBC  WHERE  MBC.COMPANIA  = " + FNSQLFMT(company) + " AND " + " MBC.FECHA  >= " +
         FNSQLFMT(ymd(from)) + " AND " + " MBC.FECHA <= " + FNSQLFMT(ymd(to)) + " AND " + " MBC.REFERENCIA1  = " +
         FNSQLFMT(refDate) + " AND " + " MBC.REFERENCIA2   LIKE " + FNSQLFMT("%CREADO ZADE:GENTESOD%");
}

RefundRun::RefundRun(GenTesoDevLocals& l, Window& w) : loc(l), window(w) {
  log = std::make_unique<RunLog>(currentSession().outputPath("Devoluciones_Tesoreria.txt"));
}

RefundRun::~RefundRun() = default;

void RefundRun::progress(long done, long of) {
  GLO.TREG = of > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / of) : 0;
  // A session that is closing ends the run here, and its transaction is undone.
  if (currentSession().closing()) throw ProcedureAbort{"cierre"};
  // Every hundred rows the window repaints, and at the last one.
  if (done % 100 != 0 && done != of) return;
  if (Control* c = window.find("?Progress")) c->progress = GLO.TREG.get();
  window.display();
  currentSession().desktop.touch();
}

void RefundRun::generate() {
  metrics::Stopwatch took;
  std::string target = currentSession().outputPath(ZGLO.ARHTMP.get());
  bool emptyFirst = GLO.BORRA.get() == "S";
  ref = ReferenceDate::of(GLO.F_I.get());
  QCHQ.clear();
  QACH.clear();
  runTotal = 0;
  movements = 0;
  showSummary("", 0);

  log->reset();
  log->add("Para la generacion de Devoluciones de Ahorros - El proceso Zade:GenTsoDev " + d6(today()));
  log->add("        El Usuario " + GLO.USUARIO.get() + " De la Empresa " + trim(GLO.EMPRESA.get()));
  long long noted = log->size();

  std::optional<RefusedQuery> refused;
  std::optional<RunFailure> failed;
  bool written = false, declined = false;
  try {
    bool found = false;
    declined = !askEarlierRun(found);
    if (!declined) runInTransaction(found, target, emptyFirst, written);
  } catch (const RefusedQuery& q) {
    refused = q;
  } catch (const RunFailure& f) {
    failed = f;
  } catch (const DbError& e) {
    failed = RunFailure{std::string(e.what())};
  } catch (const std::exception& e) {
    failed = RunFailure{std::string(e.what())};
  }
  if (refused || failed) closeCursors();
  if (failed) {
    log->add(" PROCESO NO COMPLETADO: " + failed->text +
             " - No se grabo ningun movimiento, ningun ahorro cambio y el archivo del banco quedo como estaba");
    message("La generacion de Devoluciones de Ahorros no se completo y no se grabo ningun cambio.|" + failed->text,
            "Atencion", Icon::Hand);
  }
  if (refused) log->add(" PROCESO NO COMPLETADO: la base de datos rechazo la consulta " + refused->query);
  bool paid = written && !QACH.empty();
  if (written) metrics::refundRun(static_cast<long long>(QACH.size()), runTotal, took.seconds());

  // What the run did, in the window and at the end of the log: a clerk who pays hundreds of
  // plans in one click reads how many, for how much, and where the bank file is.
  std::string summary;
  if (paid) {
    size_t n = QACH.size();
    summary = "Se pagaron " + std::to_string(n) + (n == 1 ? " ahorro" : " ahorros") + " por un total de " +
              trim(formatNumber(runTotal, "@n25")) + " en " + std::to_string(movements) +
              (movements == 1 ? " movimiento bancario" : " movimientos bancarios") +
              ". Archivo del banco: " + std::filesystem::path(target).filename().string();
    log->add(" Resumen: " + summary);
  } else if (failed || refused) {
    summary = "La generacion no se completo; no se grabo ningun cambio";
  } else if (declined) {
    summary = "No se genero: no se borraron las devoluciones anteriores";
  } else if (written) {
    summary = "No hay ahorros por devolver del " + d6(GLO.F_I.get()) + " al " + d6(GLO.F_F.get());
  }

  // End of the run: the log is shown when the run wrote something to it.
  if (log->size() == noted) {
    log->reset();
  } else if (log->exists()) {
    log->close();
    openLogViewer(log->path());
    log->reopen();
  }
  if (paid) {
    std::string base = std::filesystem::path(target).filename().string();
    currentSession().desktop.offer(Offer{"download", "", base, target, ""});
  }
  QCHQ.clear();
  QACH.clear();
  GLO.TREG = 0;
  // The bar of a run that paid stays full beside its summary.
  showSummary(summary, paid ? 100 : 0);

  if (refused) {
    currentSession().desktop.offer(Offer{"clipboard", "", "", "", refused->query});
    stopMessage(refused->error + refused->sep1 + refused->driver + refused->sep2 + refused->query);
  }
}

void RefundRun::showSummary(const std::string& text, int progress) {
  if (Control* c = window.find("?Resumen")) c->text = text;
  if (Control* c = window.find("?Progress")) c->progress = progress;
  window.display();
}

bool RefundRun::askEarlierRun(bool& found) {
  found = earlierRunExists(earlierRunQuery(GLO.CIAUSR.get(), GLO.F_I.get(), GLO.F_F.get(), ref.text()));
  if (!found) return true;
  Button b = message("Borrar las Devoluciones de Ahorros  del " + d6(GLO.F_I.get()) + " al  " + d6(GLO.F_F.get()) +
                         " - Continua?",
                     "Devoluciones ya Existen", Icon::Question, {Button::Ok, Button::No}, Button::Ok);
  if (b == Button::Ok) return true;
  message("No Borro las Devoluciones de Ahorros", "Proceso no Continuado", Icon::Hand);
  log->add(" No Borro las Devoluciones de Ahorros Proceso no Continuado");
  return false;
}

void RefundRun::runInTransaction(bool deleteEarlier, const std::string& target, bool emptyFirst, bool& written) {
  for (const auto& done : completePendingBankFiles())
    log->add(" Se dejo en su lugar el archivo del banco de una generacion anterior: " +
             std::filesystem::path(done).filename().string());
  BankFileWriter out(target, emptyFirst);
  {
    Transaction tr;
    // The search runs again inside the transaction: the movements deleted are those that
    // exist now.
    const std::string range = toIso(GLO.F_I.get()) + " a " + toIso(GLO.F_F.get());
    if (deleteEarlier) {
      long undone = deleteEarlierRun(earlierRunQuery(GLO.CIAUSR.get(), GLO.F_I.get(), GLO.F_F.get(), ref.text()));
      writeAudit({audit::kRefundUndo, "", range, "ok",
                  {{"compania", GLO.CIAUSR.get()}, {"movimientos_borrados", std::to_string(undone)}}});
    }
    selectPlans();
    if (!QCHQ.empty()) {
      postAccounting(*this);
      // The summary tells the movements the run left in the treasury, as a later run finds them.
      movements = static_cast<int>(
          countRunMovements(earlierRunQuery(GLO.CIAUSR.get(), GLO.F_I.get(), GLO.F_F.get(), ref.text())));
      writeBankFile(out);
    } else {
      log->add(" Para la seleccion " + selectionQuery + " No existen Registros para procesar");
    }
    if (auto& hook = refundRunHook()) hook("commit", static_cast<long>(QACH.size()));
    out.seal();
    // The sealed file is recorded with the payments: if the process dies between the
    // commit and the rename, the next run finds it and puts it in place.
    notePendingBankFile(out);
    // Who paid what: committed with the payments or not at all.
    writeAudit({audit::kRefundRun, "", range, "ok",
                {{"compania", GLO.CIAUSR.get()},
                 {"ahorros", std::to_string(QACH.size())},
                 {"total", numberText(runTotal)},
                 {"movimientos", std::to_string(movements)},
                 {"archivo", std::filesystem::path(target).filename().string()},
                 {"sha256", out.sha256()}}});
    tr.commit();
  }
  if (auto& hook = refundRunHook()) hook("committed", static_cast<long>(QACH.size()));
  out.commit();
  clearPendingBankFile(out);
  written = true;
}

void RefundRun::selectPlans() {
  log->add("Empleados Generados en Devoluciones de Ahorros");
  std::string heading;
  for (const char* piece : {" EMPLEADO ", " NOMBRES ", " Nro Ahorro ", " Fecha      ", " Devolucion "})
    heading = rtrim(heading) + piece + ",";
  log->add(heading);

  selectionQuery = planSelectionQuery(GLO.F_I.get(), GLO.F_F.get());
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM AHE", {}, r);
  long all = r.empty() ? 0 : std::atol(r[0].c_str());

  bool modeC = upper(trim(loc.tpnativa)) == "C";
  EmployeeReader employees;
  PlanZeroer zeroer(*log);
  // An engine that sorts in memory up to its cache (SQLite) gets a larger one while a run of
  // many plans selects, and the connection gets its own back afterwards.
  struct SortMemory {
    std::string restore;
    SortMemory() { restore = database().dialect().raiseSortMemory(sql(), 65536); }
    ~SortMemory() {
      if (restore.empty()) return;
      try {
        sql() << restore;
      } catch (const std::exception& e) {
        logWarning(std::string("No se pudo devolver la memoria de ordenamiento de SQLite: ") + e.what());
      }
    }
  } sortMemory;
  // The statement reads the plan's columns the run uses; the rest of the buffer stays blank.
  fm(AHE).clear();
  std::optional<PlanStream> plans;
  try {
    plans.emplace(planSelection(kPlanColumnList, GLO.F_I.get(), GLO.F_F.get()), kPlanColumns);
  } catch (const DbError& e) {
    throw RefusedQuery{e.what(), e.driver, selectionQuery, " AHE ", "  "};
  }
  // Branches of the employees' banks, read once each.
  std::map<std::pair<std::string, std::string>, std::string> transfers;
  long done = 0;
  try {
    for (;;) {
      bool got;
      try {
        got = plans->next();
      } catch (const DbError& e) {
        throw RefusedQuery{e.what(), e.driver, selectionQuery, " AHE ", "  "};
      }
      if (!got) break;
      progress(done, all);
      bool found = employees.read(AHE.EMPLEADO);
      ZGLO.APENMB = utf8Clip(trim(EMP.APELLIDO) + " " + trim(EMP.NOMBRE), 35);

      // The group's bank code holds 4 characters, as the bank tables do.
      std::string bank = clip(loc.banco_cp, 4);
      QchqKey probe{bank, loc.sucursal_cp, loc.cta_bco_cp, modeC ? EMP.CCOSTO : std::string()};
      auto it = QCHQ.find(probe);
      if (it != QCHQ.end()) {
        it->second.VALOR.add(AHE.ACUMULADO);
      } else {
        QchqEntry g;
        g.BANCO_G = bank;
        g.SUCURSAL_G = loc.sucursal_cp;
        g.CTA_BCO_G = loc.cta_bco_cp;
        g.VALOR.add(AHE.ACUMULADO);
        g.UBICACION = EMP.UBICACION;
        g.CCOSTO = EMP.CCOSTO;
        g.AREA = EMP.AREA;
        g.DPTO = EMP.DPTO;
        g.GRUPO = EMP.GRUPO;
        g.SUBGRUPO = EMP.SUBGRUPO;
        g.PRODUCTO = EMP.PRODUCTO;
        g.SECCION = EMP.SECCION;
        g.SUCURSAL = EMP.SUCURSAL;
        g.PROYECTO = EMP.PROYECTO;
        g.NIVEL = EMP.NIVEL;
        g.TIPO = EMP.TIPO_NOM;
        g.CLASE = EMP.CLASE_NOM;
        g.ANO = ref.ano;
        g.MES = ref.mes;
        g.PERIODO = ref.dia;
        g.FECHAINI = GLO.F_I.get();
        // A new group goes in key order by its own cost centre (in the other mode the lookup
        // above uses a blank one, so such a group is found again only when it has none).
        QCHQ.emplace(QchqKey{g.BANCO_G, g.SUCURSAL_G, g.CTA_BCO_G, g.CCOSTO}, std::move(g));
      }

      std::string logLine = trim(AHE.EMPLEADO) + "," + trim(ZGLO.APENMB.get()) + "," + trim(AHE.N_AHORRO) + "," +
                            logDate(AHE.F_DEPOSITO) + "," + logAmount(AHE.ACUMULADO) + ",";

      QachEntry pay;
      pay.EMPLEADO = trim(AHE.EMPLEADO);
      pay.VALOR = AHE.ACUMULADO;
      BankDetail d;
      d.valor = AHE.ACUMULADO;
      d.descripcion = loc.descripcion;  // the record keeps the first 9 and 12 characters
      d.empresa = loc.empresa;
      d.nombre = trim(EMP.APELLIDO) + " " + trim(EMP.NOMBRE);
      if (found) {
        d.cedula = EMP.CEDULA;
        d.cuenta = EMP.CTA_BANCO;
        d.tipoCta = EMP.TIPO_CTA;
        auto key = std::make_pair(EMP.BANCO, EMP.SUC_BANCO);
        auto t = transfers.find(key);
        if (t == transfers.end()) {
          std::string code;
          BCU.BANCO = clip(EMP.BANCO, 4);
          BCU.SUCURSAL = clip(EMP.SUC_BANCO, 20);
          if (fm(BCU).fetch("BCULLAVE")) code = BCU.COD_TRANSF;
          t = transfers.emplace(key, code).first;
        }
        d.codTransf = t->second;
      }
      try {
        pay.record = detailRecord(d);
      } catch (const BankFieldOverflow& o) {
        // The bank would refuse the file, or misread it: nothing of the run is kept. The plans
        // before it are zeroed first, as they were read before it.
        zeroer.zero();
        log->add(logLine);
        throw RunFailure{"El ahorro " + trim(AHE.N_AHORRO) + " del empleado " + trim(AHE.EMPLEADO) + ": " +
                         overflowText(o, false)};
      }
      QACH.push_back(std::move(pay));

      zeroer.add(std::move(logLine));
      AHE.ACUMULADO = 0;
      ++done;
      if (auto& hook = refundRunHook()) hook("plan", done);
    }
    zeroer.zero();
  } catch (const RunFailure&) {
    throw;
  } catch (...) {
    // Stopped by the database or the session: the log still shows the plans read so far.
    zeroer.writePending();
    throw;
  }
  progress(done, all);
}

void RefundRun::writeBankFile(BankFileWriter& out) {
  BankHeader h;
  h.nit = loc.nit;
  h.empresa = loc.empresa;
  h.clase_tran = loc.clase_tran;
  h.descripcion = loc.descripcion;
  h.secuencia = loc.secuencia;
  h.cta_bco_cp = loc.cta_bco_cp;
  h.tp_cuenta = loc.tp_cuenta;
  h.fecha = GLO.F_I.get();
  h.count = static_cast<long>(QACH.size());
  h.total = runTotal;
  try {
    out.write(headerRecord(h));
  } catch (const BankFieldOverflow& o) {
    throw RunFailure{"La generacion de " + std::to_string(QACH.size()) + " ahorros: " + overflowText(o, true)};
  }

  long done = 0, of = static_cast<long>(QACH.size());
  for (const QachEntry& p : QACH) {
    progress(done, of);
    if (debugOn()) log->add(" EMPLEADO " + trim(p.EMPLEADO) + " QACH:VALOR " + numberText(p.VALOR));
    out.write(p.record);
    ++done;
  }
  progress(done, of);
}

}  // namespace zade::treasury
