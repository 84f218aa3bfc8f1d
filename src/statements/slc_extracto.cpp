// Zade:SlcExtracto: the on-screen statement. The plans (derived savings left out) above, and
// below the payroll values of the highlighted plan's employee that belong to the plan, each a
// debit or, under the refund concept, a credit: the statement's concept set and rule, row by
// row, without balances.
//
// What a row's test looks up depends on the plan only (the savings concept's variables and
// its grouping), so it is asked once per listing: the variable "aheDerivado" once per savings
// concept in each reading of plans, the grouping "AheAgrEq" and its CAD rows once per
// highlighted plan, which then limit the values list in its statement.
#include <map>
#include <utility>
#include <vector>

#include "module/query_windows.h"
#include "records.h"
#include "statements/procedures.h"
#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

class SlcExtracto : public PlanValuesWindow {
 public:
  SlcExtracto() : PlanValuesWindow("Zade:SlcExtracto", "Detalles de Ahorro por Empleados ") {
    protectedControls = {"?AHE:EMPLEADO", "?Button2", "?Close"};
  }

  void build() override {
    buildPlans("?SHEET1", "?TAB1", "?AHE:EMPLEADO:PROMPT", "?AHE:EMPLEADO", "?LIST");
    button("?BUTTON2", "Empleados", "?TAB1").icon = "buscar.ico";
    buildValues("?SHEET2", "?TAB2", "?LIST:2",
                {
                    {"Concepto", "@s4", [] { return ACU.CONCEPTO; }},
                    {"Descripcion", "@s60", [] { return CPT.DESCRIPCION; }},
                    {"Fecha", "@d6.", [] { return std::to_string(ACU.F_P); }},
                    {"Debitos", "@n-14.2", [this] { return numberText(isRefund() ? 0.0 : ACU.VALOR); }},
                    {"Creditos", "@n-14.2", [this] { return numberText(isRefund() ? ACU.VALOR : 0.0); }},
                    {"Valor", "@n-11", [] { return numberText(ACU.VALOR); }},
                    {"Empleado", "@s20", [] { return ACU.EMPLEADO; }},
                });
    button("?CLOSE", "Salir").icon = "Exits.ico";
  }

  Level accepted(Control& c) override {
    if (upper(c.name) == "?BUTTON2") {
      window.display();
      GLOBALREQUEST() = 0;
      GLOBALRESPONSE() = 0;
      callProcedure("CO2:SLCEMP");
      refreshAll();
      return Level::Notify;
    }
    return PlanValuesWindow::accepted(c);
  }

 protected:
  // The plans of classes whose savings concept is marked "S" in aheDerivado are left out: the
  // classes are read once, when the window opens.
  std::string plansFilter() override {
    std::vector<std::pair<std::string, std::string>> all;  // class, savings concept
    FileManager& f = fm(CHE);
    f.sqlText("SELECT * FROM CHE ORDER BY CHE.CLASE_AHE");
    while (f.next()) all.emplace_back(CHE.CLASE_AHE, CHE.CONCEPTO);
    f.clear();
    std::string classes;
    std::map<std::string, bool> derived;  // savings concept: marked "S"
    for (const auto& [code, savings] : all) {
      auto it = derived.find(savings);
      if (it == derived.end())
        it = derived.emplace(savings, upper(trim(VARCPTGEN(savings, "No", "No", "aheDerivado"))) == "S").first;
      if (it->second) classes += (classes.empty() ? "" : ",") + FNSQLFMT(code);
    }
    return classes.empty() ? std::string() : "AHE.CLASE_AHE NOT IN (" + classes + ")";
  }

  std::set<std::string> planConcepts() override {
    refundConcept_ = trim(CHE.CPTO_DEV);
    std::set<std::string> concepts = PlanValuesWindow::planConcepts();
    std::string grouping = VARCPTGEN(CHE.CONCEPTO, "No", "No", "AheAgrEq");
    if (trim(grouping).empty()) return concepts;
    FileManager& f = fm(CAD);
    try {
      f.sqlText("SELECT * FROM CAD  WHERE  CAD.AGRUPACION = " + FNSQLFMT(grouping));
      while (f.next()) concepts.insert(CAD.CONCEPTO);
      f.closeSql();
    } catch (const DbError& e) {
      f.closeSql();
      // The grouping's concepts are then left out; the class's own still show.
      logWarning(std::string("Agrupación de conceptos ilegible en el extracto: ") + e.what());
      message(" CAD " + (e.driver.empty() ? std::string(e.what()) : e.driver), "Atencion", Icon::Exclamation);
    }
    return concepts;
  }

 private:
  std::string refundConcept_;

  bool isRefund() const { return !refundConcept_.empty() && trim(ACU.CONCEPTO) == refundConcept_; }
};

}  // namespace

void Zade_SlcExtracto() { SlcExtracto().run(); }

}  // namespace zade
