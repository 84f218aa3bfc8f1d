// Zade:SlcAHEACU: every savings plan in employee order with its class and concepts, and on the
// second tab the payroll values of the highlighted plan's employee under that plan's three
// class concepts. A click on any heading of the plans orders them by that column.
#include "module/query_windows.h"
#include "records.h"
#include "reports/procedures.h"
#include "suite/core/numbers.h"

namespace zade {

namespace {

class SlcAHEACU : public PlanValuesWindow {
 public:
  SlcAHEACU() : PlanValuesWindow("Zade:SlcAHEACU", "Detalles de Ahorro por Empleados ") {
    protectedControls = {"?AHE:EMPLEADO", "?Close"};
  }

  void build() override {
    buildPlans("?Sheet1", "?Tab1", "?AHE:EMPLEADO:Prompt", "?AHE:EMPLEADO", "?List");
    buildValues("?Sheet2", "?Tab2", "?List:2",
                {
                    {"Concepto", "@s4", [] { return ACU.CONCEPTO; }},
                    {"Descripcion", "@s60", [] { return CPT.DESCRIPCION; }},
                    {"Fecha Liquidación", "@d6.", [] { return std::to_string(ACU.F_P_DATE); }},
                    {"Valor", "@n-11", [] { return numberText(ACU.VALOR); }},
                    {"Empleado", "@s20", [] { return ACU.EMPLEADO; }},
                });
    button("?Close", "Salir").icon = "Exits.ico";
  }
};

}  // namespace

void Zade_SlcAHEACU() { SlcAHEACU().run(); }

}  // namespace zade
