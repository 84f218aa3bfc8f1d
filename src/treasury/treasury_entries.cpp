/*
 * Posts a refund run to the treasury as bank movements (MBC) with accounting lines (MBCD), and
 * finds, counts and deletes those of an earlier run. The groups in QCHQ come in through
 * postAccounting; an Accounting object creates a header, then hangs the debit and credit lines on
 * it through the key kept in movKey. Records pass through shared buffers such as MBC and BCT, so a
 * value needed after another fetch is copied out first. A gap in the set-up is logged and posting
 * goes on, while a database error is thrown so that the caller can undo the run.
 */
#include "treasury/treasury_entries.h"

#include <soci/soci.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "records.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/session.h"
#include "treasury/refund_run.h"

namespace zade::treasury {

namespace {

// Stored in REFERENCIA2 of the movement header, beside the reference date in REFERENCIA1.
// Movements already stored keep the old text if this one is changed.
constexpr const char* kMarker = "CREADO ZADE:GENTESOD";
constexpr const char* kLineText = "Contabilizacion de DEVOLUCIONES DE AHORROS ";
// A movement key is tried this many times (each with a fresh clock reading) before the run
// gives up and reports it.
constexpr int kKeyTries = 50;

std::string d6(Date d) { return formatNumber(d, "@d6."); }

// The branch taken here is the group's accounting dimension SUCURSAL, not SUCURSAL_G, which
// belongs to the bank account. A group carries no third party, so that dimension starts empty.
void loadDimensions(Dimensions& d, const QchqEntry& g) {
  d.Ubicacion = g.UBICACION;
  d.Tercero = "";
  d.Ccosto = g.CCOSTO;
  d.AreaDepto = g.AREA;
  d.Depto = g.DPTO;
  d.Grupo = g.GRUPO;
  d.SubGrupo = g.SUBGRUPO;
  d.Producto = g.PRODUCTO;
  d.Seccion = g.SECCION;
  d.Sucursal = g.SUCURSAL;
  d.Proyecto = g.PROYECTO;
  d.Nivel = g.NIVEL;
}

// The dimensions both a movement and its lines carry.
template <class Record>
void putDimensions(Record& r, const Dimensions& d) {
  // SUCURSAL is left out on purpose of safety for the header: there that field holds the bank
  // branch, set before this call, and a dimension written over it would change the account the
  // movement names.
  r.UBICACION = d.Ubicacion;
  r.AREA = d.AreaDepto;
  r.DPTO = d.Depto;
  r.SECCION = d.Seccion;
  r.CCOSTO = d.Ccosto;
  r.PRODUCTO = d.Producto;
  r.GRUPO = d.Grupo;
  r.SUBGRUPO = d.SubGrupo;
  r.PROYECTO = d.Proyecto;
}

// Reads the group's bank account into the BCT buffer.
bool fetchGroupAccount(const QchqEntry& g) {
  // The lookup goes by these three fields, so they are set before the fetch. The next call reuses
  // the buffer: take what is needed from BCT before then.
  BCT.BANCO = g.BANCO_G;
  BCT.SUCURSAL = g.SUCURSAL_G;
  BCT.CTA_BCO = g.CTA_BCO_G;
  return fm(BCT).fetch("BCTLLAVE");
}

// Tells a duplicate key from any other cause of a refused insert without reading driver error
// codes.
bool keyTaken(const std::string& key) {
  std::vector<std::string> r;
  return queryRow("SELECT CNSMBC FROM MBC WHERE CNSMBC = :k", {key}, r);
}

// The movements and lines of one run.
class Accounting {
 public:
  // Case and surrounding blanks do not count, so " c " also selects mode "C"; any other value, an
  // empty one included, gives one movement per group.
  explicit Accounting(RefundRun& r) : run(r), modeC(upper(trim(r.loc.tpnativa)) == "C") {}

