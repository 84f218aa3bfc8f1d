// The frame every printed report of the module runs in: the destination asked through the
// report set-up, the progress window while the engine reads and prints, the record source
// (a view over a table, or the driving row of VSV and an SQL statement), the page count,
// the copies of the page images and the mail, the preview with its "Exportacion" command,
// and the report's text file; or, to the export destinations, the export rows straight to a
// workbook or delimited text with no page laid out. A report declares its layout, its source,
// its row step and, where it has them, its export columns and text-file line.
#pragma once
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/frame.h"
#include "suite/data/view.h"
#include "suite/report/process.h"
#include "suite/report/report.h"
#include "suite/runtime/session.h"
#include "suite/services/report_services.h"

namespace zade {

struct ExportColumn {
  std::string title, picture;
};

class ReportFrame : public ProcedureWindow {
 public:
  enum class Source { View, DrivingRow };
  ReportFrame(std::string procedureName, Source source);
  ~ReportFrame() override;

  // ---- What a report declares ----------------------------------------------------------
  std::string title;            // "Ahorros Por Empleado"
  std::string refCaption;       // "Ref - Tnh:Ahe600r"
  std::string pageDescription;  // the page-list file's first line
  report::ReportDef layout;     // body area, paper and bands; the frame adds the common header
  // Its bands (page header captions, groups, details, page footer).
  virtual void buildReport() = 0;
  // View kind: the view, its row check and the thermometer position of the current row.
  std::shared_ptr<View> view;
  std::function<bool()> rowCheck;
  std::function<int()> thermometer;
  // Driving-row kind: the statement built when the driving row is reached.
  virtual std::string statement() { return ""; }
  // For each row that reaches the report.
  virtual void rowStep() = 0;
  // Driving-row kind: after the statement's last row, with its cursor closed (reports that
  // first gather their keys and then print from them).
  virtual void afterRows() {}
  // Set by a report that found nothing to print and told the user so itself: the run ends
  // without its empty page, preview or files.
  bool endWithoutOutput = false;
  // The range the user chose, as the report tells it when nothing falls in it
  // ("Empleado desde E001 hasta E099"); empty when the report has no range.
  virtual std::string rangeText() const { return ""; }
  // The export (reports with one): its columns, title.
  std::vector<ExportColumn> exportColumns;
  std::string exportTitle;
  // Reports that print groups: the band that closes a group, set to start a new page after
  // it when GLO:SALTO is 1.
  std::string groupCloseBand;
  bool maximizedPreview = true;

  // ---- What a row step uses -------------------------------------------------------------
  void print(const std::string& detail);
  void addExportRow(std::vector<std::string> values);
  bool toTextFile() const { return textFile_.is_open(); }
  void textLine(const std::string& line);
  // Between the steps of a long row step or of afterRows() (the frame's own pump runs between
  // rows only): the progress window repaints and takes its events. False once the user
  // cancelled; the run then ends as cancelled.
  bool keepRunning();
  // KRF:DESTINO trimmed (and upper-cased, but for the exact "Disco").
  std::string destination() const { return destination_; }
  // "PLANILLA" or "TEXTO": the export rows go to a file as they come, and no page is laid out.
  bool toExportFile() const { return exportFile_ != nullptr; }

  // ---- Working data of the run (kept for the preview and its export) --------------------
  std::vector<QhlEntry> QHL;
  std::vector<QdatEntry> QDAT;
  std::vector<QEntry> Q;
  std::vector<std::string> pageList;  // the page images, in page order
  std::string queryText;
  std::string pdfPath;
  int copies = 1;
  bool completed = false;
  int pagesCopied = 0;

  // Called after the page count and the copies, before the mail and the preview (the pages' display
  // lists are then complete): tests and tools look at a finished run here.
  static inline std::function<void(ReportFrame&)> afterRun;
  // Off, a run ends once its pages are laid out, without drawing them, the preview or the
  // files: benchmarks of a report's row steps measure those alone.
  static inline bool drawPages = true;

