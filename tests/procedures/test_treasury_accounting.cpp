// The treasury entries of the refund run: movements and lines in both modes, the dimension
// filter, and the configuration faults written to the run log.
#include "procedures/treasury_fixture.h"
#include "treasury/refund_run.h"
#include "treasury/treasury_entries.h"

namespace zade::test {
namespace {

// Runs the refund window against a small set of employees and plans, then compares the movement
// rows (MBC), their lines (MBCD), the bank file and the run log with literal values. Most tests
// add dimension rows and plans first, because the run reads them, and only then generate and query
// the results. Two tests loop over cases by rebuilding the fixture, so that each case starts from
// the same balances and document number. The last test needs no fixture, as it compares query text
// alone.
class TreasuryAccountingTest : public TreasuryTest {
 protected:
  // E2 and E4 share cost centre, area, department and location, so tests can tell grouping by cost
  // centre from grouping by employee.
  void SetUp() override {
    TreasuryTest::SetUp();
    addEmployee({"E1", "UNO", "ANA", "CC1", "", "", "C", "51", "01", "AR1", "DP1", "UB1"});
    addEmployee({"E2", "DOS", "LUIS", "CC2", "", "", "C", "51", "01", "AR2", "DP2", "UB2"});
    addEmployee({"E3", "TRES", "EVA", "CC3", "", "", "C", "51", "01", "AR3", "DP3", "UB3"});
    addEmployee({"E4", "CUATRO", "JOSE", "CC2", "", "", "C", "51", "01", "AR2", "DP2", "UB2"});
  }
  // Adds one dimension name for account 25050501 of company 01, the account the debit lines carry.
  // Repeated calls build up the list, and they must come before the run that reads it.
  void index(const std::string& name) {
    IPFR.COMPANIA = "01";
    IPFR.IMPUTACION = "25050501";
    IPFR.INDICE = name;
    fm(IPFR).insert();
  }
  // The query has no ORDER BY, so the result is meaningful only while MBC holds a single row. With
  // no rows it returns an empty vector, so check the count before indexing. The generated key
  // comes first, which lets a caller split it from the 27 predictable columns.
  std::vector<std::string> header() {
    auto r = queryRows(
        "SELECT CNSMBC, COMPANIA, ANO, MES, DIA, BANCO, SUCURSAL, CTA_BCO, N_DOCUMENTO, CPTBCO, REF_CUENTA, NATURALEZA, "
        "VALOR, VALOR_MOV, CCOSTO, AREA, IND_DESC, DESCRIPCION, USUARIO, GRUPO_USU, FORMAPAGO, REFERENCIA1, "
        "REFERENCIA2, CONTABILIZA, IMPRESO, ANULADO, BANCO_CP, COD_VBC FROM MBC",
        {});
    return r.empty() ? std::vector<std::string>{} : r[0];
  }
};

// Mode "C" adds up the balances of a cost centre and then rounds: E2 and E4 give 2000.5 + 100 =
// 2100.5, written as 2101. The single credit is 1000 + 2101 + 3000 = 6101, equal to the debits.
TEST_F(TreasuryAccountingTest, ModeCMakesOneMovementWithALinePerCostCentre) {
  index("CCOSTO");
  addPlan("P1", "E1", dateOf(2024, 3, 5), 1000.4);
  addPlan("P2", "E2", dateOf(2024, 3, 6), 2000.5);
  addPlan("P3", "E3", dateOf(2024, 3, 7), 3000);
  addPlan("P4", "E4", dateOf(2024, 3, 8), 100);
  generate("05.03.2024", "31.03.2024");

  ASSERT_EQ(count("MBC"), 1);
  std::vector<std::string> h = header();
  // The key carries the day of the run, not the start of the paid range: a run on 5 March 2024
  // would begin "01#S1###2024#03#05#". Only this prefix is predictable here, so the rest is not
  // compared.
  std::string prefix = "01#S1###" + zeroFill(yearOf(today()), 4) + "#" + zeroFill(monthOf(today()), 2) + "#" +
                       zeroFill(dayOf(today()), 2) + "#";
  EXPECT_EQ(h[0].substr(0, prefix.size()), prefix);
  std::vector<std::string> expected = {"01",       "2024",  "03",   "05",    "07",     "001",
                                       "123456789012345", "00000041", "CPTO-TRF", "REF-07", "CR", "6101",
                                       "6101",     "",      "",     "1",     "Devolucion de aportes 05.03.2024",
                                       "admin",    "G1",    "TR",   "20240305", "CREADO ZADE:GENTESOD",
                                       "1",        "0",     "N",    "07",    ""};
  // Skips the key checked above; the other values must stay in the column order of the SELECT in
  // header().
  EXPECT_EQ(std::vector<std::string>(h.begin() + 1, h.end()), expected);
  // One movement uses one document number: it took 41 and left 42 for the next run.
  EXPECT_EQ(consecutive(), 42);

  auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  const char* want[4][5] = {{"0001", "25050501", "1000", "DB", "CC1"},
                            {"0002", "25050501", "2101", "DB", "CC2"},
                            {"0003", "25050501", "3000", "DB", "CC3"},
                            {"0004", "11100501", "6101", "CR", ""}};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 5; ++c) EXPECT_EQ(l[i][c], want[i][c]) << "line " << i << " column " << c;
    EXPECT_EQ(l[i][5], "");  // only CCOSTO is a dimension of the imputation
    EXPECT_EQ(l[i][8], "");
    // This column is "1" on the three debits and blank on the closing credit.
    EXPECT_EQ(l[i][10], i < 3 ? "1" : "");
    EXPECT_EQ(l[i][11], "REF-07");
    EXPECT_EQ(l[i][12], "Contabilizacion de DEVOLUCIONES DE AHORROS");
    // Each line repeats the key of its movement, which is what ties MBCD to MBC.
    EXPECT_EQ(l[i][13], h[0]);
  }
  // The bank file header carries the run total.
  EXPECT_EQ(records(bankFile())[0].substr(71, 12), "000000006101");
}

