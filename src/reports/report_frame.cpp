#include "reports/report_frame.h"

#include <atomic>
#include <mutex>
#include <filesystem>

#include "module/module.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/classified_selection.h"
#include "suite/core/dates.h"
#include "suite/core/metrics.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/report/preview.h"
#include "suite/report/process.h"
#include "suite/report/render.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/ui/desktop.h"

namespace zade {

namespace fs = std::filesystem;
using report::Align;
using report::Rect;

namespace {

std::atomic<int> gRun{0};

// What printing goes to when the user has not redirected it.
const char* const kCurrentPrinter = "Impresora del navegador";

void offerDownload(const std::string& path) {
  currentSession().desktop.offer(Offer{"download", "", fs::path(path).filename().string(), path});
}

// The suite's colours are blue-green-red; the renderer's red-green-blue.
uint32_t rgbOf(int suiteColor) {
  auto c = static_cast<uint32_t>(suiteColor);
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Styles come as the suite's weights and flags (700 bold, 0x1000 italic, 0x2000 underline)
// or as the set-up's own bits (1 bold, 2 italic, 4 underline).
int styleOf(int suiteStyle) {
  if (suiteStyle < 100) return suiteStyle & 7;
  int s = 0;
  if ((suiteStyle & 0xFFF) >= 600) s |= report::Bold;
  if (suiteStyle & 0x1000) s |= report::Italic;
  if (suiteStyle & 0x2000) s |= report::Underline;
  return s;
}

}  // namespace

std::string lineDate(int32_t day) { return formatNumber(day, "@D6."); }
std::string lineAmount(double v) { return formatNumber(v, "@n015"); }

// Finished pages go to the run's spool in its folder as display lists, each under the name of
// its image; the images are drawn when a page is shown or copied.
class ReportFrame::Sink : public report::PageSink {
 public:
  Sink(std::string dir, std::vector<std::string>& pages) : dir_(std::move(dir)), spool_(dir_), pages_(pages) {}
  void pageDone(report::Page&& page, int number) override {
    std::string base = dir_ + "/pagina" + zeroFill(number, 5);
    spool_.add(page, base + ".zpl");
    pages_.push_back(base + ".png");
  }
 private:
  std::string dir_;
  report::PageSpool spool_;
  std::vector<std::string>& pages_;
};

ReportFrame::ReportFrame(std::string name, Source source) : ProcedureWindow(std::move(name)), source_(source) {}

ReportFrame::~ReportFrame() {
  if (textFile_.is_open()) textFile_.close();
  engine_.reset();
  sink_.reset();
  // The preview's pages are released with the run; the PDF and the copies stay.
  if (!runDir_.empty()) {
    std::error_code ec;
    fs::remove_all(runDir_, ec);
  }
}

void ReportFrame::build() {
  window.caption = "Generando Reportes...";
  window.add(ControlKind::Progress, "?Progress:Thermometer");
  window.add(ControlKind::String, "?Progress:UserString");
  window.add(ControlKind::String, "?Progress:PctText");
  button("?Progress:Cancel", "Cancel");
}

std::string ReportFrame::exportPath() const {
  return (fs::path(currentSession().outputDir()) / replaceAll(procedureName, ":", "_")).string();
}

void ReportFrame::print(const std::string& detail) {
  if (!exportFile_) engine_->print(detail);
  ++printed_;
}

std::string ReportFrame::emptyText() const {
  if (source_ == Source::DrivingRow && queryText.empty())
    return "El reporte no tiene filas: falta la variable del sistema Rpt:Logo";
  std::string range = rangeText();
  return "No hay ahorros en el rango indicado" + (range.empty() ? "" : "|" + range);
}

std::string rangeBetween(const std::string& what, const std::string& from, const std::string& to) {
  auto shown = [](const std::string& v) { return isBlank(v) ? std::string("(en blanco)") : trim(v); };
  return what + " desde " + shown(from) + " hasta " + shown(to);
}

void ReportFrame::addExportRow(std::vector<std::string> values) {
  if (values.size() > 140) values.resize(140);
  // To a file destination the row is written at once and not kept: there is no preview.
  if (exportFile_) exportFile_->add(QdatEntry{std::move(values)});
  else QDAT.push_back(QdatEntry{std::move(values)});
}

void ReportFrame::textLine(const std::string& line) {
  if (!textFile_.is_open()) return;
  textFile_ << line.substr(0, 5000) << "\r\n";
}

void ReportFrame::commonHeader() {
  report::Band& h = layout.pageHeader;
  if (h.name.empty()) h.name = "PageHeader";
  // The common elements first, so the report's own captions print over nothing of theirs.
  std::vector<report::ReportControl> own = std::move(h.controls);
  h.controls.clear();
  h.image("?LOGO", "KORVAN.JPG", {0, 0, 1200, 700});
  auto& company = h.field("?GLO:EMPRESA", "@s100", [] { return GLO.EMPRESA.get(); }, {1300, 0, 4900, 260}, Align::Center);
  company.font.size = 12;
  company.font.style = report::Bold;
  auto& t = h.string("?ReportTitle", title, {1300, 300, 4900, 230}, Align::Center);
  t.font.size = 10;
  t.font.style = report::Bold;
  h.string("?SystemCaption", "ZADE - Módulo de Ahorros", {1300, 560, 4900, 180}, Align::Center);
  h.string("?FechaCaption", "Fecha :", {6300, 0, 600, 180});
  h.number("?GLO:FECHA", "@d6.", [] { return double(GLO.FECHA.get()); }, {6900, 0, 881, 180});
  h.string("?HoraCaption", "Hora :", {6300, 200, 600, 180});
  h.number("?GLO:HORA", "@t4.", [] { return double(GLO.HORA.get()); }, {6900, 200, 881, 180});
  h.string("?UsuarioCaption", "Usuario :", {6300, 400, 600, 180});
  h.field("?GLO:USUARIO", "@s12", [] { return GLO.USUARIO.get(); }, {6900, 400, 881, 180}, Align::Right);
  h.string("?STRPGN", "Pagina xxxxx de xxxxx", {6250, 600, 1531, 180}, Align::Right);
  h.string("?RefCaption", refCaption, {0, 760, 2500, 170}).font.size = 7;
  for (auto& c : own) h.controls.push_back(std::move(c));
}

void ReportFrame::openReport() {
  buildReport();
  commonHeader();
  // 1. The logo: the file named by KRF:LOGO when it exists, else the default image.
  std::string logo = trim(KRF.LOGO.get());
  std::error_code ec;
  if (!logo.empty() && fs::is_regular_file(logo, ec) && report::hasImage(logo))
    if (auto* c = layout.control("?LOGO")) c->text = logo;
  // 2. A new page after each group, when asked.
  if (ZGLO.SALTO.get() == 1 && !groupCloseBand.empty())
    if (auto* b = layout.band(groupCloseBand)) b->pageAfter = true;
  // 3. The translator keeps texts as they are (the module's texts are already Spanish).
  layout.forEachControl([](report::ReportControl& c) {
    if (c.type == report::ReportControl::String) c.text = moduleObjects().Translator->translate(c.text);
  });
  // 4. The chosen font on every control.
  if (KRF.SLCFONT.get() == 1) {
    report::Font f;
    f.face = trim(KRF.TYPEFACE.get()).empty() ? "Arial" : trim(KRF.TYPEFACE.get());
    f.size = KRF.FONTSIZE.get() > 0 ? KRF.FONTSIZE.get() : 8;
    f.color = rgbOf(KRF.FONTCOLOR.get());
    f.style = styleOf(KRF.FONTSTYLE.get());
    layout.forEachControl([&](report::ReportControl& c) { c.font = f; });
  }
  // 5.
  if (KRF.LANDSCAPE.get() == 1) layout.landscape = true;
}

Level ReportFrame::init() {
  // 1-2.
  currentErrors().setProcedureName(procedureName);
  KRF.PROCESO = fixed(procedureName, 25);
  GLO.FECHA = today();
  GLO.HORA = clockNow();
  // 3. The destination; cancelling it ends the report with no window and no output.
  O_GETDEV();
  if (GLOBALREQUEST() == 2 || trim(KRF.PROCESO.get()).empty()) {
    GLOBALREQUEST() = 0;
    return Level::Fatal;
  }
  std::string dest = trim(KRF.DESTINO.get());
  disco_ = dest == "Disco";
  destination_ = disco_ ? dest : upper(dest);
  // 4. Printing goes to the file; the device in use is kept for the suite.
  if (disco_) KRF.SAVPRINTER = fixed(kCurrentPrinter, 30);
  // 5.
  copies = KRF.NCOPIAS.get() > 0 ? KRF.NCOPIAS.get() : 1;
  // 6.
  GLOBALREQUEST() = 0;
  GLOBALRESPONSE() = 0;
  // 7-8. The procedure frame, then the progress window.
  Level l = ProcedureWindow::init();
  if (l != Level::Benign) return l;
  Desktop& d = currentSession().desktop;
  d.open(&window);
  opened_ = true;
  window.display();
  // 9. The text file starts empty.
  if (destination_ == "ARCHIVO") {
    std::string name = trim(KRF.TMPFILE.get()) + ".syt";
    ZGLO.RPTFILE = fixed(name, 80);
    std::string path = currentSession().outputPath(name);
    std::error_code ec;
    fs::remove(path, ec);
    textFile_.open(path, std::ios::binary | std::ios::trunc);
    if (!textFile_) {
      message("No se pudo crear el archivo " + name, "Atencion", Icon::Exclamation);
      postClose();
      return Level::Benign;
    }
  }
  // The export destinations: the rows go to the file as they come.
  if ((destination_ == "PLANILLA" || destination_ == "TEXTO") && !openExportFile()) {
    postClose();
    return Level::Benign;
  }
  // 10. The run's folder for its pages.
  runDir_ = (fs::path(currentSession().outputDir()) /
             ("paginas-" + replaceAll(procedureName, ":", "_") + "-" + std::to_string(++gRun)))
                .string();
  try {
    std::error_code made;
    fs::create_directories(runDir_, made);
    if (made) report::throwStorageError("No se pudo crear la carpeta de las páginas", runDir_, made.value());
    window["?Progress:UserString"].text = "";
    openReport();
    sink_ = std::make_unique<Sink>(runDir_, pageList);
    engine_ = std::make_unique<report::ReportEngine>(layout, *sink_);
    metrics::ReportRun timed(procedureName);
    report::RunResult r = runRows();
    endOfRun(r);
  } catch (const report::StorageError& e) {
    // The disk is the administrator's to mend: the user is told so, the report ends, and the
    // window that asked for it stays open to try again.
    engine_.reset();
    sink_.reset();
    message(e.what(), "Atencion", Icon::Exclamation);
  }
  postClose();
  return Level::Benign;
}

bool ReportFrame::keepRunning() { return !pump_ || pump_->pump(); }

report::RunResult ReportFrame::runRows() {
  ReadOnlyWork readOnly;  // the rows are read from the standby when the server has one
  report::ProgressPump pump(window);
  pump.setTimer(10);
  pump_ = &pump;
  struct Unset {
    report::ProgressPump*& p;
    ~Unset() { p = nullptr; }
  } unset{pump_};
  report::RunResult r = report::RunResult::Completed;
  try {
    if (source_ == Source::View) {
      report::ProcessController pc(&pump);
      pc.rowCheck = rowCheck;
      pc.progressOf = thermometer;
      if (view) r = pc.runView(*view, [this] { rowStep(); });
      if (pump.cancelled()) r = report::RunResult::Cancelled;
    } else {
      // 12. The driving row: the one VSV row "Rpt:Logo".
      View vsv("VSV", View::columnsOf(VSV.def()), {"VSV.IDVARIABLE"});
      vsv.setFilter("UPPER(VSV.IDVARIABLE) = " + upper(trim(FNSQLFMT("Rpt:Logo"))));
      report::ProcessController outer(&pump);
      report::RunResult inner = report::RunResult::Completed;
      r = outer.runView(vsv, [&] {
        queryText = statement();
        report::ProcessController pc(&pump);
        FileManager& f = fileManager(AHE.def(), AHE.def().threadBuffer());
        // The statement's rows repaint the progress window at the short timer.
        pump.setTimer(1);
        try {
          inner = pc.runSql(f, queryText, [this] { rowStep(); });
          if (inner == report::RunResult::Completed) afterRows();
          if (pump.cancelled()) inner = report::RunResult::Cancelled;
        } catch (const DbError& e) {
          f.closeSql();
          std::string text = trim(queryText);
          currentSession().desktop.offer(Offer{"clipboard", "", "Sentencia SQL", "", text});
          pump.stop();
          stopMessage(std::string(e.what()) + "  " + e.driver + " " + text);
        }
      });
      if (inner == report::RunResult::Cancelled) r = report::RunResult::Cancelled;
    }
  } catch (const DbError& e) {
    pump.stop();
    stopMessage(std::string(e.what()) + "  " + e.driver);
  }
  pump.stop();
  return r;
}

void ReportFrame::endOfRun(report::RunResult r) {
  completed = r == report::RunResult::Completed;
  response = completed ? RequestCompleted : RequestCancelled;
  window["?Progress:UserString"].text = completed ? "Preparando las páginas..." : "Cancelado";
  currentSession().desktop.touch();
  if (exportFile_) {
    endExportFile();
    return;
  }
  if (endWithoutOutput || !drawPages) {
    if (endWithoutOutput) completed = false;
    engine_->close();
    if (afterRun) afterRun(*this);
    return;
  }
  // Nothing to print: the page says so, and so does a message before the preview.
  std::string empty = completed && printed_ == 0 ? emptyText() : "";
  if (!empty.empty()) {
    report::Band notice;
    notice.name = "SinDatos";
    notice.height = 400;
    notice.string("?SinDatos", replaceAll(empty, "|", ": "), {20, 100, layout.body.w - 40, 220}).font.style =
        report::Bold;
    engine_->printBand(notice);
  }
  // 1. The last page.
  engine_->close();
  // 2. The page count on every page, then each page into the PDF.
  int n = static_cast<int>(pageList.size());
  pdfPath = currentSession().outputPath(replaceAll(procedureName, ":", "_") + "-" + std::to_string(gRun.load()) + ".pdf");
  if (!numberAndRender(n)) {
    // Cancelled while the PDF was drawn: no PDF, copies, mail or preview.
    completed = false;
    response = RequestCancelled;
    currentSession().desktop.change([&] { window["?Progress:UserString"].text = "Cancelado"; });
    if (afterRun) afterRun(*this);
    return;
  }
  // 3-4. Copies of the page images, the page-list file and the mail.
  if (destination_ == "METAFILE" || destination_ == "EMAIL") copyPages();
  if (afterRun) afterRun(*this);
  if (destination_ == "EMAIL" && pagesCopied > 0) {
    std::string list = trim(KRF.TMPFILE.get()) + ".wsy";
    // The mail takes the PDF beside the page-list file.
    std::error_code ec;
    fs::copy_file(pdfPath, currentSession().outputPath(trim(KRF.TMPFILE.get()) + ".pdf"),
                  fs::copy_options::overwrite_existing, ec);
    O_ENVIARMAIL(0, KRF.COMPANIA.get(), "", "", "", currentSession().outputPath(list), KRF.PROCESO.get(), "");
  }
  // The preparation is over: the percentage says so, and the progress window gives way to the
  // preview (it would otherwise linger, hidden, with nothing left to show).
  showEnd();
  if (!empty.empty()) message(empty, "Atencion", Icon::Information);
  // 5. The preview, when the run completed.
  if (completed) preview();
  // 6.
  if (textFile_.is_open()) {
    textFile_.close();
    offerDownload(currentSession().outputPath(trim(ZGLO.RPTFILE.get())));
  }
}

bool ReportFrame::numberAndRender(int n) {
  // The progress window's Cancel still stops the run while its PDF is drawn.
  report::ProgressPump pump(window);
  bool drawn = report::finishPages(
      n, [this, n](int i) { CONTEOPAGINAS(pageList[i], n, i + 1); },
      [this](int i) { return pageListFile(pageList[i]); }, pdfPath,
      [this, n](int i) {
        if (i % 20 != 0) return;
        currentSession().desktop.change(
            [&] { window["?Progress:PctText"].text = std::to_string((i + 1) * 100 / n) + "%"; });
      },
      [&pump] { return !pump.pump(); });
  pump.stop();
  return drawn;
}

void ReportFrame::copyPages() {
  std::string base = trim(KRF.TMPFILE.get());
  std::vector<std::string> names;
  // Every image drawn first, by one child.
  report::drawPageImages(pageList);
  for (const auto& page : pageList) {
    std::error_code ec;
    // A page image that is missing or empty is passed over; the copies keep no gaps.
    if (!fs::is_regular_file(page, ec) || fs::file_size(page, ec) == 0 || ec) continue;
    std::string name = base + zeroFill(pagesCopied + 1, 3) + ".wmf";
    std::string target = currentSession().outputPath(name);
    fs::copy_file(page, target, fs::copy_options::overwrite_existing, ec);
    if (ec) continue;
    ++pagesCopied;
    names.push_back(name);
    offerDownload(target);
  }
  if (pagesCopied == 0) return;
  std::string listName = base + ".wsy";
  ZGLO.RPTFILE = fixed(listName, 80);
  std::string listPath = currentSession().outputPath(listName);
  std::error_code ec;
  fs::remove(listPath, ec);
  std::ofstream f(listPath, std::ios::binary | std::ios::trunc);
  f << pageDescription << "\r\n";
  for (const auto& n : names) f << n << "\r\n";
  f.close();
  offerDownload(listPath);
}

std::string ReportFrame::printFile() {
  std::string file = pdfPath;
  if (copies > 1) {
    // The copies, collated, as a printer would give them.
    if (printPdf_.empty()) {
      printPdf_ = (fs::path(runDir_) / "impresion.pdf").string();
      const int n = static_cast<int>(pageList.size());
      report::finishPages(
          copies * n, {}, [this, n](int i) { return pageListFile(pageList[i % n]); }, printPdf_);
    }
    file = printPdf_;
  }
  if (disco_) {
    // Printing goes to the file the set-up named, inside the session's output folder; what
    // is printed is a PDF, and a name typed without an extension gets its ".pdf".
    std::string name = trim(KRF.TMPFILE.get());
    if (fs::path(name).extension().empty()) name += ".pdf";
    std::string target = currentSession().outputPath(name);
    std::error_code ec;
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      message("No se pudo escribir el archivo " + name, "Atencion", Icon::Exclamation);
      return "";
    }
    offerDownload(target);
    return "";
  }
  return file;
}

void ReportFrame::preview() {
  report::PreviewWindow p(replaceAll(procedureName, ":", "_"), pageList, pdfPath);
  p.maximized = maximizedPreview;
  p.ini = &currentINI();
  p.iniSection = "Preview " + procedureName;
  p.printFile = [this] { return printFile(); };
  if (!exportColumns.empty()) p.commands.push_back({"?Exportacion", "Exportacion", [this] { exportRows(); }});
  currentSession().desktop.close(&window);
  p.run();
}

// The progress window at the end of the run: full, and saying how it ended.
void ReportFrame::showEnd() {
  currentSession().desktop.change([&] {
    window["?Progress:Thermometer"].progress = 100;
    window["?Progress:PctText"].text = "100%";
    window["?Progress:UserString"].text = completed ? "Terminado" : "Cancelado";
  });
}

bool ReportFrame::openExportFile() {
  if (exportColumns.empty()) {
    message("Este reporte no tiene exportación: elija otro destino", "Atencion", Icon::Exclamation);
    return false;
  }
  bool sheet = destination_ == "PLANILLA";
  std::string name = trim(KRF.TMPFILE.get());
  // A name typed without an extension gets the format's.
  if (fs::path(name).extension().empty()) name += exportExtension(sheet ? "EXCEL" : "ASCII");
  std::string path = currentSession().outputPath(name);
  exportFileName_ = fs::path(path).filename().string();
  exportRows(false);
  try {
    exportFile_ = std::make_unique<ExportStream>(sheet ? "EXCEL" : "ASCII", QHL, Q, exportTitle, path, true);
  } catch (const std::runtime_error& e) {
    message(e.what(), "Atencion", Icon::Exclamation);
    return false;
  }
  return true;
}

void ReportFrame::endExportFile() {
  std::unique_ptr<ExportStream> out = std::move(exportFile_);
  if (endWithoutOutput) completed = false;
  // A cancelled run leaves no file (the stream drops its part).
  std::string empty = completed && printed_ == 0 ? emptyText() : "";
  if (completed) {
    try {
      out->finish();
      offerDownload(currentSession().outputPath(exportFileName_));
    } catch (const std::runtime_error& e) {
      message(e.what(), "Atencion", Icon::Exclamation);
      completed = false;
    }
  }
  showEnd();
  if (afterRun) afterRun(*this);
  if (!empty.empty() && !endWithoutOutput) message(empty, "Atencion", Icon::Information);
  if (textFile_.is_open()) textFile_.close();
}

void ReportFrame::exportRows() {
  exportRows(true);
}

void ReportFrame::exportRows(bool window) {
  QHL.clear();
  for (size_t i = 0; i < exportColumns.size(); ++i)
    QHL.push_back({static_cast<int>(i + 1), exportColumns[i].title, 100, exportColumns[i].picture});
  std::string selection;
  for (size_t i = 0; i < exportColumns.size(); ++i) selection += std::to_string(i + 1) + ",";
  Q.clear();
  for (const std::string& v : {selection, std::string(";"), std::string("Spanish"), std::string(), std::string("1"),
                               std::string(), std::to_string(exportColumns.size()),
                               std::string("HTML|") + "EXCEL|" + "WORD|" + "ASCII|" + "XML|", std::string("REPORT")})
    Q.push_back({v});
  if (window) KRF55_WINEXPEXCEL(QHL, QDAT, Q, 0, exportTitle, exportPath());
}

// The name printed on a plan's line: surname and name of the employee in the EMP buffer.
void setApenmb() { ZGLO.APENMB = utf8Clip(trim(EMP.APELLIDO) + " " + trim(EMP.NOMBRE), 35); }

std::string classifiedPlanCaption(bool describeAgain) {
  ZGLO.APENMB = utf8Clip(upper(trim(EMP.APELLIDO)) + " " + upper(trim(EMP.NOMBRE)), 35);
  if (describeAgain) callProcedure("TNHE:DISRMPTOAHORROS");
  return utf8Clip(upper(trim(GLO.CAMRPMTO.get())) + "  " + upper(trim(GLO.RPMTO.get())) + "  " +
                      upper(trim(GLO.DESCPMTO.get())),
                  120);
}

std::string PlanCaptions::next() {
  std::string value = groupingValue();
  bool describeAgain = !described_ || value != value_;
  described_ = true;
  value_ = std::move(value);
  return classifiedPlanCaption(describeAgain);
}

// The plan's employee from the driving statement's own row (AHE,EMP joined), read by key only
// when the row does not carry it.
void takeJoinedEmployee() {
  if (!fm(AHE).fillFollowing(EMP.def(), &EMP)) readPlanEmployee();
}

// Reads the plan's employee; a missing one is blank.
void readPlanEmployee() {
  std::string code = AHE.EMPLEADO;
  EMP.EMPLEADO = code;
  if (!fm(EMP).fetch()) {
    fm(EMP).clear();
  }
}

// True when the user's payroll-variable selection lets the plan through.
bool planSelected() {
  KRF.SELFSV.with([](SelfsvProbe& p) {
    p.clear();
    p.F1 = AHE.EMPLEADO;
    p.F3 = AHE.CPTO;
  });
  return O_VERSELFSV(0, 1);
}

// The plan columns, left to right, in thousandths of an inch inside the body, each with a gap
// before the next so that no text touches its neighbour. The names take the concept's place
// where the report groups by it; the amounts are wide enough for the largest balances and
// the totals under them.
namespace {
struct Column {
  int x, w;
};
constexpr Column kEmpleado{20, 780}, kConcepto{2860, 480}, kNumero{3400, 800}, kDeposito{4260, 600},
    kUltimo{4920, 600}, kCuota{5580, 700}, kAcumulado{6340, 1160}, kEstado{7560, 200};
Column namesColumn(bool withConcept) { return {860, withConcept ? 1940 : 2480}; }
// The totals' captions and the instalments' total, which reaches left under the dates.
constexpr Column kTotalCaption{3400, 1140}, kTotalCuota{4600, 1680};
}  // namespace

void planCaptions(report::Band& h, int y1, int y2, bool withConcept) {
  auto cap = [&](const char* name, const char* text, Column c, int y, Align a = Align::Left) {
    h.string(name, text, {c.x, y, c.w, 170}, a).font.style = report::Bold;
  };
  cap("?Cap:Empleado", "Empleado", kEmpleado, y2);
  cap("?Cap:Apellidos", "Apellidos Nombre", namesColumn(withConcept), y2);
  if (withConcept) {
    cap("?Cap:Concepto", "Concepto", kConcepto, y1);
    cap("?Cap:Nomina", "Nomina", kConcepto, y2);
  }
  cap("?Cap:Numero", "Numero", kNumero, y1);
  cap("?Cap:Ahorro", "Ahorro", kNumero, y2);
  cap("?Cap:Fechas", "Fechas de", {kDeposito.x, kUltimo.x + kUltimo.w - kDeposito.x}, y1, Align::Center);
  cap("?Cap:Deposito", "Deposito", kDeposito, y2);
  cap("?Cap:Ultimo", "Ultimo", kUltimo, y2);
  cap("?Cap:Valor", "Valor", kCuota, y1, Align::Right);
  cap("?Cap:Cuota", "Cuota", kCuota, y2, Align::Right);
  cap("?Cap:Acumulado", "Acumulado", kAcumulado, y2, Align::Right);
}

report::Band planDetail(bool withConcept) {
  report::Band d;
  d.name = "Detail";
  d.height = 219;
  auto at = [](Column c) { return report::Rect{c.x, 10, c.w, 200}; };
  d.field("?AHE:EMPLEADO", "@s12", [] { return AHE.EMPLEADO; }, at(kEmpleado));
  d.field("?GLO:APENMB", "@s35", [] { return ZGLO.APENMB.get(); }, at(namesColumn(withConcept)));
  if (withConcept) d.field("?AHE:CPTO", "@s4", [] { return AHE.CPTO; }, at(kConcepto));
  d.field("?AHE:N_AHORRO", "@s12", [] { return AHE.N_AHORRO; }, at(kNumero));
  d.number("?AHE:F_DEPOSITO", "@d6.", [] { return double(AHE.F_DEPOSITO); }, at(kDeposito), Align::Left);
  d.number("?AHE:F_ULT_AHOR", "@d6.", [] { return double(AHE.F_ULT_AHOR); }, at(kUltimo), Align::Left);
  d.number("?AHE:VR_CUOTA", "@n10", [] { return AHE.VR_CUOTA; }, at(kCuota));
  d.number("?AHE:ACUMULADO", "@n12", [] { return AHE.ACUMULADO; }, at(kAcumulado));
  d.field("?AHE:ESTADO", "@s1", [] { return AHE.ESTADO; }, at(kEstado));
  return d;
}

void planTotals(report::Band& b, int y, const TotalNames& n, report::TotalReset reset, const std::string& group) {
  auto bold = [](report::ReportControl& c) { c.font.style = report::Bold; };
  bold(b.string(n.caption, n.text, {kTotalCaption.x, y, kTotalCaption.w, 200}));
  bold(b.sum(n.cuota, kTotalPicture, [] { return AHE.VR_CUOTA; }, {kTotalCuota.x, y, kTotalCuota.w, 200}, reset, group));
  bold(b.sum(n.acumulado, kTotalPicture, [] { return AHE.ACUMULADO; }, {kAcumulado.x, y, kAcumulado.w, 200}, reset,
             group));
}

void planPageTotals(report::Band& f) {
  f.name = "PageFooter";
  f.line({0, 0, 7781, 0});
  planTotals(f, 40, {"?Totales", "Totales...", "?SumCuota", "?SumAcumulado"}, report::TotalReset::Never, "");
}

std::string planTextLine(bool withConcept) {
  return trim(AHE.EMPLEADO) + "," + trim(ZGLO.APENMB.get()) + "," + (withConcept ? trim(AHE.CPTO) + "," : "") +
         trim(AHE.N_AHORRO) + "," + lineDate(AHE.F_DEPOSITO) + "," + lineDate(AHE.F_ULT_AHOR) + "," +
         lineAmount(AHE.VR_CUOTA) + "," + lineAmount(AHE.ACUMULADO) + "," + trim(AHE.ESTADO) + ",";
}

}  // namespace zade
