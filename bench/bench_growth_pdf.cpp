// The by-employee savings report of the growth company drawn to its PDF, against its floor.
// The report goes through the report frame as a user's run to a file gives it: the rows to
// the page spool, the page count written into every page, each page sent to the drawing
// process, timed until the PDF is complete (the preview that opens after it is left out). The
// floor reads the same rows in the same order in one SQL pass and draws the same texts with
// the same pictures, fonts and places, and the same page count, straight into a PDF.
// SQLite by default, PostgreSQL when ZADE_BENCH_PG names a server (bench_company.h).
#include <benchmark/benchmark.h>
#include <soci/soci.h>

#include <chrono>
#include <filesystem>

#include "bench_company.h"
#include "module/module_vars.h"
#include "records.h"
#include "report_floor_drawing.h"
#include "reports/report_frame.h"
#include "suite/core/money.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/report/render.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/scripted_display.h"

namespace zade {
void Tnhe_Ahe600r();
void (*volatile growthPdfModuleLink)() = &Tnhe_Ahe600r;
namespace bench {
namespace {

namespace fs = std::filesystem;
using report::Align;
using Clock = std::chrono::steady_clock;

const char* const kCompany = "Empresa de Pruebas S.A.";

long employeesOf(benchmark::State& state) { return static_cast<long>(state.range(0)); }

// A PDF is removed once timed, or kept in the folder ZADE_BENCH_KEEP_PDF names (to compare
// the report's pages with the floor's) as <what>-<employees>.pdf.
void keepOrRemove(const std::string& pdf, const std::string& what, long employees) {
  std::error_code ec;
  if (const char* keep = std::getenv("ZADE_BENCH_KEEP_PDF"))
    fs::copy_file(pdf, fs::path(keep) / (what + "-" + std::to_string(employees) + ".pdf"),
                  fs::copy_options::overwrite_existing, ec);
  fs::remove(pdf, ec);
}

void everyEmployee() {
  GLO.EMPRESA = kCompany;
  GLO.E_D = "E";
  GLO.E_H = "E9999999";
}

// The report to its PDF, with "Disco" (printing to a PDF file) as the destination.
void BM_GrowthReportByEmployeePdf(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  Session& s = useDatabase(*c.db);
  ProcedureFn setUp = procedureNamed("O_GETDEV");
  registerProcedure("O_GETDEV", [](const std::vector<std::string>&) {
    KRF.DESTINO = "Disco";
    KRF.TMPFILE = "informe.pdf";
    KRF.NCOPIAS = 1;
    GLOBALREQUEST() = 0;
  });
  Clock::time_point begun, drawn;
  long pages = 0;
  bool done = false;
  std::string pdf;
  ReportFrame::afterRun = [&](ReportFrame& r) {
    drawn = Clock::now();
    pages = static_cast<long>(r.pageList.size());
    done = r.completed;
    pdf = r.pdfPath;
  };
  ScriptedDisplay ui(s, 3600 * 1000);
  for (auto _ : state) {
    everyEmployee();
    done = false;
    begun = Clock::now();
    ui.start("TNHE:AHE600R");
    ui.waitIdle();  // the preview, open on the finished PDF
    if (!done) state.SkipWithError("el informe no terminó");
    state.SetIterationTime(std::chrono::duration<double>(drawn - begun).count());
    ui.closeAll();
    keepOrRemove(pdf, "informe", c.employees);
  }
  ReportFrame::afterRun = nullptr;
  if (setUp) registerProcedure("O_GETDEV", setUp);
  releaseConnection();
  if (pages != (c.plans + 38) / 39) state.SkipWithError("páginas inesperadas");
  state.counters["pages"] = static_cast<double>(pages);
  perRow(state, c.plans, "planes (AHE600 a PDF)");
}
BENCHMARK(BM_GrowthReportByEmployeePdf)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Where the columns of the report's statement (SELECT * FROM AHE,EMP) are.
struct Columns {
  size_t empleado, cpto, numero, deposito, ultimo, cuota, acumulado, estado, apellido, nombre;
};
size_t columnOf(const TableDef& t, const char* name, size_t first = 0) {
  for (size_t i = 0; i < t.fields.size(); ++i)
    if (t.fields[i].name == std::string(name)) return first + i;
  throw std::runtime_error(std::string("columna desconocida ") + name);
}
Columns reportColumns() {
  const TableDef& a = AHE.def();
  size_t e = a.fields.size();
  return {columnOf(a, "EMPLEADO"), columnOf(a, "CPTO"),     columnOf(a, "N_AHORRO"),
          columnOf(a, "F_DEPOSITO"), columnOf(a, "F_ULT_AHOR"), columnOf(a, "VR_CUOTA"),
          columnOf(a, "ACUMULADO"), columnOf(a, "ESTADO"),   columnOf(EMP.def(), "APELLIDO", e),
          columnOf(EMP.def(), "NOMBRE", e)};
}

std::string textAt(const soci::row& r, size_t i, size_t width) {
  return r.get_indicator(i) == soci::i_null ? std::string() : utf8Clip(rtrim(r.get<std::string>(i)), width);
}
Date dateAt(const soci::row& r, size_t i) {
  if (r.get_indicator(i) == soci::i_null) return 0;
  if (r.get_properties(i).get_data_type() == soci::dt_date) {
    std::tm t = r.get<std::tm>(i);
    return dateOf(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  }
  long long v = std::atoll(columnText(r, i).c_str());
  return v > 10000000 ? fromYmd(static_cast<int32_t>(v)) : static_cast<Date>(v);
}
double amountAt(const soci::row& r, size_t i) {
  return r.get_indicator(i) == soci::i_null ? 0 : r.get<double>(i);
}

// The floor: the report's own statement read once, each row's columns formatted through the
// report's pictures and drawn at the report's places (its header, the plan columns, the page
// foot's running totals); the page count is the company's, known before the first page.
void BM_GrowthReportByEmployeePdfFloor(benchmark::State& state) {
  GrowthCompany& c = growthCompany(employeesOf(state));
  Session& s = useDatabase(*c.db);
  everyEmployee();
  const std::string text = " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND  AHE.EMPLEADO  >= 'E' AND "
                           " AHE.EMPLEADO <= 'E9999999' ORDER BY EMP.APELLIDO";
  const std::string file = s.outputPath("suelo.pdf");
  const Columns col = reportColumns();
  const Picture date = Picture::parse("@d6."), cuotaPic = Picture::parse("@n10"), acumPic = Picture::parse("@n12"),
                total = Picture::parse(kTotalPicture);
  const int perPage = 39, pages = static_cast<int>((c.plans + perPage - 1) / perPage);
  const int hx = 354, hy = 200, bx = 354, by = 1833, fx = 354, fy = 10520;
  long rows = 0;
  for (auto _ : state) {
    rows = 0;
    FloorPdf pdf(file);
    // The column captions, each at the size the renderer fits it to (a caption wider than
    // its place is drawn smaller), measured once a run.
    struct Caption {
      const char* text;
      int x, y, w;
      Align align;
      double size;
    };
    std::vector<Caption> captions = {
        {"Empleado", 20, 1430, 780, Align::Left},          {"Apellidos Nombre", 860, 1430, 1940, Align::Left},
        {"Concepto", 2860, 1250, 480, Align::Left},         {"Nomina", 2860, 1430, 480, Align::Left},
        {"Numero", 3400, 1250, 800, Align::Left},           {"Ahorro", 3400, 1430, 800, Align::Left},
        {"Fechas de", 4260, 1250, 1260, Align::Center},     {"Deposito", 4260, 1430, 600, Align::Left},
        {"Ultimo", 4920, 1430, 600, Align::Left},           {"Valor", 5580, 1250, 700, Align::Right},
        {"Cuota", 5580, 1430, 700, Align::Right},           {"Acumulado", 6340, 1430, 1160, Align::Right}};
    for (Caption& k : captions) {
      report::DrawOp o;
      o.text = k.text;
      o.w = k.w;
      o.h = 170;
      o.font.style = report::Bold;
      o.align = k.align;
      k.size = report::fitText(o).size;
    }
    const std::string today = formatNumber(zade::today(), "@d6."), now = formatNumber(clockNow(), "@t4.");
    const std::string pageOf = " de " + std::to_string(pages);
    MoneySum cuotas, saldos;
    int line = perPage, page = 0;
    auto foot = [&] {
      pdf.line(fx, fy, 7781);
      pdf.text("Totales...", fx + 3400, fy + 40, 1140, 8, true, Align::Left);
      pdf.text(formatNumber(cuotas.value(), total), fx + 4600, fy + 40, 1680, 8, true, Align::Right);
      pdf.text(formatNumber(saldos.value(), total), fx + 6340, fy + 40, 1160, 8, true, Align::Right);
      pdf.endPage();
    };
    auto head = [&] {
      pdf.startPage();
      pdf.logo(hx, hy, 1200, 700);
      pdf.text(kCompany, hx + 1300, hy, 4900, 12, true, Align::Center);
      pdf.text("Ahorros Por Empleado", hx + 1300, hy + 300, 4900, 10, true, Align::Center);
      pdf.text("ZADE - Módulo de Ahorros", hx + 1300, hy + 560, 4900, 8, false, Align::Center);
      pdf.text("Fecha :", hx + 6300, hy, 600, 8, false, Align::Left);
      pdf.text(today, hx + 6900, hy, 881, 8, false, Align::Right);
      pdf.text("Hora :", hx + 6300, hy + 200, 600, 8, false, Align::Left);
      pdf.text(now, hx + 6900, hy + 200, 881, 8, false, Align::Right);
      pdf.text("Usuario :", hx + 6300, hy + 400, 600, 8, false, Align::Left);
      pdf.text("admin", hx + 6900, hy + 400, 881, 8, false, Align::Right);
      pdf.text("Pagina " + std::to_string(page) + pageOf, hx + 6250, hy + 600, 1531, 8, false, Align::Right);
      pdf.text("Ref - Tnh:Ahe600r", hx, hy + 760, 2500, 7, false, Align::Left);
      for (const Caption& k : captions) pdf.text(k.text, hx + k.x, hy + k.y, k.w, k.size, true, k.align);
      pdf.line(hx, hy + 1620, 7781);
    };
    soci::row r;
    soci::statement st = (sql().prepare << text, soci::into(r));
    st.execute(false);
    while (st.fetch()) {
      if (line == perPage) {
        if (page > 0) foot();
        ++page;
        head();
        line = 0;
      }
      const int y = by + line++ * 219 + 10;
      double cuota = amountAt(r, col.cuota), acumulado = amountAt(r, col.acumulado);
      cuotas += cuota;
      saldos += acumulado;
      std::string name = utf8Clip(trim(textAt(r, col.apellido, 160)) + " " + trim(textAt(r, col.nombre, 160)), 35);
      pdf.text(textAt(r, col.empleado, 12), bx + 20, y, 780, 8, false, Align::Left);
      pdf.text(name, bx + 860, y, 1940, 8, false, Align::Left);
      pdf.text(textAt(r, col.cpto, 4), bx + 2860, y, 480, 8, false, Align::Left);
      pdf.text(textAt(r, col.numero, 12), bx + 3400, y, 800, 8, false, Align::Left);
      pdf.text(formatNumber(dateAt(r, col.deposito), date), bx + 4260, y, 600, 8, false, Align::Left);
      pdf.text(formatNumber(dateAt(r, col.ultimo), date), bx + 4920, y, 600, 8, false, Align::Left);
      pdf.text(formatNumber(cuota, cuotaPic), bx + 5580, y, 700, 8, false, Align::Right);
      pdf.text(formatNumber(acumulado, acumPic), bx + 6340, y, 1160, 8, false, Align::Right);
      pdf.text(textAt(r, col.estado, 1), bx + 7560, y, 200, 8, false, Align::Left);
      ++rows;
    }
    if (page > 0) foot();
    if (page != pages) state.SkipWithError("páginas distintas");
  }
  releaseConnection();
  if (rows != c.plans) state.SkipWithError("the pass did not read every plan");
  keepOrRemove(file, "suelo", c.employees);
  state.counters["pages"] = pages;
  perRow(state, c.plans, "planes (una pasada SQL dibujada a PDF)");
}
BENCHMARK(BM_GrowthReportByEmployeePdfFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace bench
}  // namespace zade