  void post() {
    // Besides skipping an empty run, this makes begin() and std::prev(end()) below valid. runTotal
    // keeps the value it had.
    if (run.QCHQ.empty()) return;
    if (modeC) {
      MoneySum sum;
      // The sum takes the same rounded values the debits are written with, so the single credit
      // equals their total: groups of 100 and 250 give debits of 100 and 250 under a header and a
      // credit of 350.
      for (const auto& [k, g] : run.QCHQ) sum.add(g.VALOR.rounded());
      double total = sum.value();
      run.runTotal = total;
      Dimensions none;
      const QchqEntry& first = run.QCHQ.begin()->second;
      // The result needs no test: a header that was not created leaves movKey empty, and the line
      // writers then log their amounts as skipped.
      createHeader(first, none, total);
      for (const auto& [k, g] : run.QCHQ) writeDebit(g, dimensionsOf(g), g.VALOR.rounded());
      const QchqEntry& last = std::prev(run.QCHQ.end())->second;
      writeCredit(last, none, total);
    } else {
      // One movement per group. The bank file's control total is summed as in mode "C", from
      // the rounded group values: a bank refuses a file whose total disagrees with its details.
      MoneySum total;
      for (const auto& [k, g] : run.QCHQ) {
        Dimensions d = dimensionsOf(g);
        double value = g.VALOR.rounded();
        // Added before the header is tried, so the total follows the payments and still counts a
        // group whose movement could not be created.
        total.add(value);
        createHeader(g, d, value);
        writeDebit(g, d, value);
        writeCredit(g, d, value);
      }
      run.runTotal = total.value();
    }
  }

 private:
  RefundRun& run;
  bool modeC;
  // A flag of its own, because an imputation with no dimensions leaves indices empty and would
  // otherwise be queried again for each group.
  bool indicesRead = false;
  // Dimension names in upper case, joined with no separator: rows AREA and CCOSTO give
  // "AREACCOSTO".
  std::string indices, indexQuery;
  std::string movKey;     // the movement being written; empty when its header was not created
  std::string headerRef;  // the header's account reference
  std::string ipfCode;    // the imputation code read for the header
  // The last key found taken, kept from one header to the next; empty until a collision happens.
  std::string lastKey;

  void log(const std::string& l) { run.log->add(l); }

  // The group's dimensions, less those the imputation does not keep.
  Dimensions dimensionsOf(const QchqEntry& g) {
    Dimensions d;
    loadDimensions(d, g);
    filter(d);
    return d;
  }

  void filter(Dimensions& d) {
    std::string company = GLO.CIAUSR.get();
    if (!indicesRead) {
      // The imputation's dimensions do not change during the run: read them once.
      indexQuery = dimensionQuery(company, trim(run.loc.imputacion));
      FileManager& f = fm(IPFR);
      try {
        f.sqlText(indexQuery);
        while (f.next())
          if (!isBlank(IPFR.INDICE)) indices += upper(trim(IPFR.INDICE));
      } catch (const DbError& e) {
        throw RefusedQuery{e.what(), e.driver, indexQuery, " ipfr ", "  "};
      }
      indicesRead = true;
    }
    if (run.debugOn()) {
      log(" FILTRADO DEL IPFR " + indexQuery);
      log(" loc:indices " + indices);
    }
    filterDimensions(d, indices);
  }

  // Company, site, date and clock reading joined by "#": company 01, site 1 on 5 March 2024 at
  // reading 4200000 gives "01#1###2024#03#05#4200000". Only the clock part changes within a day,
  // so a new key needs a new reading.
  std::string newKey() {
    Date t = today();
    std::string key = trim(GLO.CIAUSR.get()) + "#" + trim(GLO.IDSEDE.get()) + "#" + "##" + zeroFill(yearOf(t), 4) +
                      "#" + zeroFill(monthOf(t), 2) + "#" + zeroFill(dayOf(t), 2) + "#" + std::to_string(clockNow());
    return clip(key, 40);
  }

