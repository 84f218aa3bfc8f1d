// How the two savings reports lay out their pages, and what a user is told around a run: the
// turned page, the totals of the largest company the benchmarks generate, any font and size the
// set-up allows, the progress window once the preview opens, an empty range, the file of
// "Disco" and the export's headings.
#include <regex>

#include "module/module_vars.h"
#include "reports_fixture.h"
#include "suite/report/render.h"

namespace zade::test {
namespace {

namespace fs = std::filesystem;

struct Look {
  bool landscape = false;
  std::string face;  // empty: the report's own fonts
  int size = 8;
  int style = 0;
};

class ReportLayout : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // The pages themselves, besides the fixture's lines.
    auto lines = ReportFrame::afterRun;
    ReportFrame::afterRun = [this, lines](ReportFrame& r) {
      lines(r);
      raw.clear();
      for (const auto& p : r.pageList) raw.push_back(report::readPage(pageListFile(p)));
    };
  }

  // A set-up answered with the given destination, file, orientation and font.
  void setUpWith(const Look& look, const std::string& destination = "Impresora", const std::string& file = "salida") {
    registerProcedure("O_GETDEV", [look, destination, file](const std::vector<std::string>&) {
      KRF.DESTINO = destination;
      KRF.TMPFILE = file;
      KRF.NCOPIAS = 1;
      KRF.LANDSCAPE = look.landscape ? 1 : 0;
      KRF.SLCFONT = look.face.empty() ? 0 : 1;
      KRF.TYPEFACE = look.face;
      KRF.FONTSIZE = look.size;
      KRF.FONTSTYLE = look.style;
      KRF.FONTCOLOR = 0;
      GLOBALREQUEST() = 0;
    });
  }

  // Runs one of the two reports over every plan of the fixture; the preview stays open.
  void runReport(const std::string& report) {
    run = {};
    GLO.E_D = "E001";
    GLO.E_H = "E999";
    ZGLO.CPTO_D = "0010";
    ZGLO.CPTO_H = "0020";
    ui().start(report);
  }

  // Seven employees with ten plans each, in two concepts.
  void seventyPlans() {
    Transaction tr;
    addConcept("0010", "Ahorro navideño");
    addConcept("0020", "Ahorro vivienda");
    for (int e = 1; e <= 7; ++e) {
      std::string code = "E00" + std::to_string(e);
      employee(code, "Apellido" + std::to_string(e), "Nombre");
      for (int p = 1; p <= 10; ++p)
        plan("2024" + zeroFill(e * 100 + p, 8), code, p % 2 ? "0010" : "0020", 1000 * p, 10000 * p);
    }
    tr.commit();
    drivingRow();
  }

  // Two plans that together hold the sums of the benchmarks' largest company (a million plans:
  // instalments of 10,000 to 500,000 and balances of up to 23 of them), with the longest name
  // the report prints.
  void largestCompanyTotals() {
    Transaction tr;
    addConcept("0010", "Ahorro navideño con el nombre más largo");
    employee("E001", "Castañeda Rodríguez De La Peña", "María José Ángela");
    employee("E002", "Muñoz", "Iñaki");
    plan("202400000001", "E001", "0010", 127500000000, 1467481600000);
    plan("202400000002", "E002", "0010", 127500000000, 1467481600000);
    tr.commit();
    drivingRow();
  }

  std::vector<report::Page> raw;
};

bool isNumber(const std::string& t) { return std::regex_match(t, std::regex(" *-?[0-9][0-9,.]*")); }

TEST_F(ReportLayout, TurnedPagesKeepEveryPlanAndTheTotals) {
  struct Case {
    const char* report;
    bool landscape;
  };
  const Case cases[] = {{"TNHE:AHE600R", false}, {"TNHE:AHE600R", true}, {"TNHE:AHE610R", false},
                        {"TNHE:AHE610R", true}};
  seventyPlans();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.report) + (c.landscape ? " horizontal" : " vertical"));
    setUpWith(Look{c.landscape});
    runReport(c.report);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(details().size(), 70u);
    ASSERT_GE(raw.size(), 2u);
    for (size_t i = 0; i < raw.size(); ++i) {
      const report::Page& p = raw[i];
      EXPECT_EQ(p.width, c.landscape ? 11000 : 8500);
      EXPECT_EQ(p.height, c.landscape ? 8500 : 11000);
      for (const auto& o : p.ops) {
        EXPECT_GE(o.x, 0) << o.text;
        EXPECT_LE(o.x + o.w, p.width) << o.text;
        EXPECT_LE(o.y + o.h, p.height) << o.text << " página " << i + 1;
      }
      EXPECT_NE(lineStarting(i, "Totales"), "") << "página " << i + 1;
    }
    // 1000 to 10000 for each of seven employees, and ten times that.
    EXPECT_EQ(lineStarting(raw.size() - 1, "Totales"), "Totales...|385,000|3,850,000");
    ui().press("?Close");
  }
}

TEST_F(ReportLayout, TotalsOfTheLargestCompanyPrintWholeAndNoNumberPrintsAsHashes) {
  largestCompanyTotals();
  for (const char* report : {"TNHE:AHE600R", "TNHE:AHE610R"}) {
    SCOPED_TRACE(report);
    setUpWith(Look{});
    runReport(report);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|255,000,000,000|2,934,963,200,000");
    if (std::string(report) == "TNHE:AHE610R") {
      EXPECT_EQ(lineStarting(0, "Total Concepto"), "Total Concepto|255,000,000,000|2,934,963,200,000");
    }
    // The instalment is larger than its picture holds: it prints whole all the same.
    ASSERT_EQ(details().size(), 2u);
    EXPECT_NE(details()[0].find("|127,500,000,000|1,467,481,600,000|A"), std::string::npos) << details()[0];
    for (const auto& p : run.pages)
      for (const auto& l : p) EXPECT_EQ(l.find('#'), std::string::npos) << l;
    ui().press("?Close");
  }
}

