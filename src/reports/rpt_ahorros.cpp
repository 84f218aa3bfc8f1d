// The classified savings report: the selection window TNHE:WINCLAAHORRO, where the user gives
// classifications of the employee and of the plan a priority and a range, and its report
// TNHE:RPTAHORROS, the plans those ranges select, ordered and grouped by the classifications in
// their priority, with each group's totals and plan count and the running totals at the foot
// of every page.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "module/module_vars.h"
#include "records.h"
#include "reports/classification_window.h"
#include "reports/classified_selection.h"
#include "reports/procedures.h"
#include "reports/report_frame.h"
#include "suite/core/dates.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/dialogs.h"

namespace zade {

using report::Align;
using report::TotalReset;

bool isDateClassification(const QclEntry& row) {
  std::string c = upper(trim(row.CLASIFICA));
  return c == "FECHA DEL DEPOSITO" || c == "FECHA DEL ULT AHORRO";
}

namespace {

// A bound of a date classification as the date columns compare: the calendar leaves a day
// number as digits, which becomes that date's yyyymmdd; the open end of an empty "Hasta" (all
// nines) becomes the last date, an empty "Desde" the first. Anything typed stays as typed.
std::string dateBound(const std::string& value, bool upperEnd) {
  if (value.empty()) return upperEnd ? "99991231" : "18010101";
  if (value.find_first_not_of('9') == std::string::npos && value.size() > 8) return "99991231";
  if (value.size() <= 7 && value.find_first_not_of("0123456789") == std::string::npos) {
    int32_t ymd = toYmd(static_cast<Date>(std::atol(value.c_str())));
    if (ymd > 0) return std::to_string(ymd);
  }
  return value;
}

}  // namespace

std::string classificationRangeTest(const QclEntry& row) {
  std::string column = trim(row.CAMPO);
  std::string from = trim(row.DESDE), to = trim(row.HASTA);
  if (column.find(',') != std::string::npos) column = "(" + replaceAll(column, ",", "||") + ")";
  if (isDateClassification(row)) {
    from = dateBound(from, false);
    to = dateBound(to, true);
  } else if (to.size() >= 20 && to.find_first_not_of('9') == std::string::npos) {
    // The twenty nines of a "Hasta" left empty mean "no upper end". Compared as text they
    // would end the range below every code that starts with a letter ("A1" > "999..."), and
    // a class or job range left open would print nothing.
    return column + " >= " + FNSQLFMT(from);
  }
  return column + " >= " + FNSQLFMT(from) + " AND " + column + " <= " + FNSQLFMT(to);
}

bool buildClassifiedSelection() {
  GLO.FILTRADO = "";
  GLO.ORDEN = "";
  std::string order, condition;
  bool any = false;
  for (const QclEntry& row : GLO.QCL.get()) {
    if (row.CNS <= 0) continue;
    order += (any ? "," : "") + trim(row.CAMPO);
    condition += (any ? " And " : "") + classificationRangeTest(row);
    any = true;
  }
  if (!any) return false;
  condition = trim(condition);
  order += ",";
  ODRIVERPEGAR("");
  order += "Emp:Apellido,Emp:Nombre";
  GLO.FILTRADO = condition;
  GLO.ORDEN = order;
  return true;
}

namespace {

// ---- The report ------------------------------------------------------------------------------

class Tnhe_RptAhorrosReport : public ReportFrame {
 public:
  Tnhe_RptAhorrosReport() : ReportFrame("Tnhe:RptAhorros", Source::DrivingRow) {
    title = "Ahorros Clasificados de Empleados";
    refCaption = "Ref - Tnhe:RptAhorros";
    pageDescription = "#REPORT,AT(240,1531,7948,8698),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)";
    exportTitle = "Reporte Ahorros por Empleado Clasificado";
    exportColumns = {{"rmpto", "@s120"},     {"EMPLEADO", "@s20"},   {"apenmb", "@S20"},
                     {"CPTO", "@s4"},        {"N_AHORRO", "@n012"},  {"F_DEPOSITO", "@d6."},
                     {"F_ULT_AHOR", "@d6."}, {"VR_CUOTA", "@n10"},   {"ACUMULADO", "@n12"},
                     {"ESTADO", "@s1"},      {"nro", "@s4"}};
    groupCloseBand = "GroupFooter";
  }

