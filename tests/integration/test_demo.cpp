// zade demo on the engine under test: a company whose tables hold together the way the
// module's queries read them, loaded once, the same for the same seed.

#include <cstdio>
#include <filesystem>
#include <set>

#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "support/command.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

using Ran = CommandOutput;

// The binary's path is quoted for the shell, but args go in as they are, so callers quote values
// such as the database URL themselves. Standard error is merged into the output, so a test can
// search the text for an error message.
Ran zade(const std::string& args) { return runCommand(std::string("'" ZADE_BINARY_DIR "/zade' ") + args + " 2>&1"); }

// Reads the first column of the first row as a number, so the query must return a row, as COUNT(*)
// does. No parameters are bound: callers put values into the text through FNSQLFMT.
long long count(const std::string& text) {
  std::vector<std::string> r;
  queryRow(text, {}, r);
  return std::atoll(r[0].c_str());
}

// Loads the company by running the real program against the fixture's database. GoogleTest builds
// a new fixture for each test, so each one repeats the load with the same 60 employees and seed
// 11.
class DemoCompany : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    // The demo runs as another process on this same database, so this process gives its connection
    // back first.
    releaseConnection();
    Ran r = zade("demo --db '" + db->url() + "' --employees 60 --seed 11");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
    // half-loaded company.
    ASSERT_EQ(r.code, 0) << r.text;
    output = r.text;
  }
  std::string output;
};

