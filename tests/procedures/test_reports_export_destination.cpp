// The export destinations of the report set-up: a report's rows written to a workbook or to
// delimited text without drawing its pages, with the same rows and values as the preview's
// "Exportacion", inside the session's output folder.
#include <regex>

#include "module/module_vars.h"
#include "reports_fixture.h"
#include "support/command.h"

namespace zade::test {
namespace {

// The cells of a workbook's sheet as "A2=E002", in sheet order: shared texts looked up,
// texts in the cell taken as they stand, numbers as written.
std::vector<std::string> workbookCells(const std::string& file) {
  auto part = [&](const char* name) { return runCommand("unzip -p '" + file + "' " + name + " 2>/dev/null").text; };
  std::vector<std::string> shared;
  std::string strings = part("xl/sharedStrings.xml");
  std::regex si("<si><t[^>]*>([^<]*)</t></si>");
  for (auto it = std::sregex_iterator(strings.begin(), strings.end(), si); it != std::sregex_iterator(); ++it)
    shared.push_back((*it)[1]);
  std::vector<std::string> cells;
  std::string sheet = part("xl/worksheets/sheet1.xml");
  std::regex c("<c r=\"([A-Z]+[0-9]+)\"([^>]*)>(?:<v>([^<]*)</v>|<is><t[^>]*>([^<]*)</t></is>)</c>");
  for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), c); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string v = m[4].matched ? m[4].str() : m[3].str();
    if (m[2].str().find("t=\"s\"") != std::string::npos) v = shared.at(std::stoul(v));
    cells.push_back(m[1].str() + "=" + v);
  }
  return cells;
}

class ReportExportDestination : public ReportsTest {
 protected:
  // The by-employee report of E001 to E003 sent to `destination` under the typed name.
  void runTo(const std::string& destination, const std::string& name) {
    run = {};
    ui().start("AHE600");
    ui().type("?GLO:E_D", "E001");
    ui().type("?GLO:E_H", "E003");
    ui().press("?Button4");
    setUp(destination, name);
  }
  // The same rows through the preview's "Exportacion" in the given format.
  std::string previewExport(const std::string& format) {
    runTo("Impresora", "");
    ui().press("?Exportacion");
    ui().type("?Formato", format);
    std::string file = ui().top()["?Archivo"].value;
    ui().press("?Exportar");
    ui().press("?Close");
    ui().press("?Close");
    return out(file);
  }
};

TEST_F(ReportExportDestination, RowsGoToTheFileAsThePreviewExportsThemWithoutPages) {
  company();
  struct Case {
    const char* destination;
    const char* format;
    const char* file;
  } cases[] = {{"Planilla", "EXCEL", "ahorros.xlsx"}, {"Texto", "ASCII", "ahorros.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    runTo(c.destination, "ahorros");
    ASSERT_TRUE(run.ran);
    EXPECT_TRUE(run.completed);
    EXPECT_TRUE(run.pages.empty());  // nothing laid out, no PDF, no preview
    EXPECT_TRUE(run.pdf.empty());
    EXPECT_TRUE(run.qdat.empty());   // the rows went to the file, not to memory
    EXPECT_FALSE(ui().isOpen("VISTAPREVIA"));
    EXPECT_TRUE(offered("download", c.file));
    ASSERT_TRUE(ui().isOpen("AHE600"));  // the window stays for another run
    ui().press("?Close");
    std::string streamed = out(c.file);
    std::string exported = previewExport(c.format);
    if (std::string(c.format) == "ASCII") {
      std::string text = slurp(streamed);
      EXPECT_EQ(text, slurp(exported));
      EXPECT_NE(text.find("E002;Alvarez Luis;0010;202400000003;15.01.2024;30.06.2024;30,000;90,000;A"),
                std::string::npos) << text;
    } else {
      std::vector<std::string> cells = workbookCells(streamed);
      EXPECT_EQ(cells, workbookCells(exported));
      ASSERT_GT(cells.size(), 10u);
      EXPECT_NE(std::find(cells.begin(), cells.end(), "A2=E002"), cells.end());
      EXPECT_NE(std::find(cells.begin(), cells.end(), "H2=90000"), cells.end());
    }
  }
}

TEST_F(ReportExportDestination, ATypedNameStaysInTheOutputFolderAndAReportWithoutExportWritesNothing) {
  company();
  runTo("Texto", "../../fuera/ahorros");
  EXPECT_TRUE(std::filesystem::exists(out("ahorros.txt")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(outDir).parent_path() / "fuera"));
  ui().press("?Close");
  // A report without an export says so and writes nothing.
  ui().start("TNHE:AHE610R");
  setUp("Planilla", "conceptos");
  ui().expectMessage("Este reporte no tiene exportación: elija otro destino");
  EXPECT_FALSE(std::filesystem::exists(out("conceptos.xlsx")));
  EXPECT_FALSE(std::filesystem::exists(out("conceptos.xlsx.tmp")));
}

}  // namespace
}  // namespace zade::test