  // Checks the set-up before it writes anything: a missing imputation, payment form or account is
  // logged and returns false, with no consecutive used up. Once those checks pass, it either
  // returns true with movKey set or throws.
  bool createHeader(const QchqEntry& g, const Dimensions& d, double value) {
    // Cleared before the first check, so that a failure here cannot leave the previous group's key
    // in place and attract this group's lines.
    movKey.clear();
    std::string company = GLO.CIAUSR.get();
    std::string forma = trim(run.loc.formapago), imput = trim(run.loc.imputacion);
    if (imput.empty()) {
      log(" Imputacion No definida en Variables de Usuario");
      return false;
    }
    if (forma.empty()) {
      log(" Formade Pago No definida en Variables de Usuario");
      return false;
    }
    FPF.FORMAPAGO = clip(forma, 16);
    if (!fm(FPF).fetch("FPFLLAVE")) {
      log(" Para la compañia " + company + " La Forma de Pago " + forma + " No definida en la Tabla FPF , Revise");
      return false;
    }
    IPF.COMPANIA = clip(company, 20);
    IPF.IMPUTACION = clip(imput, 30);
    if (!fm(IPF).fetch("IPFLLAVE")) {
      log(" Para la compañia " + company + " La imputacion " + imput + " No definida en la Tabla IPF , Revise");
      return false;
    }
    // Kept for the debit lines, which use the imputation code as their account.
    ipfCode = IPF.IMPUTACION;

    fm(MBC).clear();
    MBC.COMPANIA = company;
    MBC.ANO = g.ANO;
    MBC.MES = g.MES;
    MBC.DIA = g.PERIODO;
    MBC.FECHA = g.FECHAINI;
    MBC.BANCO = g.BANCO_G;
    MBC.SUCURSAL = g.SUCURSAL_G;
    MBC.CTA_BCO = g.CTA_BCO_G;
    if (run.debugOn())
      log(" Para la compañia " + company + " Banco " + MBC.BANCO + " Sucursal " + MBC.SUCURSAL + " Cuenta " +
          MBC.CTA_BCO + " ano  " + MBC.ANO + " MES " + MBC.MES + " DIA " + MBC.DIA + " FECHA " +
          formatNumber(MBC.FECHA, "@D6."));

    if (!fetchGroupAccount(g)) {
      log(" Para la compañia " + company + " Banco " + g.BANCO_G + " Sucursal " + g.SUCURSAL_G + " Cuenta " +
          g.CTA_BCO_G + " No definida en la Tabla BCT o FPF , Revise");
      return false;
    }
    // The consecutive is raised first, which locks the account's row until the run commits:
    // two runs at once on one account never get the same document number.
    std::vector<std::string> keyVals = {g.BANCO_G, g.SUCURSAL_G, g.CTA_BCO_G};
    execute("UPDATE BCT SET CONSECUTIVO = CONSECUTIVO + 1 WHERE BANCO = :b AND SUCURSAL = :s AND CTA_BCO = :c",
            keyVals);
    std::vector<std::string> r;
    queryRow("SELECT CONSECUTIVO FROM BCT WHERE BANCO = :b AND SUCURSAL = :s AND CTA_BCO = :c", keyVals, r);
    // The document takes the number held before the raise: a consecutive of 41 becomes 42, is read
    // back as 42 and gives "00000041".
    long next = r.empty() ? 1 : std::atol(r[0].c_str());
    MBC.N_DOCUMENTO = zeroFill(next - 1, 8);

    MBC.CPTBCO = FPF.CPTBCO;
    MBC.REF_CUENTA = BCT.REFERENCIA;
    // Copied because writeCredit fetches into BCT again, while all the lines must carry the
    // header's reference.
    headerRef = BCT.REFERENCIA;
    MBC.NATURALEZA = "CR";
    MBC.VALOR = value;
    MBC.COD_VBC = "";  // the bank-variables record is never read by the run
    MBC.TIPO_MOV = "";
    putDimensions(MBC, d);
    MBC.N_CHEQUE = " ";
    MBC.BENEFICIARIO = " ";
    MBC.BANCO_CP = g.BANCO_G;
    MBC.SUCURSAL_CP = g.SUCURSAL_G;
    MBC.CTA_BCO_CP = g.CTA_BCO_G;
    MBC.DETALLE = "";
    MBC.CONCILIADO = "";
    MBC.IND_DESC = modeC ? "1" : "0";
    MBC.DESCRIPCION = modeC ? "Devolucion de aportes " + d6(MBC.FECHA) : "";
    MBC.USUARIO = clip(GLO.USUARIO.get(), 30);
    MBC.GRUPO_USU = clip(GLO.GRUPO.get(), 4);
    MBC.CONTABILIZA = "1";
    MBC.VALOR_MOV = MBC.VALOR;
    MBC.FORMAPAGO = FPF.FORMAPAGO;
    MBC.IMPRESO = "0";
    MBC.ANULADO = "N";
    MBC.REFERENCIA1 = run.ref.text();
    MBC.REFERENCIA2 = kMarker;
    if (run.debugOn())
      log(" Graba mbc para  MBC:CPTBCO " + MBC.CPTBCO + " FPF:formaPAGO " + FPF.FORMAPAGO + " MBC:VALOR " +
          numberText(MBC.VALOR) + " MBC:CPTBCO " + MBC.CPTBCO);

    for (int attempt = 0; attempt < kKeyTries; ++attempt) {
      // After a collision the same reading would only collide again, so the loop below waits up to
      // 100 times 5 ms for a different key before this attempt goes ahead.
      std::string key = newKey();
      // A key just found taken is not tried again: wait for the clock to move on.
      for (int w = 0; key == lastKey && w < 100; ++w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        key = newKey();
      }
      MBC.CNSMBC = key;
      // The savepoint keeps a refused insert from undoing the run.
      try {
        Savepoint taken;
        fm(MBC).insert();
        taken.release();
        movKey = key;
        ++run.movements;
        if (run.debugOn()) log("ADD FCT MBC:CNSMBC " + movKey);
        return true;
      } catch (const DbError& e) {
        // The savepoint object is already destroyed when this handler runs, so the query comes
        // after the failed insert is dealt with. A key that is not taken means another fault,
        // which a retry would not cure.
        if (!keyTaken(key)) {
          log("ERROR AL CREAR MOVIMIENTO BANCARIO (MBC) " + trim(e.driver));
          throw RunFailure{"No se pudo crear el movimiento bancario (MBC): " + trim(e.driver)};
        }
        lastKey = key;
      }
    }
    std::string why = "No se pudo crear el movimiento bancario (MBC): la llave del movimiento siguio ocupada tras " +
                      std::to_string(kKeyTries) + " intentos";
    log("ERROR AL CREAR MOVIMIENTO BANCARIO (MBC) " + why);
    throw RunFailure{why};
  }