TEST_F(DemoCompany, LoadsACoherentCompany) {
  for (int pct = 10; pct <= 100; pct += 10)
    EXPECT_NE(output.find(" " + std::to_string(pct) + "% "), std::string::npos) << output;
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP"), 60);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMP WHERE APELLIDO LIKE '%ñ%' OR NOMBRE LIKE '%ñ%'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM EMP WHERE APELLIDO LIKE '%á%' OR APELLIDO LIKE '%é%' OR "
                  "APELLIDO LIKE '%í%' OR APELLIDO LIKE '%ó%' OR APELLIDO LIKE '%ú%'"),
            0);

  // Plans in every state, numbered year + eight digits, the consecutive set past them.
  EXPECT_GT(count("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'A'"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'S'"), 0);
  // Plans in state D must come both with and without a balance, so the two cases are counted
  // apart.
  EXPECT_GT(count("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'D' AND ACUMULADO > 0"), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'D' AND ACUMULADO = 0"), 0);
  long last = 0;
  std::set<std::string> numbers;
  fm(AHE).sqlText("SELECT * FROM AHE ORDER BY AHE.N_AHORRO");
  while (fm(AHE).next()) {
    // The length is asserted before the number is cut up, since substr(4) throws on a text shorter
    // than four characters. For example, 202400000017 splits into year 2024 and consecutive 17.
    ASSERT_EQ(AHE.N_AHORRO.size(), 12u) << AHE.N_AHORRO;
    int year = std::atoi(AHE.N_AHORRO.substr(0, 4).c_str());
    EXPECT_GE(year, yearOf(today()) - 5);
    EXPECT_LE(year, yearOf(today()));
    last = std::max(last, std::atol(AHE.N_AHORRO.substr(4).c_str()));
    // The set keeps the eight digits without the year, so 202300000017 and 202400000017 would
    // leave one entry and the size check below would fail.
    numbers.insert(AHE.N_AHORRO.substr(4));
    EXPECT_EQ(AHE.INDICADOR, "N");
    EXPECT_FALSE(trim(AHE.REFERENCIA).empty());
  }
  EXPECT_EQ(static_cast<long long>(numbers.size()), count("SELECT COUNT(*) FROM AHE"));
  GLO.MODULO = "TNHE";
  // The highest consecutive of any year counts, not the one of the last row: the rows are ordered
  // by year first. If the highest is 57, the generator must give 58.
  EXPECT_EQ(OGENCNS(), last + 1) << "the next plan number follows the demo's";

  // Each balance is what the statements add up from the accumulations of its class.
  auto off = queryRows(
      "SELECT AHE.N_AHORRO FROM AHE, CHE WHERE CHE.CLASE_AHE = AHE.CLASE_AHE AND ABS(AHE.ACUMULADO - COALESCE(("
      "SELECT SUM(CASE WHEN ACU.CONCEPTO = CHE.CPTO_DEV THEN -ACU.VALOR ELSE ACU.VALOR END) FROM ACU "
      "WHERE ACU.EMPLEADO = AHE.EMPLEADO AND (ACU.CONCEPTO IN (CHE.CONCEPTO, CHE.CPTO_DEV, CHE.CPTO_INT) OR "
      "ACU.CONCEPTO IN (SELECT CAD.CONCEPTO FROM CAD, CVR WHERE CVR.CONCEPTO = CHE.CONCEPTO AND "
      "CVR.IDVARIABLE = 'AheAgrEq' AND CAD.AGRUPACION = CVR.VALOR))), 0)) > 0.5",
      {});
  // The message is built only when the check fails, so off[0] is not read from an empty list.
  EXPECT_TRUE(off.empty()) << off.size() << " plans, first " << off[0][0];
  // ACU.F_P is the payment date's day number, the same date as F_P_DATE; two years of them.
  long long rows = 0;
  // Starting from today lets any earlier date lower it; with no rows it stays at today and the age
  // check fails too.
  Date oldest = today();
  fm(ACU).sqlText("SELECT * FROM ACU ORDER BY ACU.F_P");
  while (fm(ACU).next()) {
    ++rows;
    ASSERT_EQ(ACU.F_P, ACU.F_P_DATE);
    oldest = std::min(oldest, ACU.F_P);
  }
  EXPECT_GT(rows, 0);
  // Two years of 365 days are 730, so 700 leaves 30 days of slack for where the first payment date
  // falls.
  EXPECT_LE(oldest, today() - 700);
}

TEST_F(DemoCompany, TheModulesQueriesFindTheirRows) {
  // The register list's open-period query, as it is built.
  fm(EMP).clear();
  EMP.EMPLEADO = "10000001";
  // The employee's payroll type and class go into the next query, so the test cannot go on without
  // this row.
  ASSERT_TRUE(fm(EMP).fetch());
  fm(CPR).sqlText("SELECT * FROM CPR WHERE CPR.TIPO_NOM = " + FNSQLFMT(EMP.TIPO_NOM) + " AND " +
                  "CPR.CLASE_NOM = " + FNSQLFMT(EMP.CLASE_NOM) + " AND " + "CPR.TIPOPERIODO IN (" + FNSQLFMT("") +
                  "," + FNSQLFMT("N") + ") AND " + "CPR.ESTADO = " + FNSQLFMT(" ") + " " +
                  "ORDER BY CPR.ANO,CPR.MES,CPR.PERIODO ");
  // The order by year, month and period makes the first row the earliest match. One row is enough,
  // so the query is closed at once and CPR's fields are read afterwards.
  ASSERT_TRUE(fm(CPR).next());
  fm(CPR).closeSql();
  EXPECT_EQ(CPR.ANO, std::to_string(yearOf(today())));
  // The savings sending and the periods it was generated for.
  fm(VSY).sqlText("SELECT * FROM VSY");
  ASSERT_TRUE(fm(VSY).next());
  fm(VSY).closeSql();
  EXPECT_FALSE(trim(VSY.ENVIO_AHE).empty());
  EXPECT_GT(count("SELECT COUNT(*) FROM TEV WHERE ENVIO = " + FNSQLFMT(VSY.ENVIO_AHE)), 0);
  // Every loan deduction joins its payroll period as the loan statements join them.
  EXPECT_GT(count("SELECT COUNT(*) FROM PCD"), 0);
  // The join must give exactly one row for each deduction. With 200 deductions, one without a
  // period gives 199 and one that matches two periods gives 201. The check above keeps 0 = 0 from
  // passing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM PCD,CPR WHERE CPR.ANO = PCD.ANO_PRO AND CPR.MES = PCD.MES_PRO AND "
                  "CPR.PERIODO = PCD.PERIODO AND CPR.TIPO = PCD.TIPO_NOM AND CPR.CLASE = PCD.CLASE_NOM"),
            count("SELECT COUNT(*) FROM PCD"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM MSP WHERE NOT EXISTS (SELECT 1 FROM CMP WHERE CMP.CLASE_PRE = MSP.CLASE_PRE)"),
            0);
  // Classes, their concepts and concept variables.
  fm(CHE).sqlText("SELECT * FROM CHE ORDER BY CHE.CLASE_AHE");
  int classes = 0;
  while (fm(CHE).next()) {
    ++classes;
    // Exactly one row is asked for: a missing concept gives 0 and a repeated one gives 2.
    for (const auto& c : {CHE.CONCEPTO, CHE.CPTO_DEV, CHE.CPTO_INT})
      EXPECT_EQ(count("SELECT COUNT(*) FROM CPT WHERE CONCEPTO = " + FNSQLFMT(c)), 1) << c;
    EXPECT_FALSE(trim(VARCPTGEN(CHE.CONCEPTO, "No", "No", "AheCtlUnico")).empty());
    EXPECT_FALSE(trim(VARCPTGEN(CHE.CONCEPTO, "No", "No", "aheDerivado")).empty());
  }
  // Without a minimum, an empty CHE would skip the loop and its checks would pass unseen.
  EXPECT_GE(classes, 3);
  O_CARGARCAD();
  EXPECT_FALSE(GLO.QCAD.get().empty());
  // Settings, and the reports' driving row.
  for (const char* id : {"Xklg:NativaMCH", "ZADE:GenTesoDev", "MSP:ValGenMSP", "AHE:CuotaZero", "NomEstruAdm",
                         "ZADE:FormaPago", "ZADE:Imputacion", "Zade:TpNativa", "Zade:Gentesodebug", "Zade:GentesoArh",
                         "ZADE:GentesoEmpresa", "Zade:GentesoNit", "Zade:GentesoTpcuenta", "Zade:GentesoClasetran"})
    EXPECT_EQ(count("SELECT COUNT(*) FROM VSV WHERE IDVARIABLE = " + FNSQLFMT(id)), 1) << id;
  // Both sides are put in capitals, so this id is found however its letters were stored, while the
  // ids above must match as written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM VSV WHERE UPPER(VSV.IDVARIABLE) = " + upper(FNSQLFMT("Rpt:Logo"))), 1);
  // The treasury settings point at rows that exist.
  std::string form = LEERVSV("ZADE:FormaPago", 0, "", "Alfanumerica", "");
  std::string imputation = LEERVSV("ZADE:Imputacion", 0, "", "Alfanumerica", "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM FPF WHERE FORMAPAGO = " + FNSQLFMT(form)), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM IPF WHERE COMPANIA = '01' AND IMPUTACION = " + FNSQLFMT(imputation)), 1);
  EXPECT_GT(count("SELECT COUNT(*) FROM IPFR WHERE IMPUTACION = " + FNSQLFMT(imputation)), 0);
  EXPECT_GT(count("SELECT COUNT(*) FROM BCT WHERE COD_CONTABLE <> '' AND CONSECUTIVO > 0"), 0);
  // Employees without a bank are left out; for the others, bank and branch must match in the same
  // BCU row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMP WHERE BANCO <> '' AND NOT EXISTS (SELECT 1 FROM BCU WHERE "
                  "BCU.BANCO = EMP.BANCO AND BCU.SUCURSAL = EMP.SUC_BANCO)"),
            0);
}

