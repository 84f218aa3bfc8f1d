// The refund generation run: pays the balances of the plans approved for refund in a range of
// refund dates, records the payment in the treasury (movements and accounting lines), writes
// the bank payment file and sets each paid plan's balance to 0.
//
// The whole run (an earlier run's deletion, the zeroing of every plan, the movements, their
// lines and the accounts' consecutives) is one transaction, and the bank file is moved into
// place only after it commits: a run that fails, is cancelled or is killed leaves everything
// as it was and can be run again.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "suite/core/dates.h"
#include "suite/core/money.h"
#include "suite/data/database.h"
#include "treasury/run_log.h"

namespace zade {
class Window;
}

namespace zade::treasury {

// The window's working values ("loc:" fields of the refund window).
struct GenTesoDevLocals {
  std::string formapago;    // text 30: payment form (FPF)
  std::string imputacion;   // text 30: accounting imputation (IPF)
  std::string banco_cp;     // text 20: paying bank
  std::string sucursal_cp;  // text 20: its branch
  std::string cta_bco_cp;   // text 20: paying account
  std::string tp_cuenta;    // 1: type of the paying account
  std::string secuencia;    // 1: sequence letter of the file
  std::string empresa;      // fixed text 16: paying company's name
  std::string nit;          // fixed text 10: its tax number
  std::string descripcion;  // fixed text 10: purpose of the transfer
  std::string clase_tran;   // fixed text 3: transaction class
  int32_t debug = 0;        // not 0: diagnostic lines in the log
  std::string tpnativa;     // text 4: accounting mode, "C" one movement for the run
};

// One group of payments: a bank account and, in mode "C", a cost centre.
struct QchqEntry {
  std::string BANCO_G, SUCURSAL_G, CTA_BCO_G;
  MoneySum VALOR;  // the group's plans, summed in whole cents
  std::string UBICACION, CCOSTO, AREA, DPTO, GRUPO, SUBGRUPO, PRODUCTO, SECCION, SUCURSAL, PROYECTO, NIVEL;
  std::string TIPO, CLASE, ANO, MES, PERIODO;
  Date FECHAINI = 0;
};
using QchqKey = std::tuple<std::string, std::string, std::string, std::string>;  // bank, branch, account, cost centre
// In key order; entries of one key keep the order they were added in.
using QchqQueue = std::multimap<QchqKey, QchqEntry>;

// One payment, in the order of selection. Its detail record of the bank file is formed with
// the plan, from the employee read for it, so the employee is read once.
struct QachEntry {
  std::string EMPLEADO;
  double VALOR = 0;
  std::string record;
};

// The run's reference date: the digits of GLO:F_I.
struct ReferenceDate {
  std::string ano, mes, dia;
  std::string text() const { return ano + mes + dia; }
  static ReferenceDate of(Date d);
};

// A statement the database refused: the run stops (after its transaction is undone) with the
// platform's stop message made of these texts.
struct RefusedQuery {
  std::string error, driver, query;
  std::string sep1 = " ", sep2 = " ";
};

// A fault that undoes the whole run (a line that could not be written, a plan changed by
// someone else meanwhile...): the text goes to the log and to the user.
struct RunFailure {
  std::string text;
};

// Test points of a run: "plan" after each plan is read and queued for its zeroing (n plans so
// far), "commit" right before the transaction commits (the bank file written beside its
// target). Empty in production.
std::function<void(const std::string& point, long n)>& refundRunHook();

class RefundRun {
 public:
  RefundRun(GenTesoDevLocals& loc, Window& window);
  ~RefundRun();

  // "Generar" after its validation: the whole run through its end (log shown, queues emptied).
  void generate();

  // ---- State shared with the accounting and the bank file --------------------------------
  GenTesoDevLocals& loc;
  Window& window;
  ReferenceDate ref;
  QchqQueue QCHQ;
  std::vector<QachEntry> QACH;
  double runTotal = 0;   // run total of the accounting: the bank file header's total
  int movements = 0;     // movement headers written
  std::unique_ptr<RunLog> log;
  std::string selectionQuery;

  bool debugOn() const { return loc.debug != 0; }
  void progress(long done, long of);  // GLO:TREG and the window, repainted every 100 rows

 private:
  bool askEarlierRun(bool& found);
  void showSummary(const std::string& text, int progress);
  void runInTransaction(bool deleteEarlier, const std::string& target, bool emptyFirst, bool& fileWritten);
  void selectPlans();
  void writeBankFile(class BankFileWriter& out);
};

// Texts of the SQL the run passes through to the database.
std::string planSelectionQuery(Date from, Date to);
std::string earlierRunQuery(const std::string& company, Date from, Date to, const std::string& refDate);

}  // namespace zade::treasury
