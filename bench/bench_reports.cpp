// Report rendering: 1,000 pages of a savings-by-employee layout (common header with the logo,
// 39 detail lines of nine fields, running totals) through the whole end of a run: the
// engine spools each page's display list, then every page gets its page count, its PNG
// image and its PDF page. Also the PDF alone, without page images. Rates are pages per
// second; the peak resident memory of the process is reported as a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

void render(benchmark::State& state, bool images) {
  const int pages = static_cast<int>(state.range(0));
  fs::path dir = fs::temp_directory_path() / ("zade-bench-rpt-" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Line cur;
    ReportDef def = layoutFor(cur);
    SpoolSink sink(dir);
    ReportEngine e(def, sink);
    for (int i = 0; i < pages * 39; ++i) {
      cur.n = i;
      cur.name = (i % 2 ? "Muñoz Peña José" : "Gómez Ana María") + std::to_string(i % 97);
      e.print("Detail");
    }
    e.close();
    PdfWriter pdf((dir / "r.pdf").string());
    int n = static_cast<int>(sink.pages.size());
    // As the report frame ends a run: page counts and images on helper threads, the PDF here.
    finishPages(
        n,
        [&](int i) {
          if (images) CONTEOPAGINAS(sink.pages[i], n, i + 1);
        },
        [&](int i) { return pageListFile(sink.pages[i]); }, pdf);
    pdf.finish();
    if (n != pages) state.SkipWithError("páginas inesperadas");
  }
  state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = peakKb() / 1024.0;
  fs::remove_all(dir);
}

void BM_ReportPagesPdfAndImages(benchmark::State& s) { render(s, true); }
void BM_ReportPagesPdfOnly(benchmark::State& s) { render(s, false); }

}  // namespace

BENCHMARK(BM_ReportPagesPdfAndImages)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPagesPdfOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReportPagesPdfOnly)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