TEST_F(DemoCompany, ClassificationsAndStructure) {
  O_CREARQCL("EMP");
  // This is a copy, so the loops below keep their list whatever later calls do to GLO.QCL.
  auto q = GLO.QCL.get();
  ASSERT_FALSE(q.empty());
  bool area = false;
  for (const auto& e : q) area = area || (trim(e.CLASIFICA) == "Area" && e.CAMPO == "Emp:Area");
  EXPECT_TRUE(area);
  // Every employee's classification value exists under its classification's caption.
  for (const auto& e : q) {
    // The column name is what follows the colon: Emp:Area gives AREA. Without a colon, find
    // returns npos, npos + 1 wraps to 0 and the whole text is used.
    std::string column = upper(trim(e.CAMPO.substr(e.CAMPO.find(':') + 1)));
    // A classification kept by company looks its values up in DTX and must also match the
    // employee's company; the others use DTS by code alone.
    std::string table = e.POR_COMPANIA ? "DTX" : "DTS";
    std::string company = e.POR_COMPANIA ? " AND DTX.COMPANIA = EMP.COMPANIA" : "";
    EXPECT_EQ(count("SELECT COUNT(*) FROM EMP WHERE EMP." + column + " <> '' AND NOT EXISTS (SELECT 1 FROM " + table +
                    " WHERE " + table + ".INDICE = " + FNSQLFMT(trim(e.CLASIFICA)) + " AND " + table +
                    ".CODIGO = EMP." + column + company + ")"),
              0)
        << e.CLASIFICA;
  }
  EXPECT_FALSE(trim(VERDTR("Ubicacion")).empty());
  EXPECT_FALSE(trim(VERDTR("Proyecto")).empty());
  // DTR still holds the row of the last VERDTR call, the one for Proyecto, so this check has to
  // come before the next call.
  EXPECT_EQ(DTR.POR_COMPANIA, 1);
  EXPECT_TRUE(trim(VERDTR("Nada")).empty());
}

