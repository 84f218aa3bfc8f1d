// Savings by concept: the selection window AHE610 (concept range) and its report
// TNHE:AHE610R over a view of AHE in concept order, grouped by concept with the concept's
// totals, and running totals at each page foot.
#include "records.h"
#include "reports/report_frame.h"
#include "reports/selection_window.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/report/process.h"
#include "suite/runtime/procedures.h"

namespace zade {

using report::Align;
using report::TotalReset;

class Tnhe_Ahe610rReport : public ReportFrame {
 public:
  Tnhe_Ahe610rReport() : ReportFrame("tnhe:Ahe610r", Source::View) {
    title = "Ahorros Por Concepto";
    refCaption = "Ref - Tnh:Ahe610r";
    pageDescription = "#REPORT,AT(354,2302,7781,8188),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)";
    maximizedPreview = false;
    low = GLO.CPTO_D.get();
    high = GLO.CPTO_H.get();
    view = std::make_shared<View>("AHE", View::columnsOf(AHE.def()),
                                  std::vector<std::string>{"AHE.CPTO", "AHE.EMPLEADO", "AHE.N_AHORRO"});
    view->setFilter("AHE.CPTO >= " + FNSQLFMT(low) + " AND AHE.CPTO <= " + FNSQLFMT(high));
    rowCheck = [] {
      if (!planSelected()) return false;
      readPlanEmployee();
      setApenmb();
      return true;
    };
    thermometer = [this] { return report::keyPercent(AHE.CPTO, low, high); };
  }

  void buildReport() override {
    layout.body = {354, 2302, 7781, 8188};
    layout.headerArea = {354, 200, 7781, 2100};
    layout.footerArea = {354, 10520, 7781, 300};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    const int y1 = 1720, y2 = 1900;
    auto cap = [&](const char* name, const char* text, int x, int y, int w, Align a = Align::Left) {
      h.string(name, text, {x, y, w, 170}, a).font.style = report::Bold;
    };
    cap("?Cap:Empleado", "Empleado", 20, y2, 900);
    cap("?Cap:Apellidos", "Apellidos Nombre", 930, y2, 2850);
    cap("?Cap:Numero", "Numero", 3830, y1, 900);
    cap("?Cap:Ahorro", "Ahorro", 3830, y2, 900);
    cap("?Cap:Fechas", "Fechas de", 4750, y1, 1420, Align::Center);
    cap("?Cap:Deposito", "Deposito", 4750, y2, 700);
    cap("?Cap:Ultimo", "Ultimo", 5470, y2, 700);
    cap("?Cap:Valor", "Valor", 6190, y1, 700, Align::Right);
    cap("?Cap:Cuota", "Cuota", 6190, y2, 700, Align::Right);
    cap("?Cap:Acumulado", "Acumulado", 6910, y2, 760, Align::Right);
    h.line({0, 2090, 7781, 0});

    report::Group g;
    g.name = "Concepto";
    g.breakValue = [] { return std::string(AHE.CPTO); };
    g.header.name = "GroupHeader";
    g.header.height = 260;
    g.header.string("?GrpConcepto", "Concepto :", {20, 40, 800, 200}).font.style = report::Bold;
    g.header.field("?GrpAHE:CPTO", "@s4", [] { return AHE.CPTO; }, {830, 40, 450, 200}).font.style = report::Bold;
    g.header.field("?CPT:DESCRIPCION", "@s30", [] { return CPT.DESCRIPCION; }, {1300, 40, 3000, 200}).font.style =
        report::Bold;
    g.footer.name = "GroupFooter";
    g.footer.height = 300;
    g.footer.line({4750, 20, 2920, 0});
    g.footer.string("?TotalConcepto", "Total Concepto ", {4750, 60, 1200, 200}).font.style = report::Bold;
    g.footer.sum("?GrpCuota", "@n12", [] { return AHE.VR_CUOTA; }, {5990, 60, 900, 200}, TotalReset::Group, "Concepto")
        .font.style = report::Bold;
    g.footer.sum("?GrpAcumulado", "@n12", [] { return AHE.ACUMULADO; }, {6910, 60, 760, 200}, TotalReset::Group,
                 "Concepto")
        .font.style = report::Bold;
    layout.groups.push_back(std::move(g));

    report::Band d;
    d.name = "Detail";
    d.height = 219;
    d.field("?AHE:EMPLEADO", "@s12", [] { return AHE.EMPLEADO; }, {20, 10, 900, 200});
    d.field("?GLO:APENMB", "@s35", [] { return GLO.APENMB.get(); }, {930, 10, 2850, 200});
    d.field("?AHE:N_AHORRO", "@s12", [] { return AHE.N_AHORRO; }, {3830, 10, 900, 200});
    d.number("?AHE:F_DEPOSITO", "@d6.", [] { return double(AHE.F_DEPOSITO); }, {4750, 10, 700, 200}, Align::Left);
    d.number("?AHE:F_ULT_AHOR", "@d6.", [] { return double(AHE.F_ULT_AHOR); }, {5470, 10, 700, 200}, Align::Left);
    d.number("?AHE:VR_CUOTA", "@n10", [] { return AHE.VR_CUOTA; }, {6190, 10, 700, 200});
    d.number("?AHE:ACUMULADO", "@n12", [] { return AHE.ACUMULADO; }, {6910, 10, 760, 200});
    d.field("?AHE:ESTADO", "@s1", [] { return AHE.ESTADO; }, {7690, 10, 80, 200});
    layout.details.push_back(std::move(d));

    report::Band& f = layout.pageFooter;
    f.name = "PageFooter";
    f.line({0, 0, 7781, 0});
    f.string("?Totales", "Totales...", {4750, 40, 1000, 200}).font.style = report::Bold;
    f.sum("?SumCuota", "@n12", [] { return AHE.VR_CUOTA; }, {5990, 40, 900, 200}, TotalReset::Never).font.style = report::Bold;
    f.sum("?SumAcumulado", "@n12", [] { return AHE.ACUMULADO; }, {6910, 40, 760, 200}, TotalReset::Never).font.style =
        report::Bold;
  }

