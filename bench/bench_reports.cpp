// Report rendering: a savings-by-employee layout (common header with the logo, 39 detail
// lines of nine fields, running totals) through the whole end of a run as the report frame
// does it: the engine spools each page's display list, then every page gets its page count
// and its PDF page. Page images are drawn only when asked for; one benchmark draws them all
// to show what that saves. The baseline draws the same text runs of the same rows with cairo
// and pango directly, no engine. Reports at once run on threads of their own, as sessions
// do. Rates are pages per second; the peak resident memory of the process, and that of the
// largest drawing child so far, are counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "report_floor_drawing.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/report/page.h"
#include "suite/report/render.h"
#include "suite/report/report.h"
#include "suite/services/report_services.h"

namespace zade {
// Keeps the module (and its default logo) linked in.
void Tnhe_Ahe600r();
void (*volatile reportsModuleLink)() = &Tnhe_Ahe600r;
}  // namespace zade

namespace {

using namespace zade;
using namespace zade::report;
namespace fs = std::filesystem;

struct Line {
  int n = 0;
  std::string name;
};

// The largest peak of the drawing children reaped so far (they draw the PDFs and images).
double childPeakMb() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss / 1024.0;
}

long peakKb() {
  std::ifstream f("/proc/self/status");
  std::string l;
  while (std::getline(f, l))
    if (l.rfind("VmHWM:", 0) == 0) return std::atol(l.c_str() + 6);
  return 0;
}

ReportDef layoutFor(Line& cur) {
  ReportDef d;
  d.body = {354, 1833, 7781, 8656};
  d.headerArea = {354, 200, 7781, 1633};
  d.footerArea = {354, 10520, 7781, 300};
  Band& h = d.pageHeader;
  h.name = "PageHeader";
  h.image("?LOGO", "KORVAN.JPG", {0, 0, 1200, 700});
  h.string("?Empresa", "Empresa de Pruebas S.A.", {1300, 0, 4900, 260}, Align::Center).font.size = 12;
  h.string("?Titulo", "Ahorros Por Empleado", {1300, 300, 4900, 230}, Align::Center).font.style = Bold;
  h.string("?STRPGN", "Pagina xxxxx de xxxxx", {6100, 600, 1681, 180}, Align::Right);
  for (int i = 0; i < 9; ++i) h.string("?Cap" + std::to_string(i), "Columna", {20 + i * 860, 1430, 800, 170});
  Band det;
  det.name = "Detail";
  det.height = 219;
  det.field("?Emp", "@s12", [&] { return "E" + zeroFill(cur.n / 3, 6); }, {20, 10, 900, 200});
  det.field("?Nombre", "@s35", [&] { return cur.name; }, {930, 10, 2450, 200});
  det.field("?Cpto", "@s4", [] { return std::string("0010"); }, {3410, 10, 400, 200});
  det.number("?Num", "@n012", [&] { return 202400000000.0 + cur.n; }, {3830, 10, 900, 200});
  det.number("?Dep", "@d6.", [] { return 81454.0; }, {4750, 10, 700, 200}, Align::Left);
  det.number("?Ult", "@d6.", [] { return 81600.0; }, {5470, 10, 700, 200}, Align::Left);
  det.number("?Cuota", "@n10", [&] { return 1000.0 * (cur.n % 50); }, {6190, 10, 700, 200});
  det.number("?Acum", "@n12", [&] { return 25000.0 * (cur.n % 70); }, {6910, 10, 760, 200});
  det.field("?Est", "@s1", [] { return std::string("A"); }, {7690, 10, 80, 200});
  d.details.push_back(std::move(det));
  Band& f = d.pageFooter;
  f.name = "PageFooter";
  f.string("?Totales", "Totales...", {4750, 40, 1000, 200});
  f.sum("?S1", "@n12", [&] { return 1000.0 * (cur.n % 50); }, {5990, 40, 900, 200}, TotalReset::Never);
  f.sum("?S2", "@n12", [&] { return 25000.0 * (cur.n % 70); }, {6910, 40, 760, 200}, TotalReset::Never);
  return d;
}

class SpoolSink : public PageSink {
 public:
  explicit SpoolSink(fs::path dir) : dir_(std::move(dir)) {}
  void pageDone(Page&& p, int n) override {
    std::string base = (dir_ / ("pagina" + zeroFill(n, 5))).string();
    writePage(p, base + ".zpl");
    pages.push_back(base + ".png");
  }
  std::vector<std::string> pages;
 private:
  fs::path dir_;
};

// The rows of the report: one per detail line.
void rowAt(Line& cur, int i) {
  cur.n = i;
  cur.name = (i % 2 ? "Muñoz Peña José" : "Gómez Ana María") + std::to_string(i % 97);
}

// One run from the first row to the finished PDF, in a folder of its own; returns the pages.
int runReport(const fs::path& dir, int rows, bool images) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  Line cur;
  ReportDef def = layoutFor(cur);
  SpoolSink sink(dir);
  ReportEngine e(def, sink);
  for (int i = 0; i < rows; ++i) {
    rowAt(cur, i);
    e.print("Detail");
  }
  e.close();
  int n = static_cast<int>(sink.pages.size());
  finishPages(
      n, [&](int i) { CONTEOPAGINAS(sink.pages[i], n, i + 1); }, [&](int i) { return pageListFile(sink.pages[i]); },
      (dir / "r.pdf").string());
  // What a run that copies its pages adds: every page's image.
  if (images) drawPageImages(sink.pages);
  return n;
}