  void buildReport() override {
    layout.paperWidth = 8500;
    layout.paperHeight = 11000;
    layout.body = {240, 1531, 7948, 8698};
    layout.headerArea = {240, 200, 7948, 1331};
    layout.footerArea = {240, 10260, 7948, 520};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    h.field("?GLO:CAMRPMTO", "@s225", [] { return GLO.CAMRPMTO.get(); }, {2600, 760, 5300, 170}, Align::Center)
        .font.size = 7;
    planCaptions(h, 960, 1130, true);
    h.find("?Cap:Apellidos")->text = "Apellidos          Nombre";
    report::ReportControl* last = h.find("?Cap:Ultimo");
    last->text = "Ultimo Ahorro";
    last->at.w = 900;  // the longer caption reaches under the quota's, which is right-aligned
    h.line({0, 1320, 7948, 0});

    auto bold = [](report::ReportControl& c) { c.font.style = report::Bold; };
    report::Group g;
    g.name = "Rompimiento";
    g.breakValue = [] { return GLO.RPMTO.get(); };
    g.header.name = "GroupHeader";
    g.header.height = 260;
    bold(g.header.field("?LOC:RMPTO", "@s120", [this] { return rmpto; }, {20, 40, 7700, 200}));
    g.footer.name = "GroupFooter";
    g.footer.height = 480;
    g.footer.line({4750, 20, 2920, 0});
    bold(g.footer.string("?GrpTotales", "Totales...", {4750, 50, 1200, 200}));
    bold(g.footer.sum("?GrpCuota", "@n12", [] { return AHE.VR_CUOTA; }, {6000, 50, 900, 200}, TotalReset::Group,
                      "Rompimiento"));
    bold(g.footer.sum("?GrpAcumulado", "@n12", [] { return AHE.ACUMULADO; }, {6930, 50, 700, 200},
                      TotalReset::Group, "Rompimiento"));
    bold(g.footer.string("?GrpEmpleados", "Total de empleados por:", {20, 260, 1900, 200}));
    g.footer.field("?GrpGLO:CAMRPMTO", "@s225", [] { return GLO.CAMRPMTO.get(); }, {1950, 260, 5000, 200});
    bold(g.footer.sum("?GrpNro", "@s4", [this] { return storedNumber(nro); }, {7000, 260, 630, 200},
                      TotalReset::Group, "Rompimiento"));
    layout.groups.push_back(std::move(g));

    report::Band d = planDetail(true);
    d.field("?LOC:NRO", "@s2", [this] { return nro; }, {7790, 10, 150, 200});
    layout.details.push_back(std::move(d));

    report::Band& f = layout.pageFooter;
    f.name = "PageFooter";
    f.line({0, 0, 7948, 0});
    bold(f.string("?TotEmpleados", "Total de empleados en general:", {20, 40, 2500, 200}));
    bold(f.sum("?TotNro", "@s4", [this] { return storedNumber(nro); }, {2550, 40, 600, 200},
               TotalReset::Never));
    bold(f.string("?Totales", "Totales...", {4750, 260, 1000, 200}));
    bold(f.sum("?SumCuota", "@n12", [] { return AHE.VR_CUOTA; }, {6000, 260, 900, 200}, TotalReset::Never));
    bold(f.sum("?SumAcumulado", "@n12", [] { return AHE.ACUMULADO; }, {6930, 260, 700, 200}, TotalReset::Never));
  }

