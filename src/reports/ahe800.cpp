// AHE800: the employees in code order and, below them, the savings plans of the highlighted
// employee, which follow every move of the highlight. Each list keeps only the rows the
// user's payroll-variable selection admits.
#include "module/query_windows.h"
#include "records.h"
#include "reports/procedures.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade {

namespace {

// Two list models share the work: employees tells showPlans about each highlight, and showPlans
// filters and reloads plans for that employee. The rows travel through the global EMP and AHE
// buffers, which the column lambdas read. build must run before initRest, because it creates both
// models and connects them.
class Ahe800Window : public QueryWindow {
 public:
  Ahe800Window() : QueryWindow("AHE800") { protectedControls = {"?EMP:EMPLEADO", "?Button2", "?Close"}; }

  void build() override {
    window.caption = "Ahorro por Empleado";
    prompt("?EMP:EMPLEADO:Prompt", "Empleado :", "");
    entry("?EMP:EMPLEADO", "@s20", locEmpleado).prompt = "?EMP:EMPLEADO:Prompt";
    window["?EMP:EMPLEADO:Prompt"].layout = "for:?EMP:EMPLEADO";
    locatorControl = "?EMP:EMPLEADO";
    button("?Button2", "Empleados").icon = "buscar.ico";

    const TableDef& e = EMP.def();
    std::vector<ViewColumn> cols;
    for (const char* f : {"EMPLEADO", "APELLIDO", "NOMBRE"}) cols.push_back({std::string("EMP.") + f, &e, e.fieldIndex(f)});
    employees = std::make_shared<HighlightListModel>(
        std::make_shared<View>("EMP", cols, std::vector<std::string>{"EMP.EMPLEADO"}));
    // The view reads only three EMP columns, so clearing the record first keeps the other fields
    // from holding values of an earlier employee.
    employees->beforeLoad = [] { EMP.def().clear(&EMP); };
    // Here only the employee is tested, with the concept left blank; the check on the plans below
    // does the reverse, since their filter already fixes the employee.
    if (selectionRestricts()) employees->rowCheck = [] { return selectionPasses(EMP.EMPLEADO, "", 0); };
    employees->onHighlight = [this] { showPlans(); };
    employees->columns = {
        {"Empleado", "@s20", [] { return EMP.EMPLEADO; }},
        {"Apellido", "@s25", [] { return EMP.APELLIDO; }},
        {"Nombre", "@s25", [] { return EMP.NOMBRE; }},
    };
    list = employees;
    listControl = "?List";
    window.add(ControlKind::List, "?List").list = employees;

    plans = std::make_shared<PagedListModel>(std::make_shared<View>(
        "AHE", View::columnsOf(AHE.def()), std::vector<std::string>{"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"}));
    // A condition that is never true keeps the plans empty until showPlans sets a real filter.
    plans->view->setFilter("1 = 0");
    if (selectionRestricts()) plans->rowCheck = [] { return selectionPasses("", AHE.CPTO, 0); };
    // The returned lambda keeps just the pointer f, which stays valid because the callers pass
    // string literals.
    auto amount = [](const char* f) { return [f] { return fieldText(*AHE.def().field(f), &AHE); }; };
    plans->columns = {
        {"Concepto", "@s4", [] { return AHE.CPTO; }},
        {"Numero del Ahorro", "@s12", [] { return AHE.N_AHORRO; }},
        {"Fecha del Depósito", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }},
        {"Valor Cuota", "@n10", amount("VR_CUOTA")},
        {"Acumulado", "@n12", amount("ACUMULADO")},
    };
    window.add(ControlKind::List, "?List:2").list = plans;
    button("?Close", "Salir").icon = "Exits.ico";
  }

  // Only the employees are loaded here; the plans are loaded from showPlans, once there is a
  // highlight to follow.
  void initRest() override { employees->reset(); }

  Level accepted(Control& c) override {
    if (c.name == "?Button2") {
      window.display();
      // Request 0 opens the list without asking for a selection, and no chosen row is read back
      // afterwards. The employees are reloaded before retell, so that the plans are matched to the
      // fresh rows.
      GLOBALREQUEST() = 0;
      GLOBALRESPONSE() = 0;
      callProcedure("CO2:SLCEMP");
      employees->refresh();
      employees->retell();
      window.display();
      return Level::Notify;
    }
    return QueryWindow::accepted(c);
  }

 protected:
  // The two values follow the first two sort columns of the plans' view, AHE.EMPLEADO and
  // AHE.CPTO. Text typed on the plans while no employee is highlighted does nothing.
  void typedOnList(Control& c, const std::string& text) override {
    // On the plans a typed text is a concept of the highlighted employee.
    if (c.list == plans && !plansEmployee.empty()) plans->locateValues({plansEmployee, text});
    else if (c.list == employees) employees->locate(text);
  }

 private:
  std::string locEmpleado;
  std::string plansEmployee;
  std::shared_ptr<HighlightListModel> employees;
  std::shared_ptr<PagedListModel> plans;

  // plansEmployee keeps its own copy of the code because typedOnList needs it later, when the EMP
  // buffer may hold something else. The filter must be set before reset, which loads by it.
  void showPlans() {
    plansEmployee = employees->hasSelection() ? EMP.EMPLEADO : "";
    plans->view->setFilter(employees->hasSelection() ? "AHE.EMPLEADO = " + FNSQLFMT(plansEmployee) : "1 = 0");
    plans->reset();
  }
};

}  // namespace

void Ahe800() { Ahe800Window().run(); }

}  // namespace zade