// The names are matched as text inside the configured indices, not as whole words, so a longer
// name can switch on a shorter dimension. Case and trailing blanks do not matter either:
// "ubicacion " still keeps UB1.
TEST_F(TreasuryAccountingTest, DimensionFilterIsASubstringTest) {
  struct Case {
    std::vector<const char*> indices;
    std::string ccosto, area, dpto, ubicacion, grupo;
  } cases[] = {
      {{"CCOSTO", "AREADEPTO"}, "CC1", "AR1", "DP1", "", ""},  // DEPTO occurs inside AREADEPTO
      {{}, "", "", "", "", ""},                                // no dimensions: all blank
      {{"ubicacion ", "SUBGRUPO"}, "", "", "", "UB1", "GR-E1"}, // GRUPO occurs inside SUBGRUPO
  };
  for (const auto& c : cases) {
    // The framework has already run SetUp once, so tearing down first keeps the calls paired and
    // drops the previous case's index rows, which would otherwise widen the filter.
    TearDown();
    SetUp();
    for (const char* i : c.indices) index(i);
    addPlan("P1", "E1", dateOf(2024, 3, 5), 1000);
    generate("05.03.2024", "05.03.2024");
    auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0][4], c.ccosto);
    EXPECT_EQ(l[0][5], c.area);
    EXPECT_EQ(l[0][6], c.dpto);
    EXPECT_EQ(l[0][7], c.ubicacion);
    EXPECT_EQ(l[0][8], c.grupo);
    EXPECT_EQ(l[0][9], "");  // NIVEL is not among them
  }
  // Calls the filter directly with two names run together and no separator: both are found, while
  // Sucursal, absent from the text, is blanked.
  treasury::Dimensions d;
  d.Tercero = "T";
  d.Sucursal = "S";
  d.Nivel = "N";
  treasury::filterDimensions(d, "TERCERONIVEL");
  EXPECT_EQ(d.Tercero, "T");
  EXPECT_EQ(d.Sucursal, "");
  EXPECT_EQ(d.Nivel, "N");
}