  void rowStep() override {
    CPT.CONCEPTO = AHE.CPTO;
    if (!fm(CPT).fetch()) {
      fm(CPT).clear();
      CPT.CONCEPTO = AHE.CPTO;
    }
    print("Detail");
    if (toTextFile())
      textLine(trim(AHE.EMPLEADO) + "," + trim(GLO.APENMB.get()) + "," + trim(AHE.N_AHORRO) + "," +
               lineDate(AHE.F_DEPOSITO) + "," + lineDate(AHE.F_ULT_AHOR) + "," + lineAmount(AHE.VR_CUOTA) + "," +
               lineAmount(AHE.ACUMULADO) + "," + trim(AHE.ESTADO) + ",");
  }

  std::string low, high;
};

void Tnhe_Ahe610r() {
  Tnhe_Ahe610rReport r;
  r.run();
}

void Ahe610() {
  RangeSelectionWindow w("AHE610", "Ahorros Por Concepto", "TNHE:AHE610R");
  w.protectedControls = {"?glo:cpto_d", "?CallLookup", "?glo:cpto_h", "?CallLookup:2", "?Button4", "?Close"};
  w.fromControl = "?GLO:CPTO_D";
  w.toControl = "?GLO:CPTO_H";
  w.promptText = "Concepto :";
  w.fromCaption = "Desde";
  w.picture = "@s4";
  w.from = &GLO.CPTO_D;
  w.to = &GLO.CPTO_H;
  w.lookup = "CO2:SLCCPT";
  w.exists = [](const std::string& code) {
    CPT.CONCEPTO = code;
    return fm(CPT).fetch();
  };
  w.position = [](const std::string& code) { CPT.CONCEPTO = code; };
  w.chosen = [] { return std::string(CPT.CONCEPTO); };
  w.run();
}

namespace {
ProcedureRegistration r1("AHE610", [](const std::vector<std::string>&) { Ahe610(); });
ProcedureRegistration r2("TNHE:AHE610R", [](const std::vector<std::string>&) { Tnhe_Ahe610r(); });
}  // namespace

}  // namespace zade