TEST_F(DemoCompany, ClerkMayRunEverythingButSecurity) {
  UserInfo u;
  std::string hash;
  ASSERT_TRUE(findUser("clerk", u, &hash));
  EXPECT_FALSE(u.administrator);
  EXPECT_TRUE(verifyPassword(hash, "clerk"));
  EXPECT_FALSE(verifyPassword(hash, "admin"));
  EXPECT_TRUE(O_VERIFI("clerk", "NOMINA", "TNHE:BRWAHE"));
  // The three rights are read from KRF as the O_VERIFI call just above left it; another call in
  // between would change what is checked.
  EXPECT_EQ(KRF.A_ADI.get(), 1);
  EXPECT_EQ(KRF.A_MOD.get(), 1);
  EXPECT_EQ(KRF.A_BOR.get(), 1);
  EXPECT_TRUE(O_VERIFI("clerk", "NOMINA", "ZADE:GENTESODEV"));
  EXPECT_FALSE(O_VERIFI("clerk", "NOMINA", "KRF045"));
}

TEST_F(DemoCompany, SecondLoadIsRefusedAndChangesNothing) {
  // The counts are taken before the second load, so the same numbers afterwards show that the
  // refusal came without adding or removing plans or accumulations.
  long long plans = count("SELECT COUNT(*) FROM AHE"), acu = count("SELECT COUNT(*) FROM ACU");
  releaseConnection();
  Ran r = zade("demo --db '" + db->url() + "' --employees 10");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.text.find("ya tiene datos"), std::string::npos) << r.text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM AHE"), plans);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ACU"), acu);
}

// Same seed, same company; another seed, another one. SQLite files side by side.
TEST(DemoSeed, SameSeedSameCompany) {
  if (onPostgres()) GTEST_SKIP() << "compared on SQLite files";
  // The process number in the folder's name keeps test runs at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("zade-demo-seed-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Creates, loads and reads one database. It returns a value, so it checks with EXPECT: the
  // ASSERT macros need a function that returns void.
  auto load = [&](const std::string& name, int seed) {
    std::string url = "sqlite:" + (dir / name).string();
    EXPECT_EQ(zade("init-db --db '" + url + "' --admin-password x").code, 0);
    Ran r = zade("demo --db '" + url + "' --employees 25 --seed " + std::to_string(seed));
    EXPECT_EQ(r.code, 0) << r.text;
    auto db = Database::open(url, 2);
    setDatabase(db.get());
    auto rows = queryRows("SELECT * FROM AHE ORDER BY N_AHORRO", {});
    auto emp = queryRows("SELECT * FROM EMP ORDER BY EMPLEADO", {});
    // Each query has an order, so the comparison depends on what the rows hold and not on how the
    // engine happens to return them.
    auto acu = queryRows("SELECT * FROM ACU ORDER BY CNSACU", {});
    rows.insert(rows.end(), emp.begin(), emp.end());
    rows.insert(rows.end(), acu.begin(), acu.end());
    // The order matters: the connection goes back while its database is still set, then the global
    // pointer is cleared, and only then does db end with the lambda.
    releaseConnection();
    setDatabase(nullptr);
    return rows;
  };
  // Each load needs its own file, since the demo refuses a database that already has data.
  auto a = load("a.db", 5), b = load("b.db", 5), c = load("c.db", 6);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zade::test