  void writeDebit(const QchqEntry& g, const Dimensions& d, double value) {
    if (!writeLine(ipfCode, "DB", "1", d, value, "debito")) return;
    if (run.debugOn())
      log(" crea mbcd para db LOC:IMPUTACION " + ipfCode + " ipf:imputacion " + ipfCode + " MBCD:VALOR " +
          numberText(value) + " QCHQ:VALORT " + numberText(g.VALOR.value()) + " MBCD:CCOSTO " + d.Ccosto);
  }

  // Fetches the account again, since in mode "C" the credit is given the last group while the
  // header was made from the first.
  void writeCredit(const QchqEntry& g, const Dimensions& d, double value) {
    std::string company = GLO.CIAUSR.get();
    if (movKey.empty()) {
      skipped("credito", value);
      return;
    }
    if (!fetchGroupAccount(g)) {
      log(" Para la compañia " + company +
          " La cuenta Contable No existe , esta mal definida en la Tabla BCT  , Revise");
      return;
    }
    std::string account;
    // A blank accounting code is logged, but the line is still written with an empty account, so
    // the credit amount is not lost from the movement.
    if (isBlank(BCT.COD_CONTABLE)) {
      log(" Para la compañia " + company + " La cuenta Contable BCT:COD_CONTABLE " +
          " No existe , esta mal definida en la Tabla BCT , Revise " + " QCHQ:BANCO_G " + g.BANCO_G +
          " QCHQ:SUCURSAL_G " + g.SUCURSAL_G + " QCHQ:CTA_BCO_G " + g.CTA_BCO_G);
    } else {
      account = BCT.COD_CONTABLE;
      if (run.debugOn()) log(" Grabando para BCT:COD_CONTABLE " + account);
    }
    if (!writeLine(account, "CR", "", d, value, "credito")) return;
    if (run.debugOn())
      log(" crea mbcd para cr LOC:IMPUTACION " + account + " BCT:COD_CONTABLE " + account + " MBCD:VALOR " +
          numberText(value) + " QCHQ:VALORT " + numberText(g.VALOR.value()) + " MBCD:CCOSTO " + d.Ccosto);
  }

