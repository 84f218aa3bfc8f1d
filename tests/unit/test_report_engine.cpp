// The report engine: pagination, group breaks, totals, the page count, and rendering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "suite/report/page.h"
#include "suite/report/render.h"
#include "suite/report/report.h"
#include "suite/services/report_services.h"
#include "support/command.h"

namespace zade::report {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the result can be compared byte for byte with an image in memory. A file that
// cannot be opened gives an empty string.
std::string slurpFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Row {
  std::string group;
  double amount;
};

// A small report: a detail of 200 thousandths in a body of 1000 (five details a page), a
// group on the row's group, and three totals of the amount (never, per page, per group).
struct Fixture {
  ReportDef def;
  Row current;
  // The value functions capture this and read current when a band is printed or a total is added
  // to. A test therefore sets current before each print, and a Fixture must stay where it was
  // built: a copy's functions would still read the first one's row.
  explicit Fixture(bool withGroup) {
    def.body = {500, 1000, 7500, 1000};
    def.headerArea = {500, 200, 7500, 700};
    // The footer's top, 2100, is also the position by which footer() recognises its texts. Move
    // one and the other has to follow.
    def.footerArea = {500, 2100, 7500, 300};
    def.pageHeader.name = "PageHeader";
    def.pageHeader.string("?STRPGN", "Pagina xxxxx de xxxxx", {0, 0, 2000, 200});
    def.pageFooter.name = "PageFooter";
    // The order of these three controls is the order of their texts on the page, so tests read
    // footer()[0] as the report total, [1] as the page total and [2] as the page's count.
    def.pageFooter.sum("?All", "@n12", [this] { return current.amount; }, {0, 0, 1000, 200}, TotalReset::Never);
    def.pageFooter.sum("?Page", "@n12", [this] { return current.amount; }, {1000, 0, 1000, 200}, TotalReset::Page);
    def.pageFooter.countOf("?Count", "@n5", {2000, 0, 600, 200}, TotalReset::Page);
    if (withGroup) {
      Group g;
      g.name = "G";
      // The group breaks when this value differs from the previous row's, so rows must arrive
      // sorted by group or the same group would open more than once.
      g.breakValue = [this] { return current.group; };
      g.header.name = "GH";
      g.header.height = 200;
      g.header.field("?GroupName", "@s10", [this] { return "Grupo " + current.group; }, {0, 0, 2000, 200});
      g.footer.name = "GF";
      g.footer.height = 200;
      // The last argument ties the total to the group by name. It must match g.name, whose break
      // starts the sum again.
      g.footer.sum("?GroupSum", "@n12", [this] { return current.amount; }, {0, 0, 2000, 200}, TotalReset::Group, "G");
      def.groups.push_back(std::move(g));
    }
    Band d;
    d.name = "Detail";
    d.height = 200;
    d.number("?Amount", "@n10", [this] { return current.amount; }, {0, 0, 1000, 200});
    def.details.push_back(std::move(d));
  }
};

std::vector<std::string> texts(const Page& p) {
  std::vector<std::string> t;
  for (const auto& o : p.ops)
    if (o.kind == DrawOp::Text) t.push_back(o.text);
  return t;
}

// Texts of a page in print order, from its footer's position: the footer values.
std::vector<std::string> footer(const Page& p) {
  std::vector<std::string> t;
  for (const auto& o : p.ops)
    if (o.kind == DrawOp::Text && o.y == 2100) t.push_back(o.text);
  return t;
}

// Pictures pad numbers with blanks to their width, so tests compare without them. A text of blanks
// only gives an empty string, which avoids calling substr with npos.
std::string trimmed(const std::string& s) {
  auto a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Rows 1 to 12 fall five to a page. Page 2 adds 6+7+8+9+10 = 40 to the first page's 15 and shows
// 55 as the running total; page 3 adds 11+12 = 23 and shows 78 with a count of 2.
TEST(ReportEngine, PaginatesAndResetsPageTotalsButNotReportTotals) {
  Fixture f(false);
  MemorySink sink;
  ReportEngine e(f.def, sink);
  for (int i = 1; i <= 12; ++i) {
    f.current = {"", double(i)};
    e.print("Detail");
  }
  e.close();
  ASSERT_EQ(sink.pages.size(), 3u);  // 5 + 5 + 2
  // Running total, this page's total and count.
  std::vector<std::vector<std::string>> expected = {{"15", "15", "5"}, {"55", "40", "5"}, {"78", "23", "2"}};
  for (size_t p = 0; p < 3; ++p) {
    auto ft = footer(sink.pages[p]);
    ASSERT_EQ(ft.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(trimmed(ft[i]), expected[p][i]) << "página " << p + 1;
    // The engine hands over each page with the x marks still in its header, since the number of
    // pages is known only when the report ends. CONTEOPAGINAS fills them in later.
    EXPECT_EQ(texts(sink.pages[p]).front(), "Pagina xxxxx de xxxxx");
  }
  // Details stack from the body's top.
  int y = -1;
  // The first body text holding a '1' is the first row's amount, and the bounds on y keep header
  // and footer texts out of the search.
  for (const auto& o : sink.pages[0].ops)
    if (o.kind == DrawOp::Text && o.text.find('1') != std::string::npos && o.y >= 1000 && o.y < 2000) {
      y = o.y;
      break;
    }
  EXPECT_EQ(y, 1000);
}

// Group A takes a header, two details and a footer, and B's header is the fifth band, which fills
// page 1. B's detail and footer go to page 2, so one report covers a break in mid page and a group
// that runs over two pages.
TEST(ReportEngine, GroupsBreakOnTheirValueWithTheirOwnTotals) {
  Fixture f(true);
  MemorySink sink;
  ReportEngine e(f.def, sink);
  for (Row r : std::vector<Row>{{"A", 1}, {"A", 2}, {"B", 10}}) {
    f.current = r;
    e.print("Detail");
  }
  // No later row comes to close group B, so it is close() that prints its footer, and then the
  // last page's footer.
  e.close();
  // A: header, 2 details, footer (3), then B's header on the same page (5 bands a page).
  std::vector<std::string> all;
  for (auto& p : sink.pages)
    for (auto& o : p.ops)
      if (o.kind == DrawOp::Text && o.y >= 1000 && o.y < 2000) all.push_back(trimmed(o.text));
  std::vector<std::string> expected = {"Grupo A", "1", "2", "3", "Grupo B", "10", "10"};
  EXPECT_EQ(all, expected);
  ASSERT_EQ(sink.pages.size(), 2u);
  EXPECT_EQ(trimmed(footer(sink.pages[1])[0]), "13");  // report total over both groups
}

// A footer closes its group after the next group's first row is loaded: its fields still
// show the group they close, and the header of the next group shows the new one.
TEST(ReportEngine, GroupFooterFieldsShowTheGroupTheyClose) {
  Fixture f(true);
  Group& g = f.def.groups[0];
  // These read the live row, which already belongs to the next group when the footer prints. Group
  // A's footer must still show "Fin A" and 2, although current holds B and 10 by then.
  g.footer.field("?GroupOf", "@s10", [&f] { return "Fin " + f.current.group; }, {2000, 0, 2000, 200});
  g.footer.number("?LastAmount", "@n5", [&f] { return f.current.amount; }, {4000, 0, 1000, 200});
  MemorySink sink;
  ReportEngine e(f.def, sink);
  // C has no row after it, so its footer goes through close() and not through a break. Both ways
  // must show the closing group's own last row.
  for (Row r : std::vector<Row>{{"A", 1}, {"A", 2}, {"B", 10}, {"C", 7}}) {
    f.current = r;
    e.print("Detail");
  }
  e.close();
  std::vector<std::string> all;
  for (auto& p : sink.pages)
    for (auto& o : p.ops)
      if (o.kind == DrawOp::Text && o.y >= 1000 && o.y < 2000) all.push_back(trimmed(o.text));
  std::vector<std::string> expected = {"Grupo A", "1", "2", "3", "Fin A", "2", "Grupo B", "10", "10", "Fin B",
                                       "10", "Grupo C", "7", "7", "Fin C", "7"};
  EXPECT_EQ(all, expected);
}

TEST(ReportEngine, AmountsWithCentsPrintWholeOnTheLineAndInTheTotals) {
  Fixture f(false);
  // Beside the fixture's whole-unit columns: the amount with no picture and with cents.
  f.def.details[0].number("?Plain", "", [&f] { return f.current.amount; }, {1000, 0, 2000, 200});
  f.def.details[0].number("?Cents", "@n-18.2", [&f] { return f.current.amount; }, {3000, 0, 2000, 200});
  // Added after the fixture's three footer controls, these two sums come out as footer()[3] and
  // [4].
  f.def.pageFooter.sum("?PlainSum", "", [&f] { return f.current.amount; }, {3000, 0, 2000, 200}, TotalReset::Never);
  f.def.pageFooter.sum("?CentsSum", "@n-18.2", [&f] { return f.current.amount; }, {5000, 0, 2000, 200},
                       TotalReset::Never);
  struct Line {
    double amount;
    const char *whole, *plain, *cents;  // through @n10, no picture, @n-18.2
  };
  // Amounts wider than @n10 print whole all the same, never as '#'.
  const Line lines[] = {{123456789.13, "123,456,789", "123456789.13", "123,456,789.13"},
                        {123456789012.34, "123,456,789,012", "123456789012.34", "123,456,789,012.34"},
                        {0.05, "0", "0.05", "0.05"}};
  MemorySink sink;
  ReportEngine e(f.def, sink);
  for (const auto& l : lines) {
    f.current = {"", l.amount};
    e.print("Detail");
  }
  e.close();
  ASSERT_EQ(sink.pages.size(), 1u);
  std::vector<std::vector<std::string>> printed(std::size(lines));
  // Details are 200 high from y 1000, so the row index follows from the position: a text at 1400
  // belongs to row 2. Within a row the texts keep the order of the controls: whole, plain, cents.
  for (const auto& o : sink.pages[0].ops)
    if (o.kind == DrawOp::Text && o.y >= 1000 && o.y < 2000) printed[(o.y - 1000) / 200].push_back(trimmed(o.text));
  for (size_t i = 0; i < std::size(lines); ++i)
    EXPECT_EQ(printed[i], (std::vector<std::string>{lines[i].whole, lines[i].plain, lines[i].cents}))
        << lines[i].plain;
  auto ft = footer(sink.pages[0]);
  ASSERT_EQ(ft.size(), 5u);
  // 123456789.13 + 123456789012.34 + 0.05 = 123580245801.52. The cents must survive beside twelve
  // digits of whole units, both without a picture and with one.
  EXPECT_EQ(trimmed(ft[3]), "123580245801.52");
  EXPECT_EQ(trimmed(ft[4]), "123,580,245,801.52");
}

TEST(ReportEngine, ANumberTooWideForItsPictureShowsWholeInThePicturesStyle) {
  struct Case {
    const char* picture;
    double value;
    const char* shown;
  };
  const Case cases[] = {
      {"@n12", 2934963200000, "2,934,963,200,000"},  // balances of a million plans
      {"@n10", -12345678901, "-12,345,678,901"},
      {"@n6.2", 12345.678, "12,345.68"},
      {"@n-6.2", -12345.678, "-12,345.68"},
      {"@n06", 1234567, "1234567"},
      {"@n012", 1234567890123, "1234567890123"},
      {"@n12", 123456, "     123,456"},  // one that fits keeps its width
  };
  for (const auto& c : cases) {
    ReportControl n;
    n.type = ReportControl::Field;
    n.picture = c.picture;
    n.numberValue = [&c] { return c.value; };
    EXPECT_EQ(shownValue(n), c.shown) << c.picture;
    ReportControl total = n;
    total.total = TotalKind::Sum;
    total.sum = MoneySum(c.value);
    EXPECT_EQ(shownValue(total), c.shown) << c.picture;
  }
}

// Turning swaps the sides to 11000 by 8500. The top margin of 2000 and the 1000 left at the bottom
// stay, so the body shrinks to 5500 and holds five details: 5+5+2 makes three pages, against 8+4
// on two upright ones.
TEST(ReportEngine, ATurnedPageLaysTheBandsOutOnItsOwnSize) {
  // Twelve details of 1000: the upright body of 8000 holds 8 a page, the turned one 5.
  for (bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "horizontal" : "vertical");
    ReportDef d;
    d.landscape = landscape;
    d.body = {500, 2000, 7500, 8000};  // 1000 left at the bottom
    d.headerArea = {500, 200, 7500, 1700};
    d.footerArea = {500, 10200, 7500, 400};
    d.pageHeader.name = "PageHeader";
    d.pageHeader.string("?Title", "Titulo", {0, 0, 2000, 200});
    d.pageFooter.name = "PageFooter";
    d.pageFooter.countOf("?Count", "@n5", {0, 0, 1000, 200}, TotalReset::Never);
    Band det;
    det.name = "Detail";
    det.height = 1000;
    det.string("?Line", "Linea", {0, 0, 1000, 200});
    d.details.push_back(std::move(det));
    MemorySink sink;
    ReportEngine e(d, sink);
    for (int i = 0; i < 12; ++i) e.print("Detail");
    e.close();
    ASSERT_EQ(sink.pages.size(), landscape ? 3u : 2u);
    int lines = 0;
    for (const auto& p : sink.pages) {
      EXPECT_EQ(p.width, landscape ? 11000 : 8500);
      EXPECT_EQ(p.height, landscape ? 8500 : 11000);
      bool footerSeen = false;
      for (const auto& o : p.ops) {
        EXPECT_LE(o.y + o.h, p.height) << o.text;
        // Moved to the middle of the wider page.
        EXPECT_GE(o.x, landscape ? 1750 : 500) << o.text;
        if (o.text == "Linea") ++lines;
        // Neither the title nor the detail line holds a digit, so a text with one can only be the
        // footer's count.
        if (o.x >= 500 && o.text.find_first_of("0123456789") != std::string::npos) {
          footerSeen = true;
          // Upright, the footer starts 11000 - 10200 = 800 above the bottom edge. On the turned
          // page the same distance gives 8500 - 800 = 7700.
          EXPECT_EQ(o.y, landscape ? 7700 : 10200);  // as far from the bottom as upright
        }
      }
      EXPECT_TRUE(footerSeen);
    }
    EXPECT_EQ(lines, 12);
  }
}

TEST(ReportEngine, NewPageAfterAGroupFooterAndAnEmptyReportStillHasAPage) {
  Fixture f(true);
  // The page ends after each group's footer. With two groups that makes two pages, as long as the
  // break is left pending until another band needs to print.
  f.def.band("GF")->pageAfter = true;
  MemorySink sink;
  ReportEngine e(f.def, sink);
  for (Row r : std::vector<Row>{{"A", 1}, {"B", 2}}) {
    f.current = r;
    e.print("Detail");
  }
  e.close();
  EXPECT_EQ(sink.pages.size(), 2u);  // no empty page after the last footer

  Fixture empty(false);
  MemorySink none;
  ReportEngine e2(empty.def, none);
  // Closing without printing any row still gives one page, with its footer and a total of 0.
  e2.close();
  ASSERT_EQ(none.pages.size(), 1u);
  EXPECT_EQ(trimmed(footer(none.pages[0])[0]), "0");
  // A closed engine refuses more rows with an exception, so a late print cannot go unnoticed.
  EXPECT_THROW(e2.print("Detail"), std::logic_error);
}

TEST(ReportEngine, PageListFilesKeepEveryTextAndThePageCountIsWrittenIn) {
  // The process number keeps runs at the same time out of each other's directory.
  auto dir = fs::temp_directory_path() / ("zade-rpt-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Page p;
  p.width = 11000;
  p.height = 8500;
  DrawOp t;
  t.text = "Pagina xxxxx de xxxxx";
  p.ops.push_back(t);
  // The tab, the backslash and the line break check that such characters inside a text are not
  // taken for the list's own structure when it is read back.
  t.text = "Señor Muñoz\tcon tabulador\\ y\nlínea";
  t.font = {"Times New Roman", 11, Bold | Italic, 0x112233};
  t.align = Align::Right;
  p.ops.push_back(t);
  std::string png = (dir / "p1.png").string();
  // The list's file name is derived from the image's, so callers need to keep only the image path.
  // No image exists yet at this point.
  writePage(p, pageListFile(png));
  Page back = readPage(pageListFile(png));
  ASSERT_EQ(back.ops.size(), 2u);
  EXPECT_EQ(back.width, 11000);
  EXPECT_EQ(back.ops[1].text, p.ops[1].text);
  EXPECT_EQ(back.ops[1].font.face, "Times New Roman");
  EXPECT_EQ(back.ops[1].font.style, Bold | Italic);
  EXPECT_EQ(back.ops[1].font.color, 0x112233u);
  EXPECT_EQ(back.ops[1].align, Align::Right);

  // The arguments are the page count and then the page's own number, while the text shows them the
  // other way round: "Pagina 3 de 12". The list file itself is rewritten, as the next read shows.
  EXPECT_TRUE(CONTEOPAGINAS(png, 12, 3));
  EXPECT_EQ(readPage(pageListFile(png)).ops[0].text, "Pagina 3 de 12");
  // The image is drawn only when something asks for it, from the list as it now stands.
  EXPECT_FALSE(fs::exists(png));
  ASSERT_TRUE(drawPageImage(png));
  std::ifstream img(png, std::ios::binary);
  char sig[4] = {};
  img.read(sig, 4);
  // A PNG file opens with a byte that is not text, followed by the letters PNG, so the comparison
  // starts at the second byte.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  // The image in memory and the one on disk come from the same list and must match byte for byte,
  // so drawing may not put anything variable, such as a time, into the file.
  EXPECT_EQ(pngBytes(readPage(pageListFile(png))), slurpFile(png));
  EXPECT_FALSE(CONTEOPAGINAS((dir / "missing.png").string(), 1, 1));
  EXPECT_FALSE(drawPageImage((dir / "missing.png").string()));
  fs::remove_all(dir);
}

// A run's pages in one spool file: read back by their names as they were written, the page
// count's new version read in place of the first, images drawn from them, and nothing of the
// spool left once it ends.
TEST(ReportEngine, SpooledPagesAreReadByTheirNamesAndDrawnFrom) {
  auto dir = fs::temp_directory_path() / ("zade-spool-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto name = [&](int i) { return (dir / ("pagina" + std::to_string(i) + ".png")).string(); };
  {
    PageSpool spool(dir.string());
    // Enough pages, each with a long text, for the spool to write to its file several times.
    for (int i = 1; i <= 300; ++i) {
      Page p;
      p.width = 8500 + i;
      DrawOp t;
      t.text = "Pagina xxxxx de xxxxx";
      p.ops.push_back(t);
      t.text = "Señor Muñoz\tcon tabulador\\ y\nlínea " + std::string(4000, 'x') + std::to_string(i);
      t.font = {"Times New Roman", 11, Bold | Italic, 0x112233};
      t.align = Align::Right;
      t.x = -i;
      t.fill = true;
      p.ops.push_back(t);
      DrawOp rule;  // the shortest operation there is
      rule.kind = DrawOp::Line;
      rule.font.face.clear();
      p.ops.push_back(rule);
      spool.add(p, pageListFile(name(i)));
    }
    EXPECT_EQ(spool.pages(), 300);
    EXPECT_FALSE(fs::exists(pageListFile(name(1))));  // no file per page
    for (int i : {1, 150, 300}) {
      ASSERT_TRUE(pageExists(pageListFile(name(i))));
      Page back = readPage(pageListFile(name(i)));
      ASSERT_EQ(back.ops.size(), 3u);
      EXPECT_EQ(back.ops[2].kind, DrawOp::Line);
      EXPECT_EQ(back.width, 8500 + i);
      EXPECT_EQ(back.ops[1].text, "Señor Muñoz\tcon tabulador\\ y\nlínea " + std::string(4000, 'x') + std::to_string(i));
      EXPECT_EQ(back.ops[1].font.face, "Times New Roman");
      EXPECT_EQ(back.ops[1].font.style, Bold | Italic);
      EXPECT_EQ(back.ops[1].font.color, 0x112233u);
      EXPECT_EQ(back.ops[1].align, Align::Right);
      EXPECT_EQ(back.ops[1].x, -i);
      EXPECT_TRUE(back.ops[1].fill);
    }
    // The image is drawn from the spooled page; the count rewrites the page in the spool and
    // its image, drawn before the count, goes.
    ASSERT_TRUE(drawPageImage(name(2)));
    EXPECT_TRUE(CONTEOPAGINAS(name(2), 300, 2));
    EXPECT_EQ(readPage(pageListFile(name(2))).ops[0].text, "Pagina 2 de 300");
    EXPECT_FALSE(fs::exists(name(2)));
    ASSERT_TRUE(drawPageImage(name(2)));
    EXPECT_EQ(pngBytes(readPage(pageListFile(name(2)))), slurpFile(name(2)));
    EXPECT_TRUE(CONTEOPAGINAS(name(300), 300, 300));
    EXPECT_EQ(readPage(pageListFile(name(300))).ops[0].text, "Pagina 300 de 300");
    // A name the spool does not hold is an ordinary file.
    EXPECT_FALSE(pageExists(pageListFile(name(301))));
    EXPECT_THROW(readPage(pageListFile(name(301))), std::runtime_error);
  }
  EXPECT_FALSE(pageExists(pageListFile(name(1))));
  EXPECT_FALSE(fs::exists(dir / "paginas.zps"));
  fs::remove_all(dir);
}

bool haveTool(const char* t) { return std::system((std::string("command -v ") + t + " >/dev/null 2>&1").c_str()) == 0; }

std::string run(const std::string& cmd) { return test::runCommand(cmd).text; }

TEST(ReportRender, PdfIsValidWithSpanishTextAndTheLogo) {
  auto dir = fs::temp_directory_path() / ("zade-pdf-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string pdfPath = (dir / "r.pdf").string();
  // A registered image stands for the default logo; an unknown one is skipped.
  Page p;
  DrawOp img;
  img.kind = DrawOp::Image;
  img.x = 100;
  img.y = 100;
  img.w = 1000;
  img.h = 600;
  // The first operation names an image that is not registered. It must be passed over without
  // spoiling the page, whose text is looked for further down.
  img.text = "NO-EXISTE.JPG";
  p.ops.push_back(img);
  DrawOp t;
  t.x = 1500;
  t.y = 200;
  t.w = 4000;
  t.h = 200;
  t.text = "Año de la señora Muñoz: acción";
  p.ops.push_back(t);
  {
    PdfWriter pdf(pdfPath);
    pdf.addPage(p);
    // Each page carries its own size to the writer, so one document can mix upright and landscape
    // pages.
    p.width = 11000;
    p.height = 8500;  // landscape
    pdf.addPage(p);
    pdf.finish();
    EXPECT_EQ(pdf.pages(), 2);
  }
  std::ifstream f(pdfPath, std::ios::binary);
  std::string head(5, '\0');
  f.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  if (!haveTool("pdftotext") || !haveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils no está instalado";
  std::string text = run("pdftotext '" + pdfPath + "' -");
  EXPECT_NE(text.find("Año de la señora Muñoz: acción"), std::string::npos) << text;
  std::string info = run("pdfinfo '" + pdfPath + "'");
  auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos);
  // The six characters of "Pages:" are stepped over, and atoi skips the blanks before the number.
  EXPECT_EQ(std::atoi(info.c_str() + at + 6), 2) << info;
  // Drawing every page at 10 dots per inch is a cheap way to have a second program walk through
  // the whole document. Only its exit status matters.
  EXPECT_EQ(std::system(("pdftoppm -r 10 -png '" + pdfPath + "' '" + (dir / "x").string() + "' 2>/dev/null").c_str()), 0);
  fs::remove_all(dir);
}

// Texts are drawn as glyphs straight from each thread's layout: a page must come out the same
// on any thread and with threads drawing at once, in every face, style, alignment and fit.
TEST(ReportRender, PageImagesAreTheSameOnEveryThread) {
  Page p;
  const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Arial Narrow"};
  const char* texts[] = {"Muñoz Peña José", "1,234,567.89", "   12.00", "Un texto largo que no cabe en su lugar"};
  int y = 100;
  for (const char* face : faces)
    for (int t = 0; t < 4; ++t)
      for (int style = 0; style < 8; ++style) {
        DrawOp o;
        o.text = texts[t];
        // Sizes run from 6 to 14 and the styles from 0 to 7, each style with a colour of its own.
        // Mixed this way, neighbouring texts differ in nearly everything, so state left over from
        // one text would show in the next.
        o.font = {face, 6 + (t * 3 + style) % 9, style, 0x203040u * static_cast<unsigned>(style)};
        o.align = static_cast<Align>((t + style) % 3);
        o.x = 200 + (t * 1900 + style * 97) % 6000;
        o.y = y;
        // The long text gets half the width of the others so that it has to go through the fitting
        // as well.
        o.w = t == 3 ? 900 : 1800;
        o.h = style % 2 ? 120 : 0;
        p.ops.push_back(o);
        y = y > 10600 ? 100 : y + 80;
      }
  // Drawn before any thread starts, this is the reference for the rest.
  const std::string alone = pngBytes(p);
  ASSERT_GT(alone.size(), 1000u);
  // The vector has its full size before the threads start, and each thread writes only its own
  // element while p is just read. No lock is needed, and the results are read after the joins.
  std::vector<std::string> drawn(16);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < drawn.size(); ++i) threads.emplace_back([&, i] { drawn[i] = pngBytes(p); });
  for (auto& t : threads) t.join();
  // Compared inside EXPECT_TRUE so that a failure prints the thread's number and not two whole
  // images.
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_TRUE(drawn[i] == alone) << "hilo " << i;

}

// The Liberation faces have the same character widths as the ones they replace, so lines keep
// their length. The name is matched without regard to case, and an empty one gets the sans face.
TEST(ReportRender, ArialLayoutsGetTheMetricCompatibleFace) {
  EXPECT_EQ(faceFor("Arial"), "Liberation Sans");
  EXPECT_EQ(faceFor("arial"), "Liberation Sans");
  EXPECT_EQ(faceFor("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(faceFor("Courier New"), "Liberation Mono");
  EXPECT_EQ(faceFor(""), "Liberation Sans");
}

TEST(ReportRender, TextsFitTheirPlaceShrinkingFirstAndClippingOnlyBelowTheSmallestSize) {
  struct Case {
    const char* text;
    Align align;
    int w, h, size;
    bool shrinks, clipped;
  };
  const Case cases[] = {
      {"     2,934,963,200,000", Align::Right, 1200, 200, 8, false, false},  // the padding does not count
      {"2,934,963,200,000", Align::Right, 700, 200, 8, true, false},
      {"2,934,963,200,000", Align::Right, 700, 200, 72, true, false},      // too tall as well
      {"2,934,963,200,000", Align::Right, 200, 200, 8, true, true},        // not even at the smallest size
      {"Apellidos Nombre", Align::Center, 2000, 200, 10, false, false},
  };
  for (const auto& c : cases) {
    DrawOp o;
    o.text = c.text;
    o.align = c.align;
    o.x = 1000, o.y = 500, o.w = c.w, o.h = c.h;
    o.font.face = "Courier New";
    o.font.size = c.size;
    TextFit f = fitText(o);
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.w) + " " + std::to_string(c.size));
    EXPECT_EQ(f.size < c.size, c.shrinks) << f.size;
    EXPECT_EQ(f.clipped, c.clipped);
    EXPECT_GE(f.size, std::min<double>(c.size, kSmallestTextSize));
    EXPECT_GE(f.left, o.x);
    EXPECT_LE(f.right, o.x + o.w);
    if (!c.clipped) {
      EXPECT_LE(f.height, o.h);
    }
    if (c.align == Align::Right) {
      EXPECT_EQ(f.right, o.x + o.w);
    }
  }
}

// Linux reports the resident memory in kB on the VmRSS line, and atol skips the blanks before it.
// Without that line the result is 0.
long residentKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Streams pages straight from the engine into a PDF: what stays in memory is one page.
class PdfSink : public PageSink {
 public:
  explicit PdfSink(PdfWriter& w) : w_(w) {}
  // The page is written at once and only its number of operations is remembered. The writer is
  // held by reference and must outlive the sink.
  void pageDone(Page&& p, int) override {
    maxOps = std::max(maxOps, p.ops.size());
    w_.addPage(p);
  }
  size_t maxOps = 0;
 private:
  PdfWriter& w_;
};

TEST(ReportRender, MemoryDoesNotGrowWithThePages) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory aside, so the process grows anyway";
#endif
  auto dir = fs::temp_directory_path() / ("zade-mem-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Fixture f(true);
  PdfWriter pdf((dir / "m.pdf").string());
  PdfSink sink(pdf);
  ReportEngine e(f.def, sink);
  long at200 = 0;
  for (int i = 0; i < 15000; ++i) {
    // Seven rows share each group, so headers and footers keep coming: 15000 details and 2143
    // groups make 19286 bands, close to 3860 pages at five bands each.
    f.current = {std::to_string(i / 7), double(i)};
    e.print("Detail");
    // Page 200 is late enough for fonts and buffers to be loaded already. The count stays at 200
    // for several rows, and the test on at200 keeps the first measure.
    if (e.pages() == 200 && !at200) at200 = residentKb();
  }
  e.close();
  long atEnd = residentKb();
  EXPECT_GT(e.pages(), 2500);
  // A full page has one header text, five body texts and three footer texts, nine in all, so 12
  // leaves a little room but none for a second page.
  EXPECT_LE(sink.maxOps, 12u);  // one page's operations, whatever the page number
  // Thousands of pages later the process holds about what it held at page 200.
  EXPECT_LT(atEnd - at200, 40 * 1024) << "KB at page 200: " << at200 << ", at the end: " << atEnd;
  pdf.finish();
  fs::remove_all(dir);
}

// A disk that refuses the pages (here one that is always full): the report is told the disk is
// full in words a clerk can pass on, naming neither the server's path nor the session.
TEST(ReportEngine, AFullDiskIsReportedWithoutThePathOrTheSession) {
  auto dir = fs::temp_directory_path() / ("zade-spool-lleno-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink("/dev/full", dir / "paginas.zps");
  try {
    PageSpool spool(dir.string());
    Page p;
    DrawOp t;
    t.text = std::string(8000, 'x');
    p.ops.push_back(t);
    for (int i = 1; i <= 300; ++i) spool.add(p, (dir / ("pagina" + std::to_string(i) + ".zpl")).string());
    ADD_FAILURE() << "the pages went nowhere without a word";
  } catch (const StorageError& e) {
    EXPECT_TRUE(e.diskFull);
    EXPECT_STREQ(e.what(), "No hay espacio en el disco del servidor para el informe; avise al administrador");
  }
  EXPECT_TRUE(fs::exists("/dev/full")) << "the spool removes its own name only";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zade::report
