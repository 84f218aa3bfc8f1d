/*
 * Reads plans together with their employee and class, and gives the plan lists their common
 * behaviour. Rows pass through the shared AHE, EMP and CHE buffers: the view fills them, the row
 * check and the column functions read them, and the forms called from a list work on them too. A
 * list must therefore refresh after any call that may have changed those buffers. A derived list
 * calls makeModel() before its first reset, as that is where the model is created.
 */
#include "register/lists.h"

#include "records.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/data/table_def.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade {

std::shared_ptr<View> planView() {
  std::vector<ViewColumn> cols = View::columnsOf(AHE.def());
  const TableDef& e = EMP.def();
  const TableDef& c = CHE.def();
  for (const char* f : {"EMPLEADO", "APELLIDO", "NOMBRE"}) cols.push_back({std::string("EMP.") + f, &e, e.fieldIndex(f)});
  for (const char* f : {"DESCRIPCION", "CPTO_DEV", "CPTO_INT"})
    cols.push_back({std::string("CHE.") + f, &c, c.fieldIndex(f)});
  // Left joins keep a plan in the list even when its employee or class no longer exists. The plan
  // number comes last in the order, to separate plans with the same employee and concept.
  auto v = std::make_shared<View>(
      "AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO LEFT JOIN CHE ON CHE.CLASE_AHE = AHE.CLASE_AHE", cols,
      std::vector<std::string>{"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
  // The employee and the class are read by their keys: pages deep in a large register are
  // read from the plans alone, not by walking the employees from the first.
  v->setJoinsAreLookups(true);
  return v;
}

// Judges the plan now in the AHE buffer, so the row must be loaded first. The probe is passed
// through KRF.SELFSV, and each call overwrites the one before.
bool planPassesSelection() {
  SelfsvProbe p;
  p.F1 = AHE.EMPLEADO;
  p.F3 = AHE.CPTO;
  KRF.SELFSV = p;
  return O_VERSELFSV(0, 1);
}

std::string employeeNames(bool surnameFirst, size_t width) {
  std::string a = trim(EMP.APELLIDO), n = trim(EMP.NOMBRE);
  std::string s = surnameFirst ? a + " " + n : n + " " + a;
  return utf8Clip(s, width);
}

// The buffer is cleared before the code is copied into it, so the argument must not be
// EMP.EMPLEADO itself: it would be blank by then. Callers here pass the plan's code.
bool fetchEmployee(const std::string& code) {
  FileManager& f = fm(EMP);
  f.clear();
  EMP.EMPLEADO = code;
  if (f.fetch()) return true;
  f.clear();
  return false;
}

bool fetchClass(const std::string& code) {
  FileManager& f = fm(CHE);
  f.clear();
  CHE.CLASE_AHE = code;
  if (f.fetch()) return true;
  f.clear();
  return false;
}

std::function<std::string()> planAmount(const char* field) {
  // The amount is read from AHE at each call, giving the row then loaded. Only the pointer to the
  // field name is kept, so the name must outlive the function, as a literal does.
  return [field] { return fieldText(*AHE.def().field(field), &AHE); };
}

std::shared_ptr<PagedListModel> PlanList::makeModel() {
  auto m = std::make_shared<PagedListModel>(planView());
  // Without this, a plan whose employee or class is missing could show the names or class of a row
  // loaded earlier.
  m->beforeLoad = [] {
    EMP.def().clear(&EMP);
    CHE.def().clear(&CHE);
  };
  // Without a selection every plan passes: the list then pages, jumps and counts in the engine.
  if (selectionRestricts()) m->rowCheck = planPassesSelection;
  m->onLoad = [this] { locNombres = employeeNames(surnameFirst, 30); };
  model = m;
  list = m;
  return m;
}

Control& PlanList::addLocator(const std::string& picture, const std::string& parent) {
  // The entry is bound to locEmpleado despite its name, so typing in it does not alter the plan in
  // the AHE buffer.
  Control& c = entry("?AHE:EMPLEADO", picture, locEmpleado, parent);
  locatorControl = "?AHE:EMPLEADO";
  return c;
}

Control& PlanList::addList(const std::string& name, std::shared_ptr<PagedListModel> m) {
  listControl = name;
  Control& c = window.add(ControlKind::List, name);
  c.list = m;
  return c;
}

void PlanList::runEmployees() {
  window.display();
  GLOBALREQUEST() = 0;
  GLOBALRESPONSE() = 0;
  callProcedure("CO2:SLCEMP");
  if (list) list->refresh();
  window.display();
}

void PlanList::openPlanForm() {
  window.display();
  if (request == ViewRecord || !list || !list->hasSelection()) return;
  list->bringSelectionIntoView();
  list->select(list->selected);
  // A user who may not change plans sees the plan only.
  bool mayChange = rightsSum == 0 ? false : actChange;
  GLOBALREQUEST() = mayChange ? ChangeRecord : ViewRecord;
  GLOBALRESPONSE() = 0;
  callProcedure(formProcedure);
  // The response is taken before afterAsk() runs. Passing ChangeRecord even after a mere view
  // leads to a plain refresh.
  int r = GLOBALRESPONSE();
  afterAsk(ChangeRecord, r);
}

void PlanList::afterAsk(int requested, int response) {
  if (!model) return;
  if (requested == InsertRecord && response == RequestCompleted) {
    // Show the new plan: the buffer holds it as it was written.
    model->showAdded(model->bufferOrderValues());
  } else {
    model->refresh();
  }
  window.display();
}

PlanFormList::PlanFormList(std::string name) : PlanList(std::move(name)) {
  actInsert = false;
  actDelete = false;
}

void PlanFormList::addEmployeeTab(const std::string& tabText) {
  window.add(ControlKind::Sheet, "?SHEET1");
  window.add(ControlKind::Tab, "?TAB1", tabText, "?SHEET1");
  addLocator("@s12", "?TAB1");
  prompt("?AHE:EMPLEADO:PROMPT", "Empleado :", "?AHE:EMPLEADO", "?TAB1");
}

// The model must exist by now; unlike afterAsk(), this does not test for a null one.
void PlanFormList::initRest() { model->reset(); }

Level PlanFormList::accepted(Control& c) {
  if (c.name == "?Button4") {
    openPlanForm();
    return Level::Notify;
  }
  if (c.name == "?Button5") {
    runEmployees();
    return Level::Notify;
  }
  return Level::Benign;
}

}  // namespace zade
