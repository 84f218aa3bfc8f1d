// Tnhe:BrwAHEdev: the plans with their state; "cambiar Estado" marks a plan active, suspended
// or to be refunded through Tnhe:FrmAHEdev.
#include "records.h"
#include "register/procedures.h"
#include "register/lists.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

// Sets out the savings plans with their state, concepts and amounts, and names the form that
// changes a plan. The class supplies the caption, columns and buttons, while opening the form and
// handling the rows are left to PlanFormList. Column functions read the global AHE and CHE buffers
// at the moment they are called, so they show whichever row is loaded there.
class BrwAHEdev : public PlanFormList {
 public:
  BrwAHEdev() : PlanFormList("Tnhe:BrwAHEdev") {
    // These names are matched as text with the controls of the window, so a control renamed in
    // build() must be renamed here too.
    protectedControls = {"?AHE:EMPLEADO", "?Button4", "?Close", "?Button3", "?Button5", "?Delete"};
    formProcedure = "TNHE:FRMAHEDEV";
  }

  void build() override {
    window.caption = "Devoluciones y/o Suspensiones del Ahorro";
    addEmployeeTab("Por Empleado");
    auto m = makeModel();
    // The names column reads the window's own locNombres and so captures this: the model must not
    // be asked for cells after the window is gone. It has no SQL expression because its value is
    // no column of the query.
    m->columns = {
        {"Empleado", "@s12", [] { return AHE.EMPLEADO; }, "AHE.EMPLEADO"},
        {"Nombres y Apellidos", "@s30", [this] { return locNombres; }, ""},
        {"Numero del Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
        {"Fecha", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }, "AHE.F_DEPOSITO", "Estado"},
        {"Estado", "@s1", [] { return AHE.ESTADO; }, "AHE.ESTADO", "Estado"},
        {"Clase", "@s4", [] { return AHE.CLASE_AHE; }, "AHE.CLASE_AHE"},
        {"Concepto", "@s4", [] { return AHE.CPTO; }, "AHE.CPTO", "Conceptos de"},
        {"Devolución", "@s4", [] { return CHE.CPTO_DEV; }, "", "Conceptos de"},
        {"Interes", "@s4", [] { return CHE.CPTO_INT; }, "", "Conceptos de"},
        {"Valor Cuota", "@n10", planAmount("VR_CUOTA"), "AHE.VR_CUOTA"},
        {"Acumulado", "@n12", planAmount("ACUMULADO"), "AHE.ACUMULADO"},
    };
    addList("?LIST", m);
    button("?Button4", "cambiar Estado");
    button("?Close", "Salir").icon = "Exits.ico";
    button("?Button3", "Ayuda").icon = "Ayuda.ico";
    button("?Button5", "Empleados").icon = "buscar.ico";
    button("?Delete", "&Delete").icon = "b.ico";
  }
};

}  // namespace

void Tnhe_BrwAHEdev() { BrwAHEdev().run(); }

}  // namespace zade
