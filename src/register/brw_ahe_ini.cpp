// Tnhe:BrwAHEini: the plans with their balances; "Saldo Inicial" types a plan's opening
// balance through Tnhe:FrmAHEini.
#include "records.h"
#include "register/lists.h"
#include "suite/data/table_def.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

class BrwAHEini : public PlanList {
 public:
  BrwAHEini() : PlanList("Tnhe:BrwAHEini") {
    protectedControls = {"?Button5", "?AHE:EMPLEADO", "?Insert", "?Button4", "?Close", "?Button3"};
    formProcedure = "TNHE:FRMAHEINI";
    // Balances are typed into existing plans: no insertion, no deletion.
    actInsert = false;
    actDelete = false;
  }

  void build() override {
    window.caption = "Saldos Iniciales";
    button("?Button5", "Empleados").icon = "buscar.ico";
    window.add(ControlKind::Sheet, "?SHEET1");
    window.add(ControlKind::Tab, "?TAB1", "Por Empleados", "?SHEET1");
    addLocator("@s12", "?TAB1");
    prompt("?AHE:EMPLEADO:PROMPT", "Empleado :", "?AHE:EMPLEADO", "?TAB1");
    auto m = makeModel();
    m->columns = {
        {"Empleado", "@s12", [] { return AHE.EMPLEADO; }, "AHE.EMPLEADO"},
        {"Nombres y Apellidos", "@s30", [this] { return locNombres; }, ""},
        {"Concepto", "@s4", [] { return AHE.CPTO; }, "AHE.CPTO"},
        {"Numero del Ahorro", "@S12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
        {"Fecha del Depósito", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }, "AHE.F_DEPOSITO"},
        {"Valor Cuota", "@n10", [] { return fieldText(*AHE.def().field("VR_CUOTA"), &AHE); }, "AHE.VR_CUOTA"},
        {"Acumulado", "@n12", [] { return fieldText(*AHE.def().field("ACUMULADO"), &AHE); }, "AHE.ACUMULADO"},
    };
    addList("?LIST", m);
    button("?Insert", "&Insert").icon = "A.ICO";
    button("?Button4", "Saldo Inicial");
    button("?Close", "Salir").icon = "Exits.ico";
    button("?Button3", "Ayuda").icon = "Ayuda.ico";
  }

  void initRest() override { model->reset(); }

  Level accepted(Control& c) override {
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
};

}  // namespace

void Tnhe_BrwAHEini() { BrwAHEini().run(); }

static ProcedureRegistration r("TNHE:BRWAHEINI", [](const std::vector<std::string>&) { Tnhe_BrwAHEini(); });

}  // namespace zade
