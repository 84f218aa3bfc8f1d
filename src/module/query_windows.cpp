// The shared parts of the on-screen query windows (see query_windows.h).
#include "module/query_windows.h"

#include "records.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade {

std::shared_ptr<View> plansWithEmployeeAndClass(std::vector<std::string> order) {
  std::vector<ViewColumn> cols = View::columnsOf(AHE.def());
  const TableDef& e = EMP.def();
  const TableDef& c = CHE.def();
  for (const char* f : {"EMPLEADO", "APELLIDO", "NOMBRE"}) cols.push_back({std::string("EMP.") + f, &e, e.fieldIndex(f)});
  for (const char* f : {"CLASE_AHE", "DESCRIPCION", "CONCEPTO", "CPTO_DEV", "CPTO_INT"})
    cols.push_back({std::string("CHE.") + f, &c, c.fieldIndex(f)});
  auto v = std::make_shared<View>(
      "AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO LEFT JOIN CHE ON CHE.CLASE_AHE = AHE.CLASE_AHE", cols,
      std::move(order));
  // Both joins are on the joined table's key: the footer counts the plans alone (SQLite
  // answers that from an index without reading the rows), and a heading of the plan's own
  // columns sorts the plans and joins only the page (a sort of the whole join costs twice).
  v->setJoinsAreLookups(true);
  return v;
}

void blankEmployeeAndClass() {
  EMP.def().clear(&EMP);
  CHE.def().clear(&CHE);
}

bool selectionPasses(const std::string& employee, const std::string& conceptCode, int kind) {
  SelfsvProbe p;
  p.F1 = employee;
  p.F3 = conceptCode;
  // The whole probe is replaced, so nothing of an earlier one remains in the fields not set here.
  // The employee and concept travel through this shared variable; the call itself passes only 0
  // and the kind.
  KRF.SELFSV = p;
  return O_VERSELFSV(0, kind);
}

std::shared_ptr<View> accumulationsView() {
  std::vector<ViewColumn> cols = View::columnsOf(ACU.def());
  const TableDef& c = CPT.def();
  cols.push_back({"CPT.DESCRIPCION", &c, c.fieldIndex("DESCRIPCION")});
  return std::make_shared<View>("ACU LEFT JOIN CPT ON CPT.CONCEPTO = ACU.CONCEPTO", cols,
                                std::vector<std::string>{"ACU.EMPLEADO", "ACU.CONCEPTO", "ACU.ANO", "ACU.MES",
                                                         "ACU.PERIODO", "ACU.CNSACU"});
}

std::string accumulationsFilter(const std::string& employee, const std::set<std::string>& concepts) {
  // An empty IN () is not valid standard SQL, so no concepts becomes a condition that is never
  // true.
  if (concepts.empty()) return "1 = 0";
  std::string in;
  // The comma goes before each code but the first: two concepts give IN (x,y), x and y being their
  // FNSQLFMT forms. The set has already dropped repeated codes.
  for (const auto& c : concepts) in += (in.empty() ? "" : ",") + FNSQLFMT(c);
  return "ACU.EMPLEADO = " + FNSQLFMT(employee) + " AND ACU.CONCEPTO IN (" + in + ")";
}

QueryWindow::QueryWindow(std::string name) : ListWindow(std::move(name)) {
  actInsert = actChange = actDelete = false;
  popupMenu = false;
}

Level QueryWindow::accepted(Control& c) {
  if (c.kind == ControlKind::List) {
    typedOnList(c, c.value);
    // Cleared only after the handler, which receives this same string by reference; the next text
    // typed then starts from empty.
    c.value.clear();
    return Level::Notify;
  }
  return Level::Benign;
}

void QueryWindow::frameAccepted(Control& c) {
  // Nothing here is updated: only closing and the locator remain of a list's actions. The
  // statement names its controls in capitals ("?CLOSE").
  if (upper(c.name) == "?CLOSE") {
    // A response set earlier is kept; only an unset one (0) becomes a cancellation.
    if (response == 0) response = RequestCancelled;
    postClose();
  } else if (!locatorControl.empty() && upper(c.name) == upper(locatorControl) && list) {
    // The text comes from the control's load function when it has one, otherwise from the value it
    // holds.
    list->locate(c.load ? c.load() : c.value);
  }
}

