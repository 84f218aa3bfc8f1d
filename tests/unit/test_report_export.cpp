// The export formats written from the export queues.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "suite/core/dates.h"
#include "suite/services/report_services.h"
#include "support/command.h"

namespace zade {
namespace {

namespace fs = std::filesystem;

// Reads the file byte for byte, so the carriage returns the tests look for survive. A file that
// cannot be opened gives an empty string, which then fails the caller's comparison.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string run(const std::string& cmd) { return test::runCommand(cmd).text; }

// Gives each test its own small report: five column definitions, two rows and the settings queue.
// The fixture is rebuilt for every test, so a test may change qhl, qdat or q without affecting the
// next.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("zade-exp-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    qhl = {{1, "EMPLEADO", 100, "@s20"},
           {2, "apenmb", 100, "@S20"},
           {3, "NUMERO DEL AHORRO", 100, "@n012"},
           {4, "FECHA DEL DEPóSITO", 100, "@d6."},
           {5, "VALOR DE LA CUOTA", 100, "@n10"}};
    // Cells are raw text, before any picture is applied: the date is a day number, and the second
    // row has 0 for no date and an amount with a fraction.
    qdat = {{{"E001", "Muñoz Pérez José Antonio de la Cruz", "2024000001", std::to_string(dateOf(2024, 3, 15)), "150000"}},
            {{"E002", "Díaz Ana", "2024000002", "0", "1234567.4"}}};
    // Settings are found by position: the first entry lists the column numbers to export, the
    // second is the text separator.
    q = {{"1,2,3,4,5,"}, {";"}, {"Spanish"}, {""}, {"1"}, {""}, {"5"}, {"HTML|EXCEL|WORD|ASCII|XML|"}, {"REPORT"}};
  }
  // Runs after a skipped or failed test too, so those leave no files behind.
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const char* name) { return (dir / name).string(); }
  fs::path dir;
  std::vector<QhlEntry> qhl;
  std::vector<QdatEntry> qdat;
  std::vector<QEntry> q;
};

TEST_F(ExportTest, AsciiUsesTheSeparatorAndThePictures) {
  writeExport("ASCII", qhl, qdat, q, "Reporte Ahorros por Empleado", file("a.txt"));
  std::string s = slurp(file("a.txt"));
  std::istringstream in(s);
  std::string head, l1, l2;
  // getline stops at the line feed and drops it, so the \r left at the end of each expected line
  // shows that lines end in CRLF.
  std::getline(in, head);
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_EQ(head, "EMPLEADO;apenmb;NUMERO DEL AHORRO;FECHA DEL DEPóSITO;VALOR DE LA CUOTA\r");
  // @S20 cuts the name to 20 characters (not bytes); @n012 zero-fills; @d6. shows the day.
  EXPECT_EQ(l1, "E001;Muñoz Pérez José Ant;002024000001;15.03.2024;150,000\r");
  // The date of 0 prints as an empty field, hence the two separators together, and @n10 has no
  // decimals, so 1234567.4 becomes 1,234,567.
  EXPECT_EQ(l2, "E002;Díaz Ana;002024000002;;1,234,567\r");
}

TEST_F(ExportTest, ColumnSelectionChoosesAndOrdersTheColumns) {
  // The numbers are those of the column definitions, and their order is the output order: column 5
  // comes first, then 1, and the other three are left out.
  q[0].FIELDPAR = "5,1,";
  q[1].FIELDPAR = "|";
  writeExport("ASCII", qhl, qdat, q, "t", file("b.txt"));
  std::string s = slurp(file("b.txt"));
  EXPECT_EQ(s.substr(0, s.find('\r')), "VALOR DE LA CUOTA|EMPLEADO");
  EXPECT_NE(s.find("150,000|E001"), std::string::npos);
}

