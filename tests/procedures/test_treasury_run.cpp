// The refund generation window and its run: settings, validation, bank lookup, the bank file
// byte for byte, the run log and an earlier run over the same range.
#include <sodium.h>

#include "module/module_vars.h"
#include "procedures/treasury_fixture.h"
#include "suite/core/pictures.h"
#include "suite/services/audit.h"
#include "suite/ui/list_model.h"
#include "treasury/refund_run.h"

namespace zade::test {
namespace {

class TreasuryRunTest : public TreasuryTest {};

TEST_F(TreasuryRunTest, OpensWithItsSettingsAndDefaults) {
  saveSetting("Zade:GentesoNit", "Alfanumerica", "Nit", "8001234567890");
  ui().start("ZADE:GENTESODEV");
  Window& w = ui().top();
  EXPECT_EQ(w.caption, "Devoluciones a Tesoreria");
  EXPECT_EQ(w["?loc:formapago"].value, "TR");
  EXPECT_EQ(w["?loc:imputacion:2"].value, "25050501");
  EXPECT_EQ(w["?loc:tpnativa"].value, "C");
  EXPECT_EQ(w["?loc:debug"].value, "0");
  EXPECT_EQ(w["?glo:arhTmp"].value, "a:\\Ach.txt");
  EXPECT_EQ(w["?loc:empresa"].value, "Empresa de Prueb");  // fixed text of 16
  EXPECT_EQ(w["?loc:nit"].value, "8001234567");             // fixed text of 10
  EXPECT_EQ(w["?loc:tp_cuenta"].value, "D");
  EXPECT_EQ(w["?loc:clase_tran"].value, "225");
  EXPECT_EQ(w["?loc:descripcion"].value, "NOMINA");
  EXPECT_EQ(w["?loc:secuencia"].value, "A");
  EXPECT_EQ(w["?loc:banco_cp"].value, "");
  EXPECT_EQ(GLO.F_I.get(), today());
  EXPECT_EQ(GLO.F_F.get(), today());
  EXPECT_EQ(GLO.BORRA.get(), "S");
  EXPECT_EQ(w["?Tab1"].text, "Parametros");
  EXPECT_EQ(w["?Tab2"].text, "Variables");
}

TEST_F(TreasuryRunTest, GenerarRefusesIncompleteFields) {
  ui().start("ZADE:GENTESODEV");
  generar(ui());
  EXPECT_EQ(ui().dialogCaption(), " Atencion ");
  ui().expectMessage("Diligencie Campos de la Pantalla");
  // A range that ends before it starts is refused and ends where it starts.
  openWindow(ui(), "10.03.2024", "05.03.2024");
  generar(ui());
  ui().expectMessage("Diligencie Campos de la Pantalla");
  EXPECT_EQ(GLO.F_F.get(), dateOf(2024, 3, 10));
  EXPECT_EQ(count("MBC"), 0);
  EXPECT_FALSE(std::filesystem::exists(bankFilePath()));
}

TEST_F(TreasuryRunTest, BankLookupFillsBranchAndAccount) {
  addBankAccount("09", "777", "555000111", "11100509", 1);
  ui().start("ZADE:GENTESODEV");
  ui().type("?loc:banco_cp", "09");  // known bank: no list, and no account chosen yet
  EXPECT_FALSE(ui().isOpen("ERLC2:BRWBCO"));
  EXPECT_EQ(ui().value("?loc:sucursal_cp"), "");
  ui().press("?CallLookup");
  ASSERT_TRUE(ui().isOpen("ERLC2:BRWBCO"));
  Window& list = ui().top();
  auto& m = *list["?List"].list;
  ASSERT_EQ(m.selected, 1);  // positioned on bank 09
  EXPECT_EQ(m.rows[m.selected - m.first][1], "BANCO 09");
  ui().press("?Select");
  EXPECT_EQ(ui().value("?loc:banco_cp"), "09");
  EXPECT_EQ(ui().value("?loc:sucursal_cp"), "777");
  EXPECT_EQ(ui().value("?loc:cta_bco_cp"), "555000111");
  // An unknown bank opens the list; leaving it changes nothing and the cursor goes back.
  ui().type("?loc:banco_cp", "99");
  ASSERT_TRUE(ui().isOpen("ERLC2:BRWBCO"));
  ui().choose("?List", 0);
  ui().press("?Close");
  EXPECT_EQ(ui().value("?loc:banco_cp"), "99");
  EXPECT_EQ(ui().value("?loc:cta_bco_cp"), "555000111");
  EXPECT_EQ(ui().top().focus, "?loc:banco_cp");
}

// The group's bank code and the name of the log line keep the widths of their fields: a bank
// typed with more characters is the bank found by its first four, and a long name is cut at 35.
TEST_F(TreasuryRunTest, BankCodeAndNameKeepTheirWidths) {
  addBankAccount("0712", "001", "777", "11100512", 9);
  addEmployee({"E1", "ZAPATA DE LA ESPRIELLA", "MARIA FERNANDA JOSEFINA", "CC1"});
  addPlan("P1", "E1", dateOf(2024, 3, 5), 1000);
  ui().start("ZADE:GENTESODEV");
  ui().type("?GLO:F_I", "05.03.2024");
  ui().type("?GLO:F_F", "05.03.2024");
  ui().type("?loc:banco_cp", "07123");
  EXPECT_FALSE(ui().isOpen("ERLC2:BRWBCO"));
  ui().type("?loc:sucursal_cp", "001");
  ui().type("?loc:cta_bco_cp", "777");
  generar(ui());
  auto mbc = queryRows("SELECT BANCO, N_DOCUMENTO FROM MBC", {});
  ASSERT_EQ(mbc.size(), 1u);
  EXPECT_EQ(mbc[0], (std::vector<std::string>{"0712", "00000009"}));
  EXPECT_EQ(ZGLO.APENMB.get(), "ZAPATA DE LA ESPRIELLA MARIA FERNAN");
  EXPECT_NE(runLog().find("\r\nE1,ZAPATA DE LA ESPRIELLA MARIA FERNAN,P1,05.03.2024,"), std::string::npos) << runLog();
}

// Three plans in the range (one of an employee that does not exist) and three that are not.
class BankFileRun : public TreasuryRunTest {
 protected:
  void SetUp() override {
    TreasuryRunTest::SetUp();
    addEmployee({"E1", "PEREZ", "JUAN", "CC1", "80.123.456", "1234567", "A"});
    addEmployee({"E2", "CASTAÑEDA RODRIGUEZ", "MARIA", "CC1", "52123456", "000987654", "C", "52", "02"});
    addPlan("202400000001", "E1", dateOf(2024, 3, 5), 1500.6);
    addPlan("202400000002", "E2", dateOf(2024, 3, 10), 1000.6);
    addPlan("202400000003", "E3", dateOf(2024, 3, 31), 2000.5);
    addPlan("202400000004", "E1", dateOf(2024, 3, 4), 700);          // before the range
    addPlan("202400000005", "E1", dateOf(2024, 3, 6), 800, "A");      // not for refund
    addPlan("202400000006", "E2", dateOf(2024, 3, 6), 0);             // nothing to pay
  }
};

TEST_F(BankFileRun, ThreePlansGiveFourByteExactRecords) {
  generate("05.03.2024", "31.03.2024");
  std::vector<std::string> r = records(bankFile());
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(bankFile().size(), 4u * 97);
  // Groups by cost centre round 2501.2 and 2000.5 to 2501 + 2001; the details round each
  // payment (1501 + 1001 + 2001), so the header's total is one less than their sum.
  EXPECT_EQ(r[0],
            "1900123456 Empresa de Prueb225NOMINA    240305A240305000003000000000000000000004502"
            "12345678901D");
  EXPECT_EQ(r[1],
            "6000000080123456PEREZ JUAN        00560007800000000001234567S370000001501NOMINA   Empresa de P ");
  EXPECT_EQ(r[2], "6000000052123456CASTA\xD1" "EDA RODRIGUE         00000000000987654S270000001001NOMINA   "
                  "Empresa de P ");
  EXPECT_EQ(r[3], "6000000000000000                           00000000000000000S270000002001NOMINA   Empresa de P ");
  for (const auto& rec : r) EXPECT_EQ(rec.size(), 95u);

  for (const char* n : {"202400000001", "202400000002", "202400000003"}) EXPECT_EQ(balance(n), 0) << n;
  EXPECT_EQ(balance("202400000004"), 700);
  EXPECT_EQ(balance("202400000005"), 800);

  // The log: its two opening lines, the heading and one line per plan.
  std::string log = runLog();
  EXPECT_NE(log.find("Para la generacion de Devoluciones de Ahorros - El proceso Zade:GenTsoDev " +
                     formatNumber(today(), "@d6.") + "\r\n        El Usuario admin De la Empresa Empresa de Pruebas S.A.\r\n"
                     "Empleados Generados en Devoluciones de Ahorros\r\n"
                     " EMPLEADO , NOMBRES , Nro Ahorro , Fecha      , Devolucion ,\r\n"
                     "E1,PEREZ JUAN,202400000001,05.03.2024,000000000001501,\r\n"
                     "E2,CASTAÑEDA RODRIGUEZ MARIA,202400000002,10.03.2024,000000000001001,\r\n"
                     "E3,,202400000003,31.03.2024,000000000002001,\r\n"),
            std::string::npos)
      << log;

  // The bank file to download and the log opened in a new tab.
  bool page = false, download = false;
  for (const auto& o : session->desktop.offers()) {
    page = page || (o.kind == "page" && o.path == logPath());
    download = download || (o.kind == "download" && o.path == bankFilePath() && o.name == "Ach.txt");
  }
  EXPECT_TRUE(page);
  EXPECT_TRUE(download);
  EXPECT_EQ(GLO.TREG.get(), 0);
  EXPECT_EQ(ZGLO.APENMB.get(), " ");  // the last plan's employee does not exist

  // The trail of who paid what, with the file the bank receives by its hash.
  auto trail = queryRows("SELECT USUARIO, OBJETO, DETALLE FROM ZSYAUD WHERE ACCION = 'devolucion.generar'", {});
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0][0], "admin");
  EXPECT_EQ(trail[0][1], "2024-03-05 a 2024-03-31");
  std::string file = bankFile();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(file.data()), file.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  EXPECT_EQ(auditDetailsFrom(trail[0][2]), (AuditDetails{{"compania", GLO.CIAUSR.get()},
                                                         {"ahorros", "3"},
                                                         {"total", "4502"},
                                                         {"movimientos", "1"},
                                                         {"archivo", "Ach.txt"},
                                                         {"sha256", hex}}));
}

