// What the three plan lists (register, initial balances, refunds) and the class list share:
// the plan view over AHE with its employee and class, the payroll-variable selection of
// each row, the employee-code locator and the employee list button.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "module/frame.h"
#include "suite/ui/paged_list.h"

namespace zade {

// Plans in the order of AHE:AHELLAVE, each with its employee's names and its class.
std::shared_ptr<View> planView();
// The row passes the payroll-variable selection: employee and concept of the plan.
bool planPassesSelection();
// "Apellido Nombre" (the register list) or "Nombre Apellido", trimmed, one blank between.
std::string employeeNames(bool surnameFirst, size_t width);
// Reads the employee or the class by key; a missing one leaves its buffer blank.
bool fetchEmployee(const std::string& code);
bool fetchClass(const std::string& code);
// A list column showing one of the plan's amounts (VR_CUOTA, ACUMULADO) as the field holds it.
std::function<std::string()> planAmount(const char* field);

class PlanList : public ListWindow {
 public:
  PlanList(std::string name) : ListWindow(std::move(name)) {}

 protected:
  std::string locEmpleado;   // what the user types in the locator
  std::string locNombres;    // loc:Nombres
  std::shared_ptr<PagedListModel> model;
  bool surnameFirst = false;

  // The plan list model with the selection check and loc:Nombres filled per row.
  std::shared_ptr<PagedListModel> makeModel();
  Control& addLocator(const std::string& picture, const std::string& parent);
  Control& addList(const std::string& name, std::shared_ptr<PagedListModel> m);
  // The employee list, called with no request; the list is refreshed on its return.
  void runEmployees();
  // Opens the list's one form on the selected plan, as a change (the frame's rights rules).
  void openPlanForm();
  void afterAsk(int requested, int response) override;
};

// The lists over existing plans (initial balances, refunds): ?Button4 opens the one form on the
// selected plan, ?Button5 calls the employee list; plans are neither added nor removed here.
class PlanFormList : public PlanList {
 public:
  PlanFormList(std::string name);

 protected:
  // The "Por Empleado" tab (sheet, tab, the employee-code locator and its prompt).
  void addEmployeeTab(const std::string& tabText);
  void initRest() override;
  Level accepted(Control& c) override;
};

}  // namespace zade
