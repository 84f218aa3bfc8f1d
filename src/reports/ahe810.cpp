// AHE810: every savings plan in concept order with its employee's name, positioned by a typed
// concept (a concept no plan has positions on the next one).
#include "module/query_windows.h"
#include "records.h"
#include "reports/procedures.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

// One paged list carries the window: build creates it and its hooks, initRest loads it, and typed
// text moves it. Loading a row fills the shared AHE and EMP buffers, from which the column lambdas
// take their text. The base class handles controls other than "?Button3".
class Ahe810Window : public QueryWindow {
 public:
  Ahe810Window() : QueryWindow("AHE810") { protectedControls = {"?AHE:CPTO", "?Button3", "?Close"}; }

  void build() override {
    window.caption = "Ahorro por Concepto";
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Por Concepto", "?Sheet1");
    prompt("?AHE:CPTO:Prompt", "Concepto :", "", "?Tab1");
    entry("?AHE:CPTO", "@s4", locCpto, "?Tab1").prompt = "?AHE:CPTO:Prompt";
    window["?AHE:CPTO:Prompt"].layout = "for:?AHE:CPTO";
    locatorControl = "?AHE:CPTO";
    // AHE.CPTO has to stay the first sort column, since typed text is located as a concept.
    auto m = std::make_shared<PagedListModel>(
        plansWithEmployeeAndClass({"AHE.CPTO", "AHE.EMPLEADO", "AHE.N_AHORRO"}));
    // Blanking comes before the load so that a plan without an employee does not show the previous
    // row's name.
    m->beforeLoad = blankEmployeeAndClass;
    // Without a payroll-variable selection the list counts its footer in the engine.
    if (selectionRestricts()) m->rowCheck = [] { return selectionPasses(AHE.EMPLEADO, AHE.CPTO, 1); };
    // The name is put together once per loaded row and cut to 30, the width of its "@s30" column.
    // It has to be rebuilt on each load because the column shows locNombres, not the EMP buffer.
    m->onLoad = [this] { locNombres = utf8Clip(trim(EMP.NOMBRE) + " " + trim(EMP.APELLIDO), 30); };
    auto amount = [](const char* f) { return [f] { return fieldText(*AHE.def().field(f), &AHE); }; };
    m->columns = {
        {"Empleado", "@s12", [] { return AHE.EMPLEADO; }},
        {"Nombres y Apellidos", "@s30", [this] { return locNombres; }},
        {"Concepto", "@s4", [] { return AHE.CPTO; }},
        {"Numero del Ahorro", "@s12", [] { return AHE.N_AHORRO; }},
        {"Valor Cuota", "@n10", amount("VR_CUOTA")},
        {"Acumulado", "@n12", amount("ACUMULADO")},
    };
    list = m;
    listControl = "?List";
    window.add(ControlKind::List, "?List").list = m;
    button("?Close", "Salir").icon = "Exits.ico";
    button("?Button3", "Conceptos").icon = "buscar.ico";
  }

  void initRest() override { list->reset(); }

  Level accepted(Control& c) override {
    if (c.name == "?Button3") {
      window.display();
      GLOBALREQUEST() = 0;
      GLOBALRESPONSE() = 0;
      callProcedure("CO2:SLCCPT");
      // The concept list may have been used to change data, so the rows are read again; no
      // selection is requested or read back.
      list->refresh();
      window.display();
      return Level::Notify;
    }
    return QueryWindow::accepted(c);
  }

 protected:
  // The control is ignored because the window has a single list.
  void typedOnList(Control&, const std::string& text) override { list->locate(text); }

 private:
  std::string locCpto, locNombres;
};

}  // namespace

void Ahe810() { Ahe810Window().run(); }

}  // namespace zade