// Here E2 and E4 stay apart despite sharing CC2, while the two employees without a cost centre are
// merged into 300 + 400 = 700. That blank group takes the first document number, 41.
TEST_F(TreasuryAccountingTest, OtherModeMakesAMovementPerGroupAsTheQueueGroupsThem) {
  index("CCOSTO");
  addEmployee({"E5", "CINCO", "RAUL", ""});
  addEmployee({"E6", "SEIS", "LUZ", ""});
  addPlan("P1", "E2", dateOf(2024, 3, 5), 100);
  addPlan("P2", "E4", dateOf(2024, 3, 5), 200);  // same cost centre as E2, still a group of its own
  addPlan("P3", "E5", dateOf(2024, 3, 5), 300);
  addPlan("P4", "E6", dateOf(2024, 3, 5), 400);  // no cost centre: shares E5's group
  generate("05.03.2024", "05.03.2024", "B");

  auto mbc = queryRows("SELECT N_DOCUMENTO, VALOR, CCOSTO, IND_DESC, DESCRIPCION, CNSMBC FROM MBC ORDER BY N_DOCUMENTO", {});
  ASSERT_EQ(mbc.size(), 3u);
  // The key is generated, so it is compared with itself just to complete the row; the other five
  // columns are the ones tested.
  EXPECT_EQ(mbc[0], (std::vector<std::string>{"00000041", "700", "", "0", "", mbc[0][5]}));
  EXPECT_EQ(mbc[1], (std::vector<std::string>{"00000042", "100", "CC2", "0", "", mbc[1][5]}));
  EXPECT_EQ(mbc[2], (std::vector<std::string>{"00000043", "200", "CC2", "0", "", mbc[2][5]}));
  // Three movements took numbers 41 to 43.
  EXPECT_EQ(consecutive(), 44);
  for (const auto& m : mbc) {
    auto l = queryRows("SELECT ITEM, NATURALEZA, VALOR, CCOSTO FROM MBCD WHERE CNSMBC = :k ORDER BY ITEM", {m[5]});
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], (std::vector<std::string>{"0001", "DB", m[1], m[2]}));
    // Unlike the single credit of mode "C", this one carries its group's cost centre, and debit
    // and credit balance within each movement.
    EXPECT_EQ(l[1], (std::vector<std::string>{"0002", "CR", m[1], m[2]}));
  }
  // The bank file's control total is the sum of the movements, as in mode "C".
  auto r = records(bankFile());
  // A header and one record per plan: E5 and E6 share a movement but are still paid separately.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].substr(71, 12), "000000001000");
}

// The account exists but its accounting code is blank. The fault is logged, yet the credit is
// written with an empty account and the document number still advances from 5 to 6.
TEST_F(TreasuryAccountingTest, BlankAccountingCodeStillWritesTheCredit) {
  addBankAccount("08", "002", "999", "", 5);
  addPlan("P1", "E1", dateOf(2024, 3, 5), 1000);
  // The window is driven step by step because the paying account has to be typed between opening
  // it and generating.
  openWindow(ui(), "05.03.2024", "05.03.2024");
  ui().type("?loc:banco_cp", "08");
  ui().type("?loc:sucursal_cp", "002");
  ui().type("?loc:cta_bco_cp", "999");
  generar(ui());
  auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1][0], "0002");
  EXPECT_EQ(l[1][1], "");
  EXPECT_EQ(l[1][3], "CR");
  EXPECT_NE(runLog().find(" Para la compañia 01 La cuenta Contable BCT:COD_CONTABLE  No existe , esta mal definida "
                          "en la Tabla BCT , Revise  QCHQ:BANCO_G 08 QCHQ:SUCURSAL_G 002 QCHQ:CTA_BCO_G 999"),
            std::string::npos);
  EXPECT_EQ(consecutive("08"), 6);
}

