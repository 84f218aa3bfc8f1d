// A small treasury for the refund run's tests: one paying bank account with its accounting
// code, a payment form, an imputation, and helpers to add employees and plans and to drive the
// refund window.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {

class TreasuryTest : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    // Session folders are named by a counter: start from an empty one, whatever an earlier
    // run of the tests left there.
    std::filesystem::remove_all(session->outputDir());
    std::filesystem::create_directories(session->outputDir());
    GLO.IDSEDE = "S1";
    GLO.GRUPO = "G1";
    // 41 is the number the next run takes: its movement is document 00000041 and the account is
    // left at 42.
    addBankAccount("07", "001", "123456789012345", "11100501", 41);
    FPF.FORMAPAGO = "TR";
    FPF.DESCRIPCION = "Transferencia";
    FPF.CPTBCO = "CPTO-TRF";
    fm(FPF).insert();
    IPF.COMPANIA = "01";
    IPF.IMPUTACION = "25050501";
    IPF.DESCRIPCION = "Devoluciones de ahorros";
    fm(IPF).insert();
    // Bank 51, branch 01 matches the defaults in Emp, so an employee added without a bank gets
    // this transfer code, of which the detail record shows the first nine characters, 005600078.
    BCU.BANCO = "51";
    BCU.SUCURSAL = "01";
    BCU.COD_TRANSF = "005600078123";
    fm(BCU).insert();
    saveSetting("ZADE:FormaPago", "Alfanumerica", "Forma de de Pago para DEVOLUCIONES DE AHORROS - ", "TR");
    saveSetting("ZADE:Imputacion", "Alfanumerica", "Imputacion para DEVOLUCIONES DE AHORROS", "25050501");
  }

  void addBankAccount(const std::string& bank, const std::string& branch, const std::string& account,
                      const std::string& accounting, int consecutive) {
    BCO.BANCO = bank;
    BCO.NOMBRE = "BANCO " + bank;
    // The bank is inserted only when it is not there yet, so one bank can be given several
    // accounts.
    if (!fm(BCO).fetch()) fm(BCO).insert();
    // Clearing first keeps the values of an earlier record out of the fields not set below.
    fm(BCT).clear();
    BCT.BANCO = bank;
    BCT.SUCURSAL = branch;
    BCT.CTA_BCO = account;
    BCT.REFERENCIA = "REF-" + bank;
    BCT.COD_CONTABLE = accounting;
    BCT.CONSECUTIVO = consecutive;
    BCT.DESCRIPCION = "Cuenta de pagos";
    fm(BCT).insert();
  }

  struct Emp {
    std::string code, apellido, nombre, ccosto;
    std::string cedula = "", cuenta = "", tipo = "C", banco = "51", sucursal = "01";
    std::string area = "", dpto = "", ubicacion = "";
  };
  void addEmployee(const Emp& e) {
    fm(EMP).clear();
    EMP.EMPLEADO = e.code;
    EMP.APELLIDO = e.apellido;
    EMP.NOMBRE = e.nombre;
    EMP.CCOSTO = e.ccosto;
    EMP.CEDULA = e.cedula;
    EMP.CTA_BANCO = e.cuenta;
    EMP.TIPO_CTA = e.tipo;
    EMP.BANCO = e.banco;
    EMP.SUC_BANCO = e.sucursal;
    EMP.AREA = e.area;
    EMP.DPTO = e.dpto;
    EMP.UBICACION = e.ubicacion;
    // The group is derived from the code, E1 giving GR-E1, so each employee code has its own.
    EMP.GRUPO = "GR-" + e.code;
    EMP.NIVEL = "N1";
    EMP.TIPO_NOM = "01";
    EMP.CLASE_NOM = "01";
    EMP.COMPANIA = "01";
    fm(EMP).insert();
  }
  // The default state D is the one the run selects; it also needs a balance above zero and a date
  // within the range, both ends included. The employee need not exist, and tests use that for a
  // payment without a name.
  void addPlan(const std::string& number, const std::string& employee, Date date, double balance,
               const std::string& state = "D") {
    fm(AHE).clear();
    AHE.N_AHORRO = number;
    AHE.EMPLEADO = employee;
    AHE.CPTO = "A01";
    AHE.CLASE_AHE = "C1";
    AHE.F_DEPOSITO = date;
    AHE.TIPO_CUOTA = "P";
    AHE.ACUMULADO = balance;
    AHE.ESTADO = state;
    fm(AHE).insert();
  }
  double balance(const std::string& number) {
    std::vector<std::string> r;
    queryRow("SELECT ACUMULADO FROM AHE WHERE N_AHORRO = :n", {number}, r);
    // -1 means there is no such plan, which keeps it apart from a paid plan, whose balance is 0.
    return r.empty() ? -1 : std::atof(r[0].c_str());
  }
  long long count(const std::string& table) {
    std::vector<std::string> r;
    // A table name cannot be a bound parameter, so it is joined into the statement; callers pass a
    // fixed name.
    queryRow("SELECT COUNT(*) FROM " + table, {}, r);
    return std::atoll(r[0].c_str());
  }
  // Expects the bank to have exactly one account, as the query filters by bank alone.
  int consecutive(const std::string& bank = "07") {
    std::vector<std::string> r;
    queryRow("SELECT CONSECUTIVO FROM BCT WHERE BANCO = :b", {bank}, r);
    return std::atoi(r[0].c_str());
  }
  // The lines of the movements, in key and item order: item, account, value, nature, cost centre.
  std::vector<std::vector<std::string>> lines() {
    // Tests pick columns by position, for example index 2 for VALOR, so a new column belongs at
    // the end of the list.
    return queryRows("SELECT ITEM, CUENTA, VALOR, NATURALEZA, CCOSTO, AREA, DPTO, UBICACION, GRUPO, NIVEL, "
                     "IND_DEBITO, REF_CUENTA, DETALLE, CNSMBC FROM MBCD ORDER BY CNSMBC, ITEM",
                     {});
  }

  std::string bankFilePath() { return session->outputPath("Ach.txt"); }
  std::string logPath() { return session->outputPath("Devoluciones_Tesoreria.txt"); }
  static std::string slurp(const std::string& path) {
    // Binary mode keeps each \r\n as written, which the byte comparisons need. A file that cannot
    // be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string bankFile() { return slurp(bankFilePath()); }
  std::string runLog() { return slurp(logPath()); }
  static std::vector<std::string> records(const std::string& file) {
    std::vector<std::string> out;
    for (size_t p = 0; p < file.size();) {
      size_t e = file.find("\r\n", p);
      if (e == std::string::npos) {
        // A last piece without a line end still counts as a record, while a closing \r\n adds no
        // empty one: "A\r\nB\r\n" gives A and B, because p reaches 6, the file's size.
        out.push_back(file.substr(p));
        break;
      }
      out.push_back(file.substr(p, e - p));
      p = e + 2;
    }
    return out;
  }

  // Opens the refund window and fills its parameters (the bank typed, so the branch and the
  // account are typed too).
  void openWindow(ScriptedDisplay& d, const std::string& from, const std::string& to,
                  const std::string& account = "123456789012345", const std::string& mode = "") {
    d.start("ZADE:GENTESODEV");
    d.type("?GLO:F_I", from);
    d.type("?GLO:F_F", to);
    d.type("?loc:banco_cp", "07");
    d.type("?loc:sucursal_cp", "001");
    d.type("?loc:cta_bco_cp", account);
    if (!mode.empty()) d.type("?loc:tpnativa", mode);
  }
  // "Generar", and "Sí" to the question that shows what the range will pay, when it asks.
  static void generar(ScriptedDisplay& d) {
    d.press("?Button4");
    if (d.hasDialog() && d.dialogCaption() == "Devoluciones a Tesoreria") d.answer(Button::Yes);
  }
  void generate(const std::string& from, const std::string& to, const std::string& mode = "") {
    openWindow(ui(), from, to, "123456789012345", mode);
    generar(ui());
  }
};

}  // namespace zade::test
