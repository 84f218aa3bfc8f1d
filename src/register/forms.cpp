#include "register/forms.h"

#include "records.h"
#include "register/lists.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/session.h"

namespace zade {

bool acceptConcept(ProcedureWindow& w, std::string& field, const std::string& control, bool required) {
  if (trim(field).empty() && !required) return true;
  CPT.CONCEPTO = field;
  if (fm(CPT).fetch()) return true;
  CPT.CONCEPTO = field;
  if (w.callLookup("CO2:SLCCPT") == RequestCompleted) {
    field = CPT.CONCEPTO;
    w.display();
    return true;
  }
  w.window.select(control);
  return false;
}

void chooseConcept(ProcedureWindow& w, std::string& field) {
  CPT.CONCEPTO = field;
  if (w.callLookup("CO2:SLCCPT") == RequestCompleted) field = CPT.CONCEPTO;
  w.display();
}

void fillEmployeeReference() {
  fetchEmployee(AHE.EMPLEADO);
  if (trim(AHE.REFERENCIA).empty()) AHE.REFERENCIA = EMP.REFERENCIA;
}

PlanChangeForm::PlanChangeForm(std::string name) : ProcedureWindow(std::move(name), WindowKind::Form) {
  updatedTable = &AHE.def();
  imageSize = 601;
  fieldSecurity = true;
}

Level PlanChangeForm::afterAccessCheck() {
  bool mayChange = rightsSum == 0 || KRF.A_MOD.get();
  if (request != ViewRecord && mayChange) {
    request = ChangeRecord;
    GLOBALREQUEST() = ChangeRecord;
  } else {
    request = ViewRecord;
  }
  return Level::Benign;
}

}  // namespace zade
