// The savings by employee (AHE600) and by concept (AHE610) reports on a small company.
#include "module/module_vars.h"
#include "reports/ahe600.h"
#include "reports/selection_window.h"
#include "reports_fixture.h"

namespace zade::test {
namespace {

class SavingsReports : public ReportsTest {};

// The order of steps matters: the range is typed in the window, the set-up is answered, the export
// is made while the preview is open, and the text file is read after the preview closes.
TEST_F(SavingsReports, ByEmployeeListsTheRangeBySurnameWithTotalsTextFileAndExport) {
  company();
  ui().start("AHE600");
  EXPECT_EQ(ui().top().caption, "Informe de Ahorros por Empleado");
  ui().type("?GLO:E_D", "E001");
  ui().type("?GLO:E_H", "E003");
  ui().press("?Button4");
  setUp("Archivo");
  ASSERT_TRUE(run.ran);
  EXPECT_TRUE(run.completed);
  // Joining on the employee code drops a plan that has no employee row. Surname is the sole sort
  // key, so the order of two plans of one employee is not fixed.
  EXPECT_EQ(run.query,
            " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND  AHE.EMPLEADO  >= 'E001' AND  AHE.EMPLEADO "
            "<= 'E003' ORDER BY EMP.APELLIDO");
  std::vector<std::string> d = details();
  ASSERT_EQ(d.size(), 4u);  // both ends of the range are in; E004 and the plan without employee are not
  EXPECT_EQ(d[0], "E002|Alvarez Luis|0010|202400000003|15.01.2024|30.06.2024|30,000|90,000|A");
  // Just the code and name are compared, because either of E001's plans may come first. The prefix
  // is 21 bytes, not 20, since the accented letter takes two in UTF-8.
  EXPECT_EQ(d[1].substr(0, 21), "E001|Gomez Ana María");
  EXPECT_EQ(d[2].substr(0, 21), "E001|Gomez Ana María");  // two plans, two lines, one name
  // A plan without a last saving date prints an empty column, so the later columns keep their
  // positions.
  EXPECT_EQ(d[3], "E003|Munoz Iñaki|0030|202400000004|01.12.2023||20,000|40,000|S");
  // Instalments 100,000 + 50,000 + 30,000 + 20,000 and balances 500,000 + 200,000 + 90,000 +
  // 40,000.
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|200,000|830,000");
  EXPECT_EQ(lineStarting(0, "Pagina"), "Pagina 1 de 1");
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  EXPECT_EQ(ui().top()["?PageInfo"].text, "Página 1 de 1");
  EXPECT_NE(ui().top()["?Page"].layout.find("maximized"), std::string::npos);

  // Export rows carry the whole code, day numbers and plain amounts.
  ASSERT_EQ(run.qdat.size(), 4u);
  EXPECT_EQ(run.qdat[0].C, (std::vector<std::string>{"E002", "Alvarez Luis", "0010", "202400000003",
                                                     std::to_string(dateOf(2024, 1, 15)), std::to_string(dateOf(2024, 6, 30)),
                                                     "30000", "90000", "A"}));
  // Pressing "Exportacion" twice exports the same rows: columns and settings are rebuilt.
  for (int i = 0; i < 2; ++i) {
    ui().press("?Exportacion");
    ASSERT_TRUE(ui().isOpen("KRF55:WINEXPEXCEL"));
    EXPECT_EQ(ui().top()["?Formato"].choices.size(), 5u);
    ui().type("?Formato", "ASCII");
    EXPECT_EQ(ui().top()["?Archivo"].value, "tnhe_Ahe600r.txt");
    ui().press("?Exportar");
    std::string e = slurp(out("tnhe_Ahe600r.txt"));
    // One heading and four rows. Rows left over from the first pass would raise the count on the
    // second.
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 5) << e;
    // Day numbers and plain amounts from the export row are formatted when the file is written.
    EXPECT_NE(e.find("E002;Alvarez Luis;0010;202400000003;15.01.2024;30.06.2024;30,000;90,000;A"), std::string::npos) << e;
  }
  EXPECT_TRUE(offered("download", "tnhe_Ahe600r.txt"));
  ui().press("?Close");
  // The text file is closed and offered once the preview closes; the window stays for another run.
  std::string text = slurp(out("salida.syt"));
  // Unlike the export, this file has no heading line. Amounts are zero-filled to 15 digits and a
  // comma follows the last field.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "E002,Alvarez Luis,0010,202400000003,15.01.2024,30.06.2024,000000000030000,000000000090000,A,");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_TRUE(offered("download", "salida.syt"));
  ASSERT_TRUE(ui().isOpen("AHE600"));
  EXPECT_EQ(ui().top()["?GLO:E_D"].value, "E001");
}

TEST_F(SavingsReports, ByEmployeeLeavesOutWhatTheSelectionRejectsAndAnInvertedRange) {
  company();
  // The selection lists E001 and E002, so E003 and E004 drop out although the range below includes
  // them. What remains is 100,000 + 50,000 + 30,000 = 180,000.
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', 'E001,E002', '')");
  // The report reads its range from these globals, so it can be started directly without the
  // selection window.
  GLO.E_D = "E001";
  GLO.E_H = "E004";
  ui().start("TNHE:AHE600R");
  setUp("Archivo");
  EXPECT_EQ(details().size(), 3u);
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|180,000|790,000");
  // A rejected plan must be missing from the export rows and the text file too, not just from the
  // printed lines and totals.
  EXPECT_EQ(run.qdat.size(), 3u);
  ui().press("?Close");
  std::string text = slurp(out("salida.syt"));
  EXPECT_EQ(text.find("E003"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

  // Clears the first run's results, so the checks below cannot pass or fail on its lines and
  // pages.
  run = {};
  // No code is both at least E003 and at most E001, so the result is empty whatever the selection
  // row allows.
  GLO.E_D = "E003";
  GLO.E_H = "E001";
  ui().start("TNHE:AHE600R");
  setUp("Impresora");
  ui().expectMessage("No hay ahorros en el rango indicado|Empleado desde E003 hasta E001");
  EXPECT_TRUE(details().empty());
  // An empty range still produces one page.
  EXPECT_EQ(run.pages.size(), 1u);
  ui().press("?Close");
}

// The selection window of AHE600 with a test employee list in place of the sibling's.
std::string gLookupAnswer;
// Each test step sets the answer and response before it triggers the list. A cancelled response
// leaves the employee record untouched.
int gLookupResponse = RequestCancelled;
std::string gLookupSaw;
ProcedureRegistration testLookup("TEST:SLCEMP", [](const std::vector<std::string>&) {
  // Recorded before the answer overwrites EMP.EMPLEADO, so it shows the request and the code the
  // window passed in.
  gLookupSaw = std::to_string(GLOBALREQUEST()) + ":" + std::string(EMP.EMPLEADO);
  if (gLookupResponse == RequestCompleted) EMP.EMPLEADO = gLookupAnswer;
  GLOBALRESPONSE() = gLookupResponse;
});
// Keeps the real window's name, caption and report and swaps just the lookup procedure, which is
// why the test below still looks for "AHE600".
ProcedureRegistration testSelection("TEST:AHE600", [](const std::vector<std::string>&) {
  RangeSelectionWindow w("AHE600", "Informe de Ahorros por Empleado", "TNHE:AHE600R");
  setUpEmployeeRange(w, "TEST:SLCEMP");
  w.run();
});

TEST_F(SavingsReports, RangeLookupOpensForAnUnknownCodeAndKeepsTheTextOnCancel) {
  company();
  gLookupAnswer = "E002";
  gLookupResponse = RequestCompleted;
  gLookupSaw.clear();
  ui().start("TEST:AHE600");
  ui().type("?GLO:E_D", "E001");  // exists: no list
  EXPECT_EQ(gLookupSaw, "");
  // Not a complete employee code, so the list opens and its completed answer replaces the typed
  // text.
  ui().type("?GLO:E_D", "E0");
  EXPECT_EQ(gLookupSaw, "4:E0");  // select request, positioned on the typed code
  EXPECT_EQ(GLO.E_D.get(), "E002");
  gLookupResponse = RequestCancelled;
  ui().type("?GLO:E_H", "X9");
  EXPECT_EQ(GLO.E_H.get(), "X9");
  EXPECT_EQ(ui().top().focus, "?GLO:E_H");
  // The lookup for X9 left its trace here. Without clearing it, the next check could not show that
  // an empty code opens no list.
  gLookupSaw.clear();
  ui().type("?GLO:E_H", "");  // empty is accepted as it is
  EXPECT_EQ(gLookupSaw, "");
  gLookupResponse = RequestCompleted;
  gLookupAnswer = "E004";
  // The button opens the list even though the field is empty, a value that typing accepts without
  // a lookup.
  ui().press("?CallLookup:2");
  EXPECT_EQ(GLO.E_H.get(), "E004");
  ui().press("?Close");
  EXPECT_FALSE(ui().isOpen("AHE600"));
}

TEST_F(SavingsReports, SelectionWindowsShowTheirControlsInTheirOrder) {
  struct Case {
    const char* procedure;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"AHE600", {"?STRING1", "?STRING2", "?GLO:E_D", "?CallLookup", "?GLO:E_D:PROMPT", "?GLO:E_H", "?CallLookup:2",
                  "?Button4", "?Close"}},
      {"AHE610", {"?STRING1", "?STRING2", "?GLO:CPTO_D:PROMPT", "?GLO:CPTO_D", "?CallLookup", "?GLO:CPTO_H",
                  "?CallLookup:2", "?Button4", "?Close"}},
  };
  for (const auto& c : cases) {
    ui().start(c.procedure);
    std::vector<std::string> names;
    for (const auto& ctl : ui().top().controls()) names.push_back(ctl->name);
    // Comparing whole vectors makes an added, missing or moved control fail, including the
    // prompts, which stand at different places in the two windows.
    EXPECT_EQ(names, c.names) << c.procedure;
    ui().press("?Close");
  }
}

TEST_F(SavingsReports, ByConceptGroupsWithConceptTotalsAndRunningPageTotals) {
  company();
  // Set before the window starts, so pressing the button without typing runs the report over this
  // range.
  ZGLO.CPTO_D = "0010";
  ZGLO.CPTO_H = "0030";
  ui().start("AHE610");
  EXPECT_EQ(ui().top().caption, "Ahorros Por Concepto");
  ui().press("?Button4");
  setUp("Archivo");
  ASSERT_TRUE(run.ran);
  ASSERT_EQ(run.pages.size(), 1u);
  std::vector<std::string> body;
  for (auto& l : run.pages[0])
    if (l.rfind("E0", 0) == 0 || l.rfind("Concepto :", 0) == 0 || l.rfind("Total Concepto", 0) == 0) body.push_back(l);
  // Concepts ascend, with employees ascending inside each. The first footer is 100,000 + 30,000 +
  // 10,000 + 7,000 = 147,000, and the next concept starts again from zero.
  std::vector<std::string> expected = {
      "Concepto :|0010|Ahorro navideño",
      "E001|Gomez Ana María|202400000001|15.01.2024|30.06.2024|100,000|500,000|A",
      "E002|Alvarez Luis|202400000003|15.01.2024|30.06.2024|30,000|90,000|A",
      "E004|Zapata Eva|202400000005|15.01.2024|30.06.2024|10,000|10,000|A",
      "E009||202400000006|15.01.2024|30.06.2024|7,000|7,000|A",  // no employee row: blank name
      "Total Concepto|147,000|607,000",
      "Concepto :|0020|Ahorro vivienda",
      "E001|Gomez Ana María|202400000002|15.01.2024|30.06.2024|50,000|200,000|A",
      "Total Concepto|50,000|200,000",
      "Concepto :|0030",  // no description row
      "E003|Munoz Iñaki|202400000004|01.12.2023||20,000|40,000|S",
      "Total Concepto|20,000|40,000",
  };
  EXPECT_EQ(body, expected);
  // Sum of the three footers: 147,000 + 50,000 + 20,000 and 607,000 + 200,000 + 40,000. The plan
  // without an employee row counts here, unlike in the report by employee.
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|217,000|847,000");
  EXPECT_TRUE(run.qdat.empty());  // no export
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  EXPECT_EQ(ui().top().find("?Exportacion"), nullptr);
  EXPECT_NE(ui().top()["?Page"].layout.find("normal"), std::string::npos);
  ui().press("?Close");
  std::string text = slurp(out("salida.syt"));
  // The concept code is not a field of this line, whereas the file of the report by employee has
  // it after the name.
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "E001,Gomez Ana María,202400000001,15.01.2024,30.06.2024,000000000100000,000000000500000,A,");
}

TEST_F(SavingsReports, ByConceptSingleConceptFooterEqualsTheReportTotalsAndRejectedPlansCountNowhere) {
  company();
  // Of the four plans in concept 0010, those of E001 and E004 pass: 100,000 + 10,000 and 500,000 +
  // 10,000. Counting rejected plans would bring the footer back to 147,000.
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', 'E001,E004', '')");
  ZGLO.CPTO_D = "0010";
  ZGLO.CPTO_H = "0010";
  ui().start("TNHE:AHE610R");
  setUp("Impresora");
  std::vector<std::string> d = details();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(lineStarting(0, "Total Concepto"), "Total Concepto|110,000|510,000");
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|110,000|510,000");
  ui().press("?Close");

  run = {};
  ZGLO.CPTO_D = "0030";
  ZGLO.CPTO_H = "0010";
  ui().start("TNHE:AHE610R");
  setUp("Impresora");
  // The message names the range as given, from 0030 to 0010, without swapping its ends.
  ui().expectMessage("No hay ahorros en el rango indicado|Concepto desde 0030 hasta 0010");
  EXPECT_TRUE(details().empty());
  ui().press("?Close");
}

}  // namespace
}  // namespace zade::test
