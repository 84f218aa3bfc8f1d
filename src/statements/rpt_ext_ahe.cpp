// ZADE:RPTEXTAHE, the savings statement of every plan the statement window selected: the
// plan's heading, its opening balance, a line per payment date and concept with the running
// balance, grouped by the classifications the user gave a priority.
#include "module/module_vars.h"
#include "records.h"
#include "statements/procedures.h"
#include "statements/statement_report.h"
#include "suite/core/text.h"

namespace zade {

namespace {

class RptExtAHE : public StatementReport {
 public:
  RptExtAHE() : StatementReport("Zade:RptExtAHE", Form::Statement) {
    title = "Extracto de Ahorros de Empleados";
    refCaption = "Ref - Zade:RptExtAHE";
    pageDescription = "#REPORT,AT(240,1531,7948,8698),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(,,,104)";
    exportTitle = "Reporte Extracto de Ahorros por Empleado";
    exportColumns = {{"rmpto", "@s120"},     {"EMPLEADO", "@s20"},   {"apenmb", "@S20"},   {"N_AHORRO", "@n012"},
                     {"F_DEPOSITO", "@d6."}, {"F_ULT_AHOR", "@d6."}, {"VR_CUOTA", "@n10"}, {"ACUMULADO", "@n12"},
                     {"periodo", "@s10"},    {"saldoI", "@n14"},     {"db", "@n12"},       {"cr", "@n12"},
                     {"saldof", "@n14"},     {"CONCEPTO", "@s4"},    {"CONCEPTO", "@s4"}};
  }

  void buildReport() override { statementLayout(); }

  std::string statement() override {
    startRun();
    std::string condition = conditionText(), order = orderText();
    if (condition.empty())
      return " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  ORDER BY " + order;
    return " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND " + condition + " ORDER BY " + order;
  }

  void rowStep() override { queuePlan(); }

  void afterRows() override {
    runQueuedPlans();
    GLO.QCAD = std::vector<QcadEntry>{};
  }
};

}  // namespace

void Zade_RptExtAHE() {
  RptExtAHE r;
  r.run();
}

}  // namespace zade