  // The shared variables keep their text; the statement takes copies with their colons made
  // points, upper-cased with the range values in them.
  std::string statement() override {
    std::string condition = replaceAll(GLO.FILTRADO.get(), ":", ".");
    std::string order = replaceAll(GLO.ORDEN.get(), ":", ".");
    return " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND " + upper(condition) + " ORDER BY " +
           upper(order);
  }

  void rowStep() override {
    takeJoinedEmployee();
    if (!planSelected()) return;
    takeClass();
    nro = "1";
    rmpto = captions_.next();
    print("Detail");
    addExportRow({rmpto, AHE.EMPLEADO, ZGLO.APENMB.get(), AHE.CPTO, AHE.N_AHORRO, std::to_string(AHE.F_DEPOSITO),
                  std::to_string(AHE.F_ULT_AHOR), numberText(AHE.VR_CUOTA), numberText(AHE.ACUMULADO), AHE.ESTADO,
                  nro});
  }

 private:
  // The plan's class into CHE (blank when missing), read once a run: a company has a handful.
  void takeClass() {
    auto it = classes_.find(AHE.CLASE_AHE);
    if (it == classes_.end()) {
      CHE.CLASE_AHE = AHE.CLASE_AHE;
      if (!fm(CHE).fetch()) fm(CHE).clear();
      it = classes_.emplace(AHE.CLASE_AHE, CHE).first;
    }
    CHE = it->second;
  }

  std::map<std::string, CHERecord> classes_;
  PlanCaptions captions_;
  std::string rmpto;  // LOC:RMPTO, the group's caption
  std::string nro;    // LOC:NRO, "1" for every printed plan, so its sums count plans
};

// ---- The selection window --------------------------------------------------------------------

const std::vector<std::pair<const char*, const char*>> kClassifications = {
    {"Nomina", "Emp:tipo_nom,Emp:clase_nom"},
    {"Empleado", "Emp:Empleado"},
    {"Area", "Emp:Area"},
    {"Depto", "Emp:Dpto"},
    {"CCosto", "Emp:CCosto"},
    {"Oficio", "Emp:Oficio"},
    {"Ubicacion", "Emp:Ubicacion"},
    {"Grupo", "Emp:Grupo"},
    {"Subgrupo", "Emp:SubGrupo"},
    {"Concepto", "ahe:cpto"},
    {"Clase de Ahorro", "ahe:clase_ahe"},
    {"Nro del Ahorro", "ahe:n_ahorro"},
    {"Fecha del Deposito", "ahe:f_deposito"},
    {"Fecha del Ult Ahorro", "ahe:f_ult_ahor"},
    {"Tipo de Cuota", "ahe:tipo_cuota"},
    {"Vlr de la Cuota", "ahe:vr_cuota"},
    {"Valor Acumulado", "ahe:acumulado"},
};

class WinClaAhorro : public ClassifiedSelectionWindow {
 public:
  WinClaAhorro() : ClassifiedSelectionWindow("Tnhe:WinClaAhorro", kClassifications) {
    protectedControls = {"?Button2", "?Button3", "?Cancel"};
  }

  void build() override {
    // The queue starts over with every opening.
    startQueue();
    window.caption = "Seleccion de Campos Para Ahorros";
    addPageBreakCheck();
    addClassificationList(20, "?Button2");
    button("?Button3", "Continuar con Informe").icon = "imprimir.ico";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
    window.select("?LIST1");
  }

  Level accepted(Control& c) override {
    if (c.name == "?Button2") {
      editClassification();
    } else if (c.name == "?Button3") {
      runReport();
    }
    return Level::Benign;
  }

 private:
  void runReport() {
    std::optional<bool> any = takeSelection("");
    if (!any || !*any) return;
    callProcedure("TNHE:RPTAHORROS");
    reportDone();
  }
};

}  // namespace

void Tnhe_RptAhorros() {
  Tnhe_RptAhorrosReport r;
  r.run();
}

void Tnhe_WinClaAhorro() { WinClaAhorro().run(); }

}  // namespace zade
