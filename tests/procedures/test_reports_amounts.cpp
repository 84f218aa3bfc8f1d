// Amounts of nine and twelve digits with cents through the savings-by-employee report: the
// printed line and totals round them once, to the pictures' whole units, and the export rows
// and the workbook carry them whole.
#include <cstdio>

#include "reports_fixture.h"
#include "support/command.h"

namespace zade::test {
namespace {

class ReportAmounts : public ReportsTest {};

std::string unzipped(const std::string& file, const std::string& member) {
  return runCommand("unzip -p '" + file + "' " + member).text;
}

TEST_F(ReportAmounts, LinesTotalsAndExportCellsKeepEveryDigit) {
  struct Case {
    const char* employee;
    double cuota, acumulado;
    const char *cuotaCell, *acumuladoCell;  // export row
    const char* printed;                    // the line's amounts through @n10 and @n12
  };
  const Case cases[] = {
      // Wider than their pictures: printed whole all the same.
      {"E001", 123456789.13, 123456789012.34, "123456789.13", "123456789012.34", "123,456,789|123,456,789,012"},
      // Rounded once from every digit: 123456789.46 prints as 123,456,789.
      {"E002", 1234567.49, 123456789.46, "1234567.49", "123456789.46", "1,234,567|123,456,789"},
  };
  {
    Transaction tr;
    int n = 0;
    for (const auto& c : cases) {
      employee(c.employee, std::string("Apellido") + c.employee, "Nombre");
      plan("20240000000" + std::to_string(++n), c.employee, "0010", c.cuota, c.acumulado);
    }
    addConcept("0010", "Ahorro navideño");
    tr.commit();
  }
  drivingRow();
  ui().start("AHE600");
  ui().type("?GLO:E_D", "E001");
  ui().type("?GLO:E_H", "E002");
  ui().press("?Button4");
  setUp("Archivo");
  ASSERT_TRUE(run.completed);
  std::vector<std::string> d = details();
  ASSERT_EQ(d.size(), std::size(cases));
  ASSERT_EQ(run.qdat.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_NE(d[i].find(std::string("|") + c.printed + "|A"), std::string::npos) << d[i];
    EXPECT_EQ(run.qdat[i].C[6], c.cuotaCell);
    EXPECT_EQ(run.qdat[i].C[7], c.acumuladoCell);
  }
  // The page totals: 124691356.62 and 123580245801.80 to whole units.
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|124,691,357|123,580,245,802");

  ui().press("?Exportacion");
  ui().type("?Formato", "EXCEL");
  ui().press("?Exportar");
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip no está instalado";
  std::string sheet = unzipped(out("tnhe_Ahe600r.xlsx"), "xl/worksheets/sheet1.xml");
  for (const auto& c : cases)
    for (const char* v : {c.cuotaCell, c.acumuladoCell})
      EXPECT_NE(sheet.find(std::string("<v>") + v + "</v>"), std::string::npos) << v << "\n" << sheet;
}

}  // namespace
}  // namespace zade::test
