// Savings by concept: the selection window AHE610 (concept range) and its report
// TNHE:AHE610R over a view of AHE in concept order, grouped by concept with the concept's
// totals, and running totals at each page foot.
#include "module/module_vars.h"
#include "records.h"
#include "reports/procedures.h"
#include "reports/report_frame.h"
#include "reports/selection_window.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/report/process.h"
#include "suite/runtime/procedures.h"

namespace zade {

using report::TotalReset;

// The constructor copies the concept range out of ZGLO and builds the view with it, so the range
// must be stored before the object is made. run() in the base class then drives the overrides
// below: buildReport lays out the bands, and rowStep prints each row that rowCheck admits. The
// bands read the AHE, EMP and CPT buffers through lambdas when they print, so they show whichever
// row is loaded at that moment.
class Tnhe_Ahe610rReport : public ReportFrame {
 public:
  Tnhe_Ahe610rReport() : ReportFrame("tnhe:Ahe610r", Source::View) {
    title = "Ahorros Por Concepto";
    refCaption = "Ref - Tnh:Ahe610r";
    pageDescription = "#REPORT,AT(354,2302,7781,8188),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)";
    maximizedPreview = false;
    low = ZGLO.CPTO_D.get();
    high = ZGLO.CPTO_H.get();
    // The plan's employee and concept come with its row (a missing one blank), read by their
    // keys page by page instead of once a plan.
    std::vector<ViewColumn> columns = View::columnsOf(AHE.def());
    for (const TableDef* t : {&EMP.def(), &CPT.def()})
      for (ViewColumn& c : View::columnsOf(*t)) columns.push_back(std::move(c));
    view = std::make_shared<View>(
        "AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO LEFT JOIN CPT ON CPT.CONCEPTO = AHE.CPTO", columns,
        std::vector<std::string>{"AHE.CPTO", "AHE.EMPLEADO", "AHE.N_AHORRO"});
    view->setJoinsAreLookups(true);
    // Both ends belong to the range: the same concept in low and high reports that concept alone.
    view->setFilter("AHE.CPTO >= " + FNSQLFMT(low) + " AND AHE.CPTO <= " + FNSQLFMT(high));
    // The order matters: a plan that planSelected turns down leaves before setApenmb does any work
    // for it.
    rowCheck = [] {
      if (!planSelected()) return false;
      setApenmb();
      return true;
    };
    // Progress is measured by where the row's concept lies between low and high, which works
    // because the view sorts on AHE.CPTO first.
    thermometer = [this] { return report::keyPercent(AHE.CPTO, low, high); };
  }

  void buildReport() override {
    // The three areas must not overlap. The header ends at 200 + 2100 = 2300, just above the body
    // at 2302, and the body ends at 2302 + 8188 = 10490, above the footer at 10520. The body's
    // figures also appear in pageDescription, so change both together.
    layout.body = {354, 2302, 7781, 8188};
    layout.headerArea = {354, 200, 7781, 2100};
    layout.footerArea = {354, 10520, 7781, 300};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    planCaptions(h, 1720, 1900, false);
    h.line({0, 2090, 7781, 0});

    report::Group g;
    g.name = "Concepto";
    // A new group starts when this value changes from one row to the next. Sorting by another
    // column first would split a concept into several groups, each with its own partial total.
    g.breakValue = [] { return std::string(AHE.CPTO); };
    g.header.name = "GroupHeader";
    g.header.height = 260;
    g.header.string("?GrpConcepto", "Concepto :", {20, 40, 800, 200}).font.style = report::Bold;
    g.header.field("?GrpAHE:CPTO", "@s4", [] { return AHE.CPTO; }, {830, 40, 450, 200}).font.style = report::Bold;
    g.header.field("?CPT:DESCRIPCION", "@s30", [] { return CPT.DESCRIPCION; }, {1300, 40, 3000, 200}).font.style =
        report::Bold;
    g.footer.name = "GroupFooter";
    g.footer.height = 300;
    g.footer.line({3400, 20, 4120, 0});
    planTotals(g.footer, 60, {"?TotalConcepto", "Total Concepto ", "?GrpCuota", "?GrpAcumulado"}, TotalReset::Group,
               "Concepto");
    layout.groups.push_back(std::move(g));

    layout.details.push_back(planDetail(false));
    planPageTotals(layout.pageFooter);
  }

  std::string rangeText() const override { return rangeBetween("Concepto", low, high); }

  void rowStep() override {
    if (trim(CPT.CONCEPTO).empty()) CPT.CONCEPTO = AHE.CPTO;  // a concept missing from CPT
    print("Detail");
    if (toTextFile()) textLine(planTextLine(false));
  }

  std::string low, high;
};

void Tnhe_Ahe610r() {
  Tnhe_Ahe610rReport r;
  r.run();
}

void Ahe610() {
  // The window edits ZGLO.CPTO_D and ZGLO.CPTO_H in place through the from and to pointers, and
  // those are the variables the report's constructor reads.
  RangeSelectionWindow w("AHE610", "Ahorros Por Concepto", "TNHE:AHE610R");
  w.protectedControls = {"?glo:cpto_d", "?CallLookup", "?glo:cpto_h", "?CallLookup:2", "?Button4", "?Close"};
  w.fromControl = "?GLO:CPTO_D";
  w.toControl = "?GLO:CPTO_H";
  w.promptText = "Concepto :";
  w.promptFirst = true;
  w.fromCaption = "Desde";
  w.picture = "@s4";
  w.from = &ZGLO.CPTO_D;
  w.to = &ZGLO.CPTO_H;
  w.lookup = "CO2:SLCCPT";
  w.exists = [](const std::string& code) {
    CPT.CONCEPTO = code;
    return fm(CPT).fetch();
  };
  // Only the key is put in the buffer, without a fetch; chosen below reads the code back from that
  // same field.
  w.position = [](const std::string& code) { CPT.CONCEPTO = code; };
  w.chosen = [] { return std::string(CPT.CONCEPTO); };
  w.run();
}

}  // namespace zade