PlanValuesWindow::PlanValuesWindow(std::string name, std::string caption)
    : QueryWindow(std::move(name)), caption_(std::move(caption)) {
  // Serves both as the first order of the plans and as the order frameAccepted returns to before
  // locating an employee.
  keyOrder_ = {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"};
  locatorRestoresOrder = true;
}

void PlanValuesWindow::buildPlans(const std::string& sheet, const std::string& tab, const std::string& promptName,
                                  const std::string& entryName, const std::string& listName) {
  window.caption = caption_;
  window.add(ControlKind::Sheet, sheet);
  window.add(ControlKind::Tab, tab, "Por Empleado", sheet);
  prompt(promptName, "Empleado:", "", tab);
  entry(entryName, "@s20", locEmpleado, tab).prompt = promptName;
  window[promptName].layout = "for:" + entryName;
  locatorControl = entryName;
  auto m = std::make_shared<HighlightListModel>(plansWithEmployeeAndClass(keyOrder_));
  m->beforeLoad = blankEmployeeAndClass;
  std::string hidden = plansFilter();
  if (!hidden.empty()) m->view->setFilter(hidden);
  // Without a payroll-variable selection every plan passes: the list then counts its footer
  // in the engine instead of walking every plan.
  if (selectionRestricts()) m->rowCheck = [] { return selectionPasses(AHE.EMPLEADO, AHE.CPTO, 1); };
  m->onLoad = [this] { locNombres = utf8Clip(trim(EMP.APELLIDO) + "  " + trim(EMP.NOMBRE), 30); };
  m->onHighlight = [this] { showValues(); };
  auto amount = [](const char* f) { return [f] { return fieldText(*AHE.def().field(f), &AHE); }; };
  m->columns = {
      {"Empleado", "@s20", [] { return AHE.EMPLEADO; }, "AHE.EMPLEADO"},
      // The computed name orders by the surname it begins with.
      {"Nombres y Apellidos", "@s30", [this] { return locNombres; }, "EMP.APELLIDO"},
      {"Clase", "@s4", [] { return AHE.CLASE_AHE; }, "AHE.CLASE_AHE"},
      {"Descripcion", "@s30", [] { return CHE.DESCRIPCION; }, "CHE.DESCRIPCION"},
      {"Fecha del Depósito", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }, "AHE.F_DEPOSITO"},
      {"Descuento", "@s4", [] { return CHE.CONCEPTO; }, "CHE.CONCEPTO", "Conceptos"},
      {"Devolucion", "@s4", [] { return CHE.CPTO_DEV; }, "CHE.CPTO_DEV", "Conceptos"},
      {"Interes", "@s4", [] { return CHE.CPTO_INT; }, "CHE.CPTO_INT", "Conceptos"},
      {"Acumulado", "@n12", amount("ACUMULADO"), "AHE.ACUMULADO"},
      {"Concepto", "@s4", [] { return AHE.CPTO; }, "AHE.CPTO"},
      {"Numero del Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
      {"Valor Cuota", "@n10", amount("VR_CUOTA"), "AHE.VR_CUOTA"},
      {"Apellido", "@s25", [] { return EMP.APELLIDO; }, "EMP.APELLIDO", "", true, 0},
  };
  plans = m;
  list = m;
  listControl = listName;
  window.add(ControlKind::List, listName, "", tab).list = m;
}

void PlanValuesWindow::buildValues(const std::string& sheet, const std::string& tab, const std::string& listName,
                                   std::vector<ListColumn> columns) {
  window.add(ControlKind::Sheet, sheet);
  window.add(ControlKind::Tab, tab, "Valores", sheet);
  auto v = std::make_shared<PagedListModel>(accumulationsView());
  v->beforeLoad = [] { CPT.def().clear(&CPT); };
  v->columns = std::move(columns);
  // Keeps the list empty until showValues sets a filter for a highlighted plan.
  v->view->setFilter("1 = 0");
  values = v;
  window.add(ControlKind::List, listName, "", tab).list = v;
}

// Being a set, it holds a concept once even if the class uses it for two purposes.
std::set<std::string> PlanValuesWindow::planConcepts() { return {CHE.CONCEPTO, CHE.CPTO_DEV, CHE.CPTO_INT}; }

// Runs on a highlight change; a window without a values list has nothing to do. It takes the
// employee and concepts from the buffers before re-reading the values, then selects the plan again
// to restore them. That last call names the PagedListModel version, bypassing an override in
// HighlightListModel, so it cannot re-enter this handler through one.
void PlanValuesWindow::showValues() {
  if (!values) return;
  if (!plans->hasSelection()) {
    // With the employee blank, typedOnList ignores text typed on the values list.
    valuesEmployee.clear();
    values->view->setFilter("1 = 0");
  } else {
    // The highlighted plan, its employee and its class are in the buffers.
    locEmpleado = AHE.EMPLEADO;
    valuesEmployee = AHE.EMPLEADO;
    values->view->setFilter(accumulationsFilter(valuesEmployee, planConcepts()));
  }
  values->reset();
  // What the values list read must not stand in the plan's buffers for what follows.
  if (plans->hasSelection()) plans->PagedListModel::select(plans->selected);
}

void PlanValuesWindow::initRest() { plans->reset(); }

void PlanValuesWindow::frameAccepted(Control& c) {
  if (upper(c.name) == upper(locatorControl)) {
    // The locator finds an employee: a list ordered by another column goes back to the
    // employee order first.
    if (plans->view->order() != keyOrder_) plans->view->setOrder(keyOrder_);
    // The early return keeps the base class from locating a second time.
    plans->locate(c.load ? c.load() : c.value);
    return;
  }
  QueryWindow::frameAccepted(c);
}

void PlanValuesWindow::typedOnList(Control& c, const std::string& text) {
  // The pair matches the first two order columns of the view, ACU.EMPLEADO and ACU.CONCEPTO, so
  // the typed text is sought as a concept within the shown employee.
  if (c.list == values && !valuesEmployee.empty()) values->locateValues({valuesEmployee, text});
}

void PlanValuesWindow::refreshAll() {
  // The plans are re-read first, then retell, then the display, so that the window is drawn from
  // the new rows.
  plans->refresh();
  plans->retell();
  window.display();
}

}  // namespace zade
