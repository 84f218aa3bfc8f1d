/*
 * Gives the savings forms their common field handling. A code typed in a field is copied to the
 * key of its lookup table, checked there, and written back to the field once the user picks
 * another from the list. PlanChangeForm settles whether a form opens for change or for viewing.
 */
#include "register/forms.h"

#include "records.h"
#include "register/lists.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/session.h"

namespace zade {

Control& fieldEntry(ProcedureWindow& w, const std::string& name, const std::string& picture, const TableDef& table,
                    const char* column, const std::string& parent) {
  Control& c = w.window.add(ControlKind::Entry, name, "", parent);
  c.picture = picture;
  w.bindField(c, table, column);
  return c;
}

bool chooseCode(ProcedureWindow& w, const std::string& procedure, std::string& key, std::string& field) {
  // The key is set first so that the list opens on the current code. On cancel the field keeps its
  // value.
  key = field;
  if (w.callLookup(procedure) != RequestCompleted) return false;
  field = key;
  return true;
}

bool acceptConcept(ProcedureWindow& w, std::string& field, const std::string& control, bool required) {
  // A blank code passes here without touching the CPT buffer.
  if (trim(field).empty() && !required) return true;
  CPT.CONCEPTO = field;
  if (fm(CPT).fetch()) return true;
  if (chooseCode(w, "CO2:SLCCPT", CPT.CONCEPTO, field)) {
    w.display();
    return true;
  }
  w.window.select(control);
  return false;
}

void chooseConcept(ProcedureWindow& w, std::string& field) {
  chooseCode(w, "CO2:SLCCPT", CPT.CONCEPTO, field);
  w.display();
}

void fillEmployeeReference() {
  fetchEmployee(AHE.EMPLEADO);
  // A reference already on the plan is kept.
  if (trim(AHE.REFERENCIA).empty()) AHE.REFERENCIA = EMP.REFERENCIA;
}

PlanChangeForm::PlanChangeForm(std::string name) : FormWindow(std::move(name)) {
  updatedTable = &AHE.def();
  imageSize = 601;
  fieldSecurity = true;
}

Level PlanChangeForm::afterAccessCheck() {
  // A rights sum of zero counts as permission to change; otherwise the change right itself
  // decides.
  bool mayChange = rightsSum == 0 || KRF.A_MOD.get();
  if (request != ViewRecord && mayChange) {
    request = ChangeRecord;
    // Both the form's own request and the global one are set, so that they agree.
    GLOBALREQUEST() = ChangeRecord;
  } else {
    request = ViewRecord;
  }
  return Level::Benign;
}

}  // namespace zade