fs::path benchDir(const std::string& tag) {
  return fs::temp_directory_path() / ("zade-bench-rpt-" + std::to_string(::getpid()) + "-" + tag);
}

void render(benchmark::State& state, bool images) {
  const int pages = static_cast<int>(state.range(0));
  fs::path dir = benchDir("one");
  for (auto _ : state)
    if (runReport(dir, pages * 39, images) != pages) state.SkipWithError("páginas inesperadas");
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peakKb() / 1024.0;
  state.counters["child_peak_MB"] = childPeakMb();
  fs::remove_all(dir);
}

void BM_ReportPages(benchmark::State& s) { render(s, false); }
void BM_ReportPagesAndEveryImage(benchmark::State& s) { render(s, true); }

// A report of the given plans (39 a page) as above.
void BM_ReportPlans(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  fs::path dir = benchDir("plans");
  int pages = 0;
  for (auto _ : state) pages = runReport(dir, rows, false);
  state.counters["pages"] = pages;
  state.counters["peak_MB"] = peakKb() / 1024.0;
  state.counters["child_peak_MB"] = childPeakMb();
  fs::remove_all(dir);
}

// The floor: the same rows formatted with the same pictures, and the same text runs in the
// same fonts at the same places drawn with pango on a cairo PDF surface; right and centred
// texts measured to place them (report_floor_drawing.h, shared with the growth company's
// report to PDF). No display lists, no fitting, no page files. The logo is carried once.
void BM_ReportPlansBaseline(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  fs::path dir = benchDir("base");
  fs::create_directories(dir);
  for (auto _ : state) {
    bench::FloorPdf pdf((dir / "b.pdf").string());
    const int perPage = 39, pages = (rows + perPage - 1) / perPage;
    const int bx = 354, by = 1833, hx = 354, hy = 200, fx = 354, fy = 10520;
    double s1 = 0, s2 = 0;
    for (int page = 0; page < pages; ++page) {
      pdf.startPage();
      pdf.logo(hx, hy, 1200, 700);
      pdf.text("Empresa de Pruebas S.A.", hx + 1300, hy, 4900, 12, false, Align::Center);
      pdf.text("Ahorros Por Empleado", hx + 1300, hy + 300, 4900, 8, true, Align::Center);
      pdf.text("Pagina " + std::to_string(page + 1) + " de " + std::to_string(pages), hx + 6100, hy + 600, 1681, 8,
               false, Align::Right);
      for (int c = 0; c < 9; ++c) pdf.text("Columna", hx + 20 + c * 860, hy + 1430, 800, 8, false, Align::Left);
      for (int l = 0; l < perPage && page * perPage + l < rows; ++l) {
        Line cur;
        rowAt(cur, page * perPage + l);
        int y = by + l * 219 + 10;
        double cuota = 1000.0 * (cur.n % 50), acum = 25000.0 * (cur.n % 70);
        s1 += cuota;
        s2 += acum;
        pdf.text(formatText("E" + zeroFill(cur.n / 3, 6), "@s12"), bx + 20, y, 900, 8, false, Align::Left);
        pdf.text(formatText(cur.name, "@s35"), bx + 930, y, 2450, 8, false, Align::Left);
        pdf.text("0010", bx + 3410, y, 400, 8, false, Align::Left);
        pdf.text(formatNumber(202400000000.0 + cur.n, "@n012"), bx + 3830, y, 900, 8, false, Align::Right);
        pdf.text(formatNumber(81454, "@d6."), bx + 4750, y, 700, 8, false, Align::Left);
        pdf.text(formatNumber(81600, "@d6."), bx + 5470, y, 700, 8, false, Align::Left);
        pdf.text(formatNumber(cuota, "@n10"), bx + 6190, y, 700, 8, false, Align::Right);
        pdf.text(formatNumber(acum, "@n12"), bx + 6910, y, 760, 8, false, Align::Right);
        pdf.text("A", bx + 7690, y, 80, 8, false, Align::Left);
      }
      pdf.text("Totales...", fx + 4750, fy + 40, 1000, 8, false, Align::Left);
      pdf.text(formatNumber(s1, "@n12"), fx + 5990, fy + 40, 900, 8, false, Align::Right);
      pdf.text(formatNumber(s2, "@n12"), fx + 6910, fy + 40, 760, 8, false, Align::Right);
      pdf.endPage();
    }
  }
  fs::remove_all(dir);
}

// Reports at once, each on a thread of its own from the first row to the PDF, as sessions
// run them; the time is until the last one ends. Compare /8 with /1 of the same run.
void BM_ReportsAtOnce(benchmark::State& state) {
  const int reports = static_cast<int>(state.range(0)), pages = 1000;
  for (auto _ : state) {
    std::vector<std::thread> runs;
    std::vector<int> made(static_cast<size_t>(reports), 0);
    for (int r = 0; r < reports; ++r)
      runs.emplace_back([&, r] { made[r] = runReport(benchDir("at-once-" + std::to_string(r)), pages * 39, false); });
    for (auto& t : runs) t.join();
    for (int m : made)
      if (m != pages) state.SkipWithError("páginas inesperadas");
  }
  for (int r = 0; r < reports; ++r) fs::remove_all(benchDir("at-once-" + std::to_string(r)));
  state.counters["pages/s"] =
      benchmark::Counter(double(pages) * reports * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Memory first: the peak is the process's, and the benchmarks after these raise it.
BENCHMARK(BM_ReportPages)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPages)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPagesAndEveryImage)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPlansBaseline)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPlans)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportsAtOnce)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