TEST_F(ReportLayout, NoTextReachesIntoAnotherInAnyFontAndSize) {
  largestCompanyTotals();
  std::vector<Look> looks = {Look{}, Look{true}};
  for (const char* face : {"Arial", "Times New Roman", "Courier New"})
    for (int size : {4, 8, 10, 14, 72}) looks.push_back(Look{false, face, size, size == 10 ? 1 : 0});
  for (const char* report : {"TNHE:AHE600R", "TNHE:AHE610R"}) {
    for (const Look& look : looks) {
      SCOPED_TRACE(std::string(report) + " " + (look.face.empty() ? "propia" : look.face) + " " +
                   std::to_string(look.size));
      setUpWith(look);
      runReport(report);
      ASSERT_TRUE(run.completed);
      for (const report::Page& p : raw) {
        std::vector<const report::DrawOp*> texts;
        for (const auto& o : p.ops)
          if (o.kind == report::DrawOp::Text) texts.push_back(&o);
        for (const report::DrawOp* o : texts) {
          report::TextFit f = report::fitText(*o);
          EXPECT_GE(f.left, o->x) << o->text;
          EXPECT_LE(f.right, o->x + o->w) << o->text;
          EXPECT_LE(f.height, o->h) << o->text;
          // A number is never cut: it shrinks until it fits.
          if (isNumber(o->text)) {
            EXPECT_FALSE(f.clipped) << o->text;
          }
        }
        // Each text has a place of its own.
        for (size_t i = 0; i < texts.size(); ++i)
          for (size_t j = i + 1; j < texts.size(); ++j) {
            const report::DrawOp &a = *texts[i], &b = *texts[j];
            bool rows = a.y < b.y + b.h && b.y < a.y + a.h;
            bool columns = a.x < b.x + b.w && b.x < a.x + a.w;
            EXPECT_FALSE(rows && columns) << "\"" << a.text << "\" y \"" << b.text << "\"";
          }
      }
      ui().press("?Close");
    }
  }
}

TEST_F(ReportLayout, TheProgressWindowClosesWhenThePreviewOpens) {
  seventyPlans();
  setUpWith(Look{});
  runReport("TNHE:AHE600R");
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  EXPECT_FALSE(ui().isOpen("TNHE:AHE600R"));
  ui().press("?Close");
  EXPECT_FALSE(ui().isOpen("TNHE:AHE600R"));
}

TEST_F(ReportLayout, AnEmptyRangeTellsTheUserAndSaysSoOnThePage) {
  struct Case {
    const char* selection;
    const char *from, *to;
    const char* said;
  };
  const Case cases[] = {
      {"AHE600", "", "", "Empleado desde (en blanco) hasta (en blanco)"},
      {"AHE600", "X001", "X999", "Empleado desde X001 hasta X999"},
      {"AHE610", "0090", "0099", "Concepto desde 0090 hasta 0099"},
  };
  seventyPlans();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selection) + " " + c.from + "-" + c.to);
    run = {};
    setUpWith(Look{});
    // Codes that exist nowhere, as the previous run left them (typing them opens the lists).
    bool byEmployee = std::string(c.selection) == "AHE600";
    (byEmployee ? GLO.E_D : ZGLO.CPTO_D) = c.from;
    (byEmployee ? GLO.E_H : ZGLO.CPTO_H) = c.to;
    ui().start(c.selection);
    ui().press("?Button4");
    ASSERT_TRUE(ui().hasDialog());
    EXPECT_EQ(ui().dialogText(), std::string("No hay ahorros en el rango indicado|") + c.said);
    ui().answer(Button::Ok);
    ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
    EXPECT_TRUE(details().empty());
    ASSERT_EQ(run.pages.size(), 1u);
    EXPECT_EQ(lineStarting(0, "No hay"), std::string("No hay ahorros en el rango indicado: ") + c.said);
    ui().press("?Close");
    ui().press("?Close");
  }
}

TEST_F(ReportLayout, DiscoNamesItsFileAsAPdf) {
  struct Case {
    const char *typed, *written;
  };
  const Case cases[] = {{"disco_salida", "disco_salida.pdf"}, {"informe.pdf", "informe.pdf"}, {"Informe.PDF", "Informe.PDF"}};
  seventyPlans();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    setUpWith(Look{}, "Disco", c.typed);
    runReport("TNHE:AHE600R");
    ui().press("?Print");
    EXPECT_EQ(slurp(out(c.written)).substr(0, 5), "%PDF-");
    EXPECT_TRUE(offered("download", c.written));
    if (std::string(c.typed) != c.written) {
      EXPECT_FALSE(fs::exists(out(c.typed)));
    }
    ui().press("?Close");
  }
}

TEST_F(ReportLayout, ExportHeadingsAreWrittenInCapitals) {
  seventyPlans();
  setUpWith(Look{});
  runReport("TNHE:AHE600R");
  ui().press("?Exportacion");
  ui().type("?Formato", "ASCII");
  ui().press("?Exportar");
  std::string e = slurp(out("tnhe_Ahe600r.txt"));
  EXPECT_EQ(e.substr(0, e.find_first_of("\r\n")),
            "EMPLEADO;apenmb;CONCEPTO NÓMINA;NUMERO DEL AHORRO;FECHA DEL DEPÓSITO;FECHA DEL ÚLTIMO AHORRO;"
            "VALOR DE LA CUOTA;ACUMULADO;ESTADO  ACTIVO, 1 SUSPENDIDO");
  ui().press("?Close");
}

}  // namespace
}  // namespace zade::test