TEST_F(BankFileRun, AppendsWhenTheFileIsNotEmptiedAndOtherwiseReplaces) {
  { std::ofstream(bankFilePath(), std::ios::binary) << "PREVIO\r\n"; }
  openWindow(ui(), "05.03.2024", "05.03.2024");
  GLO.BORRA = "N";
  generar(ui());
  std::vector<std::string> r = records(bankFile());
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "PREVIO");
  EXPECT_EQ(r[1].substr(53, 6), "000001");
  // With the default the new run's file replaces the previous one.
  ui().close();
  generate("10.03.2024", "10.03.2024");
  r = records(bankFile());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].substr(1, 15), "000000052123456");
}

TEST_F(BankFileRun, NoPlanInTheRangeLogsTheSelection) {
  generate("01.01.2023", "31.01.2023");
  std::string q = treasury::planSelectionQuery(dateOf(2023, 1, 1), dateOf(2023, 1, 31));
  EXPECT_EQ(q,
            "SELECT * FROM AHE  WHERE  AHE.ESTADO = 'D' AND  AHE.F_DEPOSITO  >= '20230101' AND  AHE.F_DEPOSITO <= "
            "'20230131' AND  AHE.ACUMULADO > 0  ORDER BY AHE.EMPLEADO,AHE.F_DEPOSITO");
  EXPECT_NE(runLog().find(" Para la seleccion " + q + " No existen Registros para procesar"), std::string::npos);
  EXPECT_EQ(count("MBC"), 0);
  EXPECT_EQ(bankFile(), "");
  bool page = false;
  for (const auto& o : session->desktop.offers()) page = page || o.kind == "page";
  EXPECT_TRUE(page);
}