  void skipped(const std::string& kind, double value) {
    log(" Linea contable (" + kind + ") por " + numberText(value) +
        " no creada: el movimiento bancario (MBC) no se creo, revise los mensajes anteriores");
  }

  // Numbers the line after the last one stored under movKey, then inserts it. Returns false only
  // when there is no header; a refused query or insert throws.
  bool writeLine(const std::string& account, const char* nature, const char* debitFlag, const Dimensions& d,
                 double value, const std::string& kind) {
    // A line goes only under the header created for it, never under another movement.
    if (movKey.empty()) {
      skipped(kind, value);
      return false;
    }
    std::string q = movementLinesQuery(movKey);
    FileManager& f = fm(MBCD);
    std::string last;
    try {
      f.sqlText(q);
      while (f.next()) last = MBCD.ITEM;
    } catch (const DbError& e) {
      throw RefusedQuery{e.what(), e.driver, q};
    }
    // With no lines yet, last is empty and reads as 0, giving "0001"; after "0002" comes "0003".
    // The zero fill keeps text order equal to number order up to 9999.
    long item = std::atol(trim(last).c_str()) + 1;
    f.clear();
    MBCD.CNSMBC = movKey;
    MBCD.ITEM = zeroFill(item, 4);
    MBCD.CUENTA = account;
    MBCD.VALOR = value;
    MBCD.NATURALEZA = nature;
    MBCD.N_DOCUMENTO = "";
    putDimensions(MBCD, d);
    MBCD.CONTABILIZA = "1";
    MBCD.IND_DEBITO = debitFlag;
    MBCD.VR_BASE = 0;
    MBCD.VR_IMPUESTO = 0;
    MBCD.COD_IMPUESTO = "";
    MBCD.REF_CUENTA = headerRef;
    MBCD.DETALLE = kLineText;
    MBCD.ANULADO = "N";
    // Set apart from putDimensions because only the lines receive the level.
    MBCD.NIVEL = d.Nivel;
    try {
      f.insert();
    } catch (const DbError& e) {
      // A movement missing one of its lines would not balance: the whole run is undone.
      log("ERROR AL CREAR MIVIMIENTO BANCARIO (MBCD) " + trim(e.driver));
      throw RunFailure{"No se pudo crear la linea contable (MBCD): " + trim(e.driver)};
    }
    if (run.debugOn()) {
      log("FILTRADO MBCD " + q);
      log(" Item# para MBCD:ITEM " + trim(last));
    }
    return true;
  }
};

}  // namespace

// Clears the dimensions whose names are not found in indices: "AREACCOSTO" keeps the area and cost
// centre and empties the rest. Empty indices keep nothing.
void filterDimensions(Dimensions& d, const std::string& indices) {
  if (indices.empty()) {
    d.clear();
    return;
  }
  auto keep = [&](std::string& v, const char* name) {
    if (!isBlank(v) && indices.find(name) == std::string::npos) v.clear();
  };
  keep(d.Ubicacion, "UBICACION");
  keep(d.Tercero, "TERCERO");
  keep(d.Ccosto, "CCOSTO");
  keep(d.AreaDepto, "AREA");
  keep(d.Depto, "DEPTO");
  keep(d.Grupo, "GRUPO");
  keep(d.SubGrupo, "SUBGRUPO");
  keep(d.Producto, "PRODUCTO");
  keep(d.Seccion, "SECCION");
  keep(d.Sucursal, "SUCURSAL");
  keep(d.Proyecto, "PROYECTO");
  keep(d.Nivel, "NIVEL");
}

std::string dimensionQuery(const std::string& company, const std::string& imputation) {
  return "SELECT * FROM IPFR  WHERE  IPFR.COMPANIA = " + FNSQLFMT(company) + " AND " +
         " IPFR.IMPUTACION = " + FNSQLFMT(imputation) + " ORDER BY IPFR.INDICE";
}

// The order by ITEM matters: writeLine takes the last row read as the highest number.
std::string movementLinesQuery(const std::string& key) {
  return "SELECT * FROM MBCD  WHERE MBCD.CNSMBC = " + FNSQLFMT(key) + " ORDER BY MBCD.CNSMBC,MBCD.ITEM";
}

// Reads one row at most, then closes the query on both paths, as further rows may be left unread.
bool earlierRunExists(const std::string& q) {
  FileManager& f = fm(MBC);
  try {
    f.sqlText(q);
    bool any = f.next();
    f.closeSql();
    return any;
  } catch (const DbError& e) {
    f.closeSql();
    throw RefusedQuery{e.what(), e.driver, q};
  }
}

// The query is wrapped as a subquery, so it must be a single SELECT with no closing semicolon.
long countRunMovements(const std::string& q) {
  std::vector<std::string> r;
  try {
    return queryRow("SELECT COUNT(*) FROM (" + q + ") m", {}, r) ? std::atol(r[0].c_str()) : 0;
  } catch (const DbError& e) {
    throw RefusedQuery{e.what(), e.driver, q};
  }
}

// Returns the number of movements removed, not of lines. The accounts' consecutives are not
// touched, so a new run does not take the old document numbers again.
long deleteEarlierRun(const std::string& q) {
  FileManager& m = fm(MBC);
  FileManager& l = fm(MBCD);
  std::vector<std::string> keys;
  try {
    m.sqlText(q);
    while (m.next()) keys.push_back(MBC.CNSMBC);
  } catch (const DbError& e) {
    throw RefusedQuery{e.what(), e.driver, q};
  }
  // The keys were all collected first, so no delete runs while the selection is still being read;
  // the items of each movement are gathered the same way.
  for (const auto& key : keys) {
    execute("DELETE FROM MBC WHERE CNSMBC = :k", {key});
    std::string lq = " SELECT * FROM MBCD  WHERE  MBCD.CNSMBC  = " + FNSQLFMT(key);
    std::vector<std::string> items;
    try {
      l.sqlText(lq);
      while (l.next()) items.push_back(MBCD.ITEM);
    } catch (const DbError& e) {
      throw RefusedQuery{e.what(), e.driver, lq};
    }
    for (const auto& item : items) execute("DELETE FROM MBCD WHERE CNSMBC = :k AND ITEM = :i", {key, item});
  }
  return static_cast<long>(keys.size());
}

// A new object per call, so the imputation's dimensions are read afresh for each run and no
// movement key carries over.
void postAccounting(RefundRun& run) { Accounting(run).post(); }

}  // namespace zade::treasury