// Each case breaks one setting: payment form, account to debit or paying bank account. The debit
// of 1000 is the CC1 group alone, while the credit of 1500 covers both plans. Neither is written,
// and the document number stays at 41.
TEST_F(TreasuryAccountingTest, MissingConfigurationIsLoggedAndNoLineGoesElsewhere) {
  struct Case {
    const char* control;
    const char* value;
    std::string logText;
  } cases[] = {
      {"?loc:formapago", "XX", " Para la compañia 01 La Forma de Pago XX No definida en la Tabla FPF , Revise"},
      {"?loc:imputacion:2", "99999", " Para la compañia 01 La imputacion 99999 No definida en la Tabla IPF , Revise"},
      {"?loc:cta_bco_cp", "000",
       " Para la compañia 01 Banco 07 Sucursal 001 Cuenta 000 No definida en la Tabla BCT o FPF , Revise"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    addPlan("P1", "E1", dateOf(2024, 3, 5), 1000);
    addPlan("P2", "E2", dateOf(2024, 3, 5), 500);
    openWindow(ui(), "05.03.2024", "05.03.2024");
    ui().type(c.control, c.value);
    generar(ui());
    std::string log = runLog();
    EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    EXPECT_NE(log.find(" Linea contable (debito) por 1000 no creada"), std::string::npos) << log;
    EXPECT_NE(log.find(" Linea contable (credito) por 1500 no creada"), std::string::npos) << log;
    EXPECT_EQ(count("MBC"), 0);
    EXPECT_EQ(count("MBCD"), 0);
    EXPECT_EQ(consecutive(), 41);
    // Configuration faults do not stop the run: the plans are paid in the bank file.
    EXPECT_EQ(balance("P1"), 0);
    // The header plus one record for each of the two plans.
    EXPECT_EQ(records(bankFile()).size(), 3u);
  }
}

TEST_F(TreasuryAccountingTest, DebugWritesItsDiagnosticLines) {
  index("CCOSTO");
  // The setting has to be saved before the run for the diagnostic lines to appear.
  saveSetting("Zade:Gentesodebug", "Numerica", "Visualizar la Generacion de Dvoluciones de Ahorros", "1");
  addPlan("P1", "E1", dateOf(2024, 3, 5), 1000.4);
  generate("05.03.2024", "05.03.2024");
  // The key is known only after the run, so it is read back to build the expected log text.
  std::string key = header()[0];
  std::string log = runLog();
  // Each fragment is searched for on its own, so their order in the log is not checked. MBCD:VALOR
  // shows the rounded 1000 and QCHQ:VALORT the 1000.4 it came from.
  for (const std::string& t : {
           std::string(" FILTRADO DEL IPFR SELECT * FROM IPFR  WHERE  IPFR.COMPANIA = '01' AND  IPFR.IMPUTACION = "
                       "'25050501' ORDER BY IPFR.INDICE\r\n loc:indices CCOSTO\r\n"),
           std::string(" Para la compañia 01 Banco 07 Sucursal 001 Cuenta 123456789012345 ano  2024 MES 03 DIA 05 "
                       "FECHA 05.03.2024\r\n"),
           std::string(" Graba mbc para  MBC:CPTBCO CPTO-TRF FPF:formaPAGO TR MBC:VALOR 1000 MBC:CPTBCO CPTO-TRF\r\n"
                       "ADD FCT MBC:CNSMBC ") + key + "\r\n",
           "FILTRADO MBCD SELECT * FROM MBCD  WHERE MBCD.CNSMBC = '" + key +
               "' ORDER BY MBCD.CNSMBC,MBCD.ITEM\r\n Item# para MBCD:ITEM \r\n crea mbcd para db LOC:IMPUTACION "
               "25050501 ipf:imputacion 25050501 MBCD:VALOR 1000 QCHQ:VALORT 1000.4 MBCD:CCOSTO CC1\r\n",
           std::string(" Grabando para BCT:COD_CONTABLE 11100501\r\n"),
           std::string(" Item# para MBCD:ITEM 0001\r\n crea mbcd para cr LOC:IMPUTACION 11100501 BCT:COD_CONTABLE "
                       "11100501 MBCD:VALOR 1000 QCHQ:VALORT 1000.4 MBCD:CCOSTO \r\n"),
           std::string(" EMPLEADO E1 QACH:VALOR 1000.4\r\n")})
    EXPECT_NE(log.find(t), std::string::npos) << t << "\n---\n" << log;
}

// The search relies on what a run stores in its movement: REFERENCIA1 holds the start date and
// REFERENCIA2 the "CREADO ZADE:GENTESOD" mark. Changing either on one side would stop earlier runs
// from being found.
TEST(TreasuryQueries, EarlierRunSearchText) {
  EXPECT_EQ(treasury::earlierRunQuery("01", dateOf(2024, 3, 5), dateOf(2024, 3, 31), "20240305"),
            " SELECT * FROM MBC  WHERE  MBC.COMPANIA  = '01' AND  MBC.FECHA  >= '20240305' AND  MBC.FECHA <= "
            "'20240331' AND  MBC.REFERENCIA1  = '20240305' AND  MBC.REFERENCIA2   LIKE '%CREADO ZADE:GENTESOD%'");
  // A quote inside the key is doubled, so 01#x' becomes '01#x''' once the closing quote is added.
  EXPECT_EQ(treasury::movementLinesQuery("01#x'"),
            "SELECT * FROM MBCD  WHERE MBCD.CNSMBC = '01#x''' ORDER BY MBCD.CNSMBC,MBCD.ITEM");
}

}  // namespace
}  // namespace zade::test