TEST_F(ExportTest, AsciiQuotesFieldsThatHoldTheSeparatorAQuoteOrALineBreak) {
  struct Case {
    const char* picture;  // of the one column
    const char* cell;
    const char* separator;
    const char* field;  // as written
  };
  // A quote inside a field is doubled and the field is then wrapped, so a cell holding one quote
  // is written as four.
  const Case cases[] = {
      {"@n10", "1234567", ",", "\"1,234,567\""},  // grouping commas under a comma separator
      {"@n10", "1234567", ";", "1,234,567"},
      {"", "Díaz \"el Mono\"", ";", "\"Díaz \"\"el Mono\"\"\""},
      {"", "\"", ";", "\"\"\"\""},
      {"", "Calle 5\r\nPiso 2", ";", "\"Calle 5\r\nPiso 2\""},
      {"", "a\nb", ";", "\"a\nb\""},
      {"", "a\rb", ";", "\"a\rb\""},
      {"", "a;b", ";", "\"a;b\""},
      {"", "a|b", "||", "a|b"},  // a separator of two characters is found whole
      {"", "a||b", "||", "\"a||b\""},
      {"", "sin comillas", ",", "sin comillas"},
      {"", "", ",", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<QhlEntry> one = {{1, "VALOR, EN PESOS", 100, c.picture}};
    std::vector<QdatEntry> rows = {{{c.cell}}};
    // Two entries are enough for a text export; the rest of the settings queue may be absent.
    std::vector<QEntry> settings = {{"1,"}, {c.separator}};
    std::string name = "q" + std::to_string(++n) + ".txt";
    writeExport("ASCII", one, rows, settings, "t", file(name.c_str()));
    // Headings are quoted by the same rule as cells: this one holds a comma, so only the comma
    // separator puts quotes around it.
    std::string head = std::string(c.separator) == "," ? "\"VALOR, EN PESOS\"" : "VALOR, EN PESOS";
    // Comparing the whole file also shows that the last row ends in CRLF and that nothing precedes
    // the heading.
    EXPECT_EQ(slurp(file(name.c_str())), head + "\r\n" + c.field + "\r\n") << c.cell << " / " << c.separator;
  }
}

TEST_F(ExportTest, AmountsWithCentsKeepEveryDigitInTextAndWorkbook) {
  std::vector<QhlEntry> cols = {{1, "PLANO", 100, ""}, {2, "CON CENTAVOS", 100, "@n-18.2"}};
  std::vector<QdatEntry> rows = {{{"123456789.13", "123456789.13"}}, {{"123456789012.34", "123456789012.34"}}};
  std::vector<QEntry> settings = {{"1,2,"}, {";"}};
  writeExport("ASCII", cols, rows, settings, "t", file("m.txt"));
  EXPECT_EQ(slurp(file("m.txt")),
            "PLANO;CON CENTAVOS\r\n123456789.13;123,456,789.13\r\n123456789012.34;123,456,789,012.34\r\n");
  writeExport("EXCEL", cols, rows, settings, "t", file("m.xlsx"));
  // The text export has been checked by now; only the look inside the workbook needs unzip.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip no está instalado";
  std::string sheet = run("unzip -p '" + file("m.xlsx") + "' xl/worksheets/sheet1.xml");
  // Numeric cells of the amount column, with every digit.
  for (const char* v : {"<c r=\"B2\" s=\"", "<v>123456789.13</v>", "<c r=\"B3\" s=\"", "<v>123456789012.34</v>"})
    EXPECT_NE(sheet.find(v), std::string::npos) << v << "\n" << sheet;
}

TEST_F(ExportTest, ExcelIsAWorkbookWithNumbersAndDatesAsValues) {
  writeExport("EXCEL", qhl, qdat, q, "Reporte Ahorros por Empleado", file("x.xlsx"));
  std::string bytes = slurp(file("x.xlsx"));
  ASSERT_GT(bytes.size(), 4u);
  // A workbook is a zip archive, and those begin with PK.
  EXPECT_EQ(bytes.substr(0, 2), "PK");
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip no está instalado";
  std::string list = run("unzip -l '" + file("x.xlsx") + "'");
  EXPECT_NE(list.find("xl/worksheets/sheet1.xml"), std::string::npos);
  std::string sheet = run("unzip -p '" + file("x.xlsx") + "' xl/worksheets/sheet1.xml");
  // Numbers are numeric cells (no string type), the date is its serial number.
  EXPECT_NE(sheet.find("<c r=\"E2\" s=\""), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>150000</v>"), std::string::npos) << sheet;
  // The cell keeps the fraction that the text export rounds away, because the picture only becomes
  // the cell's number format.
  EXPECT_NE(sheet.find("<v>1234567.4</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>2024000001</v>"), std::string::npos);
  EXPECT_NE(sheet.find("<v>45366</v>"), std::string::npos);  // 15 March 2024
  // A cell of type s would hold an index into the shared strings instead of a number.
  EXPECT_EQ(sheet.find("<c r=\"E2\" t=\"s\""), std::string::npos);
  std::string strings = run("unzip -p '" + file("x.xlsx") + "' xl/sharedStrings.xml");
  EXPECT_NE(strings.find("Muñoz Pérez José Ant"), std::string::npos);
  std::string styles = run("unzip -p '" + file("x.xlsx") + "' xl/styles.xml");
  EXPECT_NE(styles.find("dd.mm.yyyy"), std::string::npos);
  // Twelve zeros are the number format for @n012: the cell holds 2024000001 and the leading zeros
  // are only display.
  EXPECT_NE(styles.find("000000000000"), std::string::npos);
}

TEST_F(ExportTest, HtmlWordAndXmlCarryEscapedCells) {
  // The cell has 17 characters, within the 20 of its picture, but more once escaped. The cut must
  // come before the escaping: cutting the escaped text at 20 would lose the name after the
  // ampersand.
  qdat[1].C[1] = "<b>Díaz & Cía</b>";
  writeExport("HTML", qhl, qdat, q, "Título", file("h.html"));
  writeExport("WORD", qhl, qdat, q, "Título", file("w.doc"));
  writeExport("XML", qhl, qdat, q, "Título", file("x.xml"));
  std::string h = slurp(file("h.html")), w = slurp(file("w.doc")), x = slurp(file("x.xml"));
  // The Word document is HTML markup as well, so both files must pass the same checks.
  for (const std::string* s : {&h, &w}) {
    EXPECT_NE(s->find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(s->find("&lt;b&gt;Díaz &amp; Cía&lt;/"), std::string::npos);
    EXPECT_NE(s->find("<td class=\"n\">150,000</td>"), std::string::npos);
  }
  // rfind from position 0 can match only at the start, so nothing may come before the XML
  // declaration.
  EXPECT_EQ(x.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<REPORT", 0), 0u);
  // Elements are named by column position, since headings such as NUMERO DEL AHORRO hold spaces,
  // which XML names cannot.
  EXPECT_NE(x.find("<C1>E001</C1><C2>Muñoz Pérez José Ant</C2>"), std::string::npos);
  EXPECT_NE(x.find("&lt;b&gt;Díaz &amp; Cía&lt;/"), std::string::npos);
  EXPECT_NE(x.find("</REPORT>"), std::string::npos);
  // A format name the writer does not know throws.
  EXPECT_THROW(writeExport("PDF", qhl, qdat, q, "t", file("z")), std::runtime_error);
}

}  // namespace
}  // namespace zade