TEST_F(BankFileRun, AnEarlierRunIsDeletedOnlyWithConsent) {
  generate("05.03.2024", "31.03.2024");
  ASSERT_EQ(count("MBC"), 1);
  ASSERT_EQ(count("MBCD"), 3);  // two cost centres and the credit
  std::string firstFile = bankFile();
  ui().close();
  addPlan("202400000007", "E1", dateOf(2024, 3, 20), 300);  // approved since

  openWindow(ui(), "05.03.2024", "31.03.2024");
  generar(ui());
  EXPECT_EQ(ui().dialogCaption(), "Devoluciones ya Existen");
  ui().expectMessage("Borrar las Devoluciones de Ahorros  del 05.03.2024 al  31.03.2024 - Continua?", Button::No);
  EXPECT_EQ(ui().dialogCaption(), "Proceso no Continuado");
  ui().expectMessage("No Borro las Devoluciones de Ahorros");
  EXPECT_EQ(count("MBC"), 1);
  EXPECT_EQ(count("MBCD"), 3);
  EXPECT_EQ(balance("202400000007"), 300);
  EXPECT_EQ(bankFile(), firstFile);  // the earlier run's file is kept
  EXPECT_EQ(consecutive(), 42);
  EXPECT_NE(runLog().find(" No Borro las Devoluciones de Ahorros Proceso no Continuado"), std::string::npos);

  generar(ui());
  ui().expectMessage("Borrar las Devoluciones de Ahorros", Button::Ok);
  auto mbc = queryRows("SELECT CNSMBC, VALOR, N_DOCUMENTO FROM MBC", {});
  ASSERT_EQ(mbc.size(), 1u);
  auto undo = queryRows("SELECT OBJETO, DETALLE FROM ZSYAUD WHERE ACCION = 'devolucion.reversar'", {});
  ASSERT_EQ(undo.size(), 1u) << "only the consented deletion is recorded";
  EXPECT_EQ(undo[0][0], "2024-03-05 a 2024-03-31");
  EXPECT_NE(undo[0][1].find("movimientos_borrados=1"), std::string::npos) << undo[0][1];
  EXPECT_EQ(mbc[0][1], "300");
  EXPECT_EQ(mbc[0][2], "00000042");  // consecutives are not given back
  auto l = lines();  // the first run's lines are gone with it
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0][2], "300");
  EXPECT_EQ(l[1][2], "300");
  EXPECT_EQ(balance("202400000007"), 0);
  std::vector<std::string> r = records(bankFile());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].substr(53, 6), "000001");
  EXPECT_EQ(r[1].substr(63, 10), "0000000300");
}

}  // namespace
}  // namespace zade::test