  // The "Exportacion" command: rebuilds QHL and Q and calls the export window.
  void exportRows();
  // The columns and settings rebuilt; with `window`, the export window called with them.
  void exportRows(bool window);
  // Export file path: the current folder and the procedure name with ":" made "_".
  std::string exportPath() const;

 protected:
  void build() override;  // the progress window
  Level init() override;

 private:
  class Sink;
  void openReport();
  report::RunResult runRows();
  void endOfRun(report::RunResult r);
  void copyPages();
  bool numberAndRender(int pages);  // false: cancelled
  void preview();
  std::string printFile();
  void commonHeader();
  std::string sourceKindText() const;
  std::string emptyText() const;  // what the user is told when no detail was printed
  bool openExportFile();          // false: the destination cannot be written (the user was told)
  void endExportFile();
  void showEnd();
  std::unique_ptr<ExportStream> exportFile_;
  std::string exportFileName_;
  Source source_;
  std::string destination_;
  bool disco_ = false;
  std::string runDir_;
  std::ofstream textFile_;
  std::unique_ptr<report::ReportEngine> engine_;
  std::unique_ptr<Sink> sink_;
  report::ProgressPump* pump_ = nullptr;  // while the rows run
  std::string printPdf_;
  long printed_ = 0;  // details printed
};

// A range as the reports tell it: "Empleado desde E001 hasta (en blanco)".
std::string rangeBetween(const std::string& what, const std::string& from, const std::string& to);

// Shows a date as the text-file lines want it (@D6.), and an amount zero-filled to 15.
std::string lineDate(int32_t day);
std::string lineAmount(double v);

// Row helpers of the savings reports.
void readPlanEmployee();  // EMP by AHE:EMPLEADO; blank when missing
void takeJoinedEmployee();  // EMP from the driving row of SELECT * FROM AHE,EMP (else read by key)
void setApenmb();         // GLO:APENMB from the EMP buffer
bool planSelected();      // O_VERSELFSV for (AHE:EMPLEADO, AHE:CPTO)
// A printed plan of the classified reports: GLO:APENMB upper-cased, then the grouping builder
// for the plan and employee in the buffers; returns the group's caption LOC:RMPTO (columns,
// value and description, upper-cased, two blanks between). Without `describeAgain` the
// builder's last description is kept: the caller knows the grouping value has not changed.
std::string classifiedPlanCaption(bool describeAgain = true);
// The caption of a run's printed plans, the grouping description built again only when the
// grouping value differs from the plan before: the description is the same for every plan of a
// group, and building it reads a setting and a row by key per classification (a round trip
// each on a server). One per run.
class PlanCaptions {
 public:
  std::string next();  // classifiedPlanCaption for the plan and employee in the buffers
 private:
  bool described_ = false;
  std::string value_;  // the grouping value GLO:RPMTO and GLO:DESCPMTO were built for
};

// The plan columns the savings reports print: employee, names, the concept (where the report
// does not group by it; the names column is narrower then), plan number, the deposit and
// last saving dates, quota, accumulated and state.
void planCaptions(report::Band& header, int y1, int y2, bool withConcept);  // bold captions on two lines
report::Band planDetail(bool withConcept);                                  // the "Detail" band
void planPageTotals(report::Band& footer);  // the page foot's running totals of quota and accumulated
// Totals of quota and accumulated under their columns, after a caption: the controls' names
// and the caption's text.
struct TotalNames {
  std::string caption, text, cuota, acumulado;
};
void planTotals(report::Band& band, int y, const TotalNames& names, report::TotalReset reset, const std::string& group);
// The totals' picture: wider than the lines' so that the sums of the largest company fit
// (a million plans make balances of trillions).
constexpr const char* kTotalPicture = "@n20";
std::string planTextLine(bool withConcept);  // the plan's line of the text file

}  // namespace zade
