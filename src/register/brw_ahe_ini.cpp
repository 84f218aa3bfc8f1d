// Tnhe:BrwAHEini: the plans with their balances; "Saldo Inicial" types a plan's opening
// balance through Tnhe:FrmAHEini.
#include "records.h"
#include "register/procedures.h"
#include "register/lists.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

// Sets out the savings plans with their instalment and balance, and names the form through which
// an opening balance is typed. As a PlanFormList it adds just its caption, columns, buttons and
// control names, and the list handling is inherited. The cell functions take their values from the
// global AHE buffer when called.
class BrwAHEini : public PlanFormList {
 public:
  BrwAHEini() : PlanFormList("Tnhe:BrwAHEini") {
    protectedControls = {"?Button5", "?AHE:EMPLEADO", "?Insert", "?Button4", "?Close", "?Button3"};
    // The form is named by text, so the compiler does not notice a misspelt or changed name.
    formProcedure = "TNHE:FRMAHEINI";
  }

  void build() override {
    window.caption = "Saldos Iniciales";
    button("?Button5", "Empleados").icon = "buscar.ico";
    addEmployeeTab("Por Empleados");
    // The model gets its columns before addList() receives it. The names column captures this to
    // read locNombres, so the model depends on the window being alive.
    auto m = makeModel();
    m->columns = {
        {"Empleado", "@s12", [] { return AHE.EMPLEADO; }, "AHE.EMPLEADO"},
        {"Nombres y Apellidos", "@s30", [this] { return locNombres; }, ""},
        {"Concepto", "@s4", [] { return AHE.CPTO; }, "AHE.CPTO"},
        {"Numero del Ahorro", "@S12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
        {"Fecha del Depósito", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }, "AHE.F_DEPOSITO"},
        {"Valor Cuota", "@n10", planAmount("VR_CUOTA"), "AHE.VR_CUOTA"},
        {"Acumulado", "@n12", planAmount("ACUMULADO"), "AHE.ACUMULADO"},
    };
    addList("?LIST", m);
    button("?Insert", "&Insert").icon = "A.ICO";
    button("?Button4", "Saldo Inicial");
    button("?Close", "Salir").icon = "Exits.ico";
    button("?Button3", "Ayuda").icon = "Ayuda.ico";
  }
};

}  // namespace

void Tnhe_BrwAHEini() { BrwAHEini().run(); }

}  // namespace zade
