// Savings by employee: the selection window AHE600 (employee range) and its report
// TNHE:AHE600R, one line per plan ordered by surname, with running totals at each page foot.
#include "reports/ahe600.h"
#include "reports/procedures.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/report_frame.h"
#include "reports/selection_window.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"

namespace zade {

// The range chosen in the window reaches the report through GLO.E_D and GLO.E_H, which statement()
// and rangeText() read. Each row found then goes through rowStep(), which feeds the printed page,
// the export and the text file from the same buffers.
class Tnhe_Ahe600rReport : public ReportFrame {
 public:
  Tnhe_Ahe600rReport() : ReportFrame("tnhe:Ahe600r", Source::DrivingRow) {
    title = "Ahorros Por Empleado";
    refCaption = "Ref - Tnh:Ahe600r";
    pageDescription = "#REPORT,AT(354,1833,7781,8656),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)";
    exportTitle = "Reporte Ahorros por Empleado";
    exportColumns = {{"EMPLEADO", "@s20"},
                     {"apenmb", "@S20"},
                     {"CONCEPTO NÓMINA", "@s4"},
                     {"NUMERO DEL AHORRO", "@n012"},
                     {"FECHA DEL DEPÓSITO", "@d6."},
                     {"FECHA DEL ÚLTIMO AHORRO", "@d6."},
                     {"VALOR DE LA CUOTA", "@n10"},
                     {"ACUMULADO", "@n12"},
                     {"ESTADO  ACTIVO, 1 SUSPENDIDO", "@s1"}};
  }

  void buildReport() override {
    layout.paperWidth = 8500;
    layout.paperHeight = 11000;
    // The areas must not overlap: the header ends at 200 + 1633 = 1833, where the body starts, and
    // the body ends at 1833 + 8656 = 10489, above the footer at 10520.
    layout.body = {354, 1833, 7781, 8656};
    layout.headerArea = {354, 200, 7781, 1633};
    layout.footerArea = {354, 10520, 7781, 300};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    // Column captions over the detail's columns (a second line where the caption has two).
    planCaptions(h, 1250, 1430, true);
    h.line({0, 1620, 7781, 0});
    layout.details.push_back(planDetail(true));
    planPageTotals(layout.pageFooter);
  }

  std::string statement() override {
    // Both ends of the range are included. The join drops a plan whose employee does not exist,
    // unlike the left join of the plan lists.
    return " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND  AHE.EMPLEADO  >= " + FNSQLFMT(GLO.E_D.get()) +
           " AND " + " AHE.EMPLEADO <= " + FNSQLFMT(GLO.E_H.get()) + " ORDER BY EMP.APELLIDO";
  }

  std::string rangeText() const override { return rangeBetween("Empleado", GLO.E_D.get(), GLO.E_H.get()); }

  void rowStep() override {
    // The employee's columns must be taken from the joined row first, and the name built before
    // printing, since the export reads it from ZGLO.APENMB. A plan outside the selection returns
    // early and reaches none of the outputs.
    takeJoinedEmployee();
    if (!planSelected()) return;
    setApenmb();
    print("Detail");
    // The nine values must keep the order of exportColumns. Dates go out as plain numbers, for the
    // @d6. picture to format.
    addExportRow({AHE.EMPLEADO, ZGLO.APENMB.get(), AHE.CPTO, AHE.N_AHORRO, std::to_string(AHE.F_DEPOSITO),
                  std::to_string(AHE.F_ULT_AHOR), numberText(AHE.VR_CUOTA), numberText(AHE.ACUMULADO), AHE.ESTADO});
    if (toTextFile()) textLine(planTextLine(true));
  }
};

void Tnhe_Ahe600r() {
  Tnhe_Ahe600rReport r;
  r.run();
}

void setUpEmployeeRange(RangeSelectionWindow& w, const std::string& lookup) {
  w.protectedControls = {"?GLO:E_D", "?CallLookup", "?GLO:E_H", "?CallLookup:2", "?Button4", "?Close"};
  w.fromControl = "?GLO:E_D";
  w.toControl = "?GLO:E_H";
  w.promptText = "Empleado :";
  w.fromCaption = "Desde ";
  w.picture = "@s12";
  w.from = &GLO.E_D;
  w.to = &GLO.E_H;
  w.lookup = lookup;
  // This check reads into EMP and so replaces the employee held there; position only sets the
  // code, from which the list opens, and chosen takes the answer from that same buffer.
  w.exists = [](const std::string& code) {
    EMP.EMPLEADO = code;
    return fm(EMP).fetch();
  };
  w.position = [](const std::string& code) { EMP.EMPLEADO = code; };
  w.chosen = [] { return std::string(EMP.EMPLEADO); };
}

void Ahe600() {
  RangeSelectionWindow w("AHE600", "Informe de Ahorros por Empleado", "TNHE:AHE600R");
  setUpEmployeeRange(w, "CO2:SLCEMP");
  w.run();
}

}  // namespace zade
