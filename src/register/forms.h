// What the class form and the three plan forms share: code fields checked against their
// table with a lookup list, the plan's employee reference, and the forms that only change
// the current plan.
#pragma once
#include <string>

#include "module/frame.h"

namespace zade {

// An entry bound to a column of a table's record buffer.
Control& fieldEntry(ProcedureWindow& w, const std::string& name, const std::string& picture, const TableDef& table,
                    const char* column, const std::string& parent = "");
// Runs a lookup list positioned on the field's code (put in the lookup table's key buffer);
// true, with the chosen code in the field, when the user chose one.
bool chooseCode(ProcedureWindow& w, const std::string& procedure, std::string& key, std::string& field);
// A concept field accepted: when it is not blank or is required, the concept must exist;
// when it does not, the concept list is offered. False (the cursor back on the field) when
// the list was cancelled.
bool acceptConcept(ProcedureWindow& w, std::string& field, const std::string& control, bool required);
// The concept list positioned on the field's value; the chosen code replaces it.
void chooseConcept(ProcedureWindow& w, std::string& field);
// A blank plan reference takes the employee's (the employee is read by the plan's code).
void fillEmployeeReference();

// A form that only changes the current plan: it opens as a change whatever it was asked,
// unless the user may only see the plan.
class PlanChangeForm : public FormWindow {
 public:
  explicit PlanChangeForm(std::string name);
  Level afterAccessCheck() override;
};

}  // namespace zade
