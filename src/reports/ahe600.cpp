// Savings by employee: the selection window AHE600 (employee range) and its report
// TNHE:AHE600R, one line per plan ordered by surname, with running totals at each page foot.
#include <cmath>

#include "records.h"
#include "reports/report_frame.h"
#include "reports/selection_window.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"

namespace zade {

using report::Align;
using report::TotalReset;

class Tnhe_Ahe600rReport : public ReportFrame {
 public:
  Tnhe_Ahe600rReport() : ReportFrame("tnhe:Ahe600r", Source::DrivingRow) {
    title = "Ahorros Por Empleado";
    refCaption = "Ref - Tnh:Ahe600r";
    pageDescription = "#REPORT,AT(354,1833,7781,8656),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)";
    exportTitle = "Reporte Ahorros por Empleado";
    exportColumns = {{"EMPLEADO", "@s20"},
                     {"apenmb", "@S20"},
                     {"CONCEPTO NóMINA", "@s4"},
                     {"NUMERO DEL AHORRO", "@n012"},
                     {"FECHA DEL DEPóSITO", "@d6."},
                     {"FECHA DEL úLTIMO AHORRO", "@d6."},
                     {"VALOR DE LA CUOTA", "@n10"},
                     {"ACUMULADO", "@n12"},
                     {"ESTADO  ACTIVO, 1 SUSPENDIDO", "@s1"}};
  }

  void buildReport() override {
    layout.paperWidth = 8500;
    layout.paperHeight = 11000;
    layout.body = {354, 1833, 7781, 8656};
    layout.headerArea = {354, 200, 7781, 1633};
    layout.footerArea = {354, 10520, 7781, 300};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    // Column captions over the detail's columns (a second line where the caption has two).
    const int y1 = 1250, y2 = 1430;
    auto cap = [&](const char* name, const char* text, int x, int y, int w, Align a = Align::Left) {
      h.string(name, text, {x, y, w, 170}, a).font.style = report::Bold;
    };
    cap("?Cap:Empleado", "Empleado", 20, y2, 900);
    cap("?Cap:Apellidos", "Apellidos Nombre", 930, y2, 2450);
    cap("?Cap:Concepto", "Concepto", 3410, y1, 420);
    cap("?Cap:Nomina", "Nomina", 3410, y2, 420);
    cap("?Cap:Numero", "Numero", 3830, y1, 900);
    cap("?Cap:Ahorro", "Ahorro", 3830, y2, 900);
    cap("?Cap:Fechas", "Fechas de", 4750, y1, 1420, Align::Center);
    cap("?Cap:Deposito", "Deposito", 4750, y2, 700);
    cap("?Cap:Ultimo", "Ultimo", 5470, y2, 700);
    cap("?Cap:Valor", "Valor", 6190, y1, 700, Align::Right);
    cap("?Cap:Cuota", "Cuota", 6190, y2, 700, Align::Right);
    cap("?Cap:Acumulado", "Acumulado", 6910, y2, 760, Align::Right);
    h.line({0, 1620, 7781, 0});

    report::Band d;
    d.name = "Detail";
    d.height = 219;
    d.field("?AHE:EMPLEADO", "@s12", [] { return AHE.EMPLEADO; }, {20, 10, 900, 200});
    d.field("?GLO:APENMB", "@s35", [] { return GLO.APENMB.get(); }, {930, 10, 2450, 200});
    d.field("?AHE:CPTO", "@s4", [] { return AHE.CPTO; }, {3410, 10, 400, 200});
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

  std::string statement() override {
    return " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND  AHE.EMPLEADO  >= " + FNSQLFMT(GLO.E_D.get()) +
           " AND " + " AHE.EMPLEADO <= " + FNSQLFMT(GLO.E_H.get()) + " ORDER BY EMP.APELLIDO";
  }

  void rowStep() override {
    readPlanEmployee();
    if (!planSelected()) return;
    setApenmb();
    print("Detail");
    addExportRow({AHE.EMPLEADO, GLO.APENMB.get(), AHE.CPTO, AHE.N_AHORRO, std::to_string(AHE.F_DEPOSITO),
                  std::to_string(AHE.F_ULT_AHOR), reportNumber(AHE.VR_CUOTA), reportNumber(AHE.ACUMULADO), AHE.ESTADO});
    if (toTextFile())
      textLine(trim(AHE.EMPLEADO) + "," + trim(GLO.APENMB.get()) + "," + trim(AHE.CPTO) + "," + trim(AHE.N_AHORRO) + "," +
               lineDate(AHE.F_DEPOSITO) + "," + lineDate(AHE.F_ULT_AHOR) + "," + lineAmount(AHE.VR_CUOTA) + "," +
               lineAmount(AHE.ACUMULADO) + "," + trim(AHE.ESTADO) + ",");
  }
};

void Tnhe_Ahe600r() {
  Tnhe_Ahe600rReport r;
  r.run();
}

void Ahe600() {
  RangeSelectionWindow w("AHE600", "Informe de Ahorros por Empleado", "TNHE:AHE600R");
  w.protectedControls = {"?GLO:E_D", "?CallLookup", "?GLO:E_H", "?CallLookup:2", "?Button4", "?Close"};
  w.fromControl = "?GLO:E_D";
  w.toControl = "?GLO:E_H";
  w.promptText = "Empleado :";
  w.fromCaption = "Desde ";
  w.picture = "@s12";
  w.from = &GLO.E_D;
  w.to = &GLO.E_H;
  w.lookup = "CO2:SLCEMP";
  w.exists = [](const std::string& code) {
    EMP.EMPLEADO = code;
    return fm(EMP).fetch();
  };
  w.position = [](const std::string& code) { EMP.EMPLEADO = code; };
  w.chosen = [] { return std::string(EMP.EMPLEADO); };
  w.run();
}

namespace {
ProcedureRegistration r1("AHE600", [](const std::vector<std::string>&) { Ahe600(); });
ProcedureRegistration r2("TNHE:AHE600R", [](const std::vector<std::string>&) { Tnhe_Ahe600r(); });
}  // namespace

}  // namespace zade
