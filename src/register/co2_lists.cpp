// The employee and concept lists of the concepts-and-employees library, as far as the module
// uses them: select lists positioned on the value the caller leaves in the table's buffer,
// answering in GLOBALRESPONSE and in that buffer; shown only when opened with the view request.
#include "records.h"
#include "module/lookup_list.h"
#include "suite/runtime/procedures.h"

namespace zade {


void Co2_SlcEmp() {
  LookupList<EMPRecord> employees("Co2:SlcEmp", "Empleados", "EMPLEADO",
                                  {{"Empleado", "@s20", [] { return EMP.EMPLEADO; }, "EMP.EMPLEADO"},
                                   {"Apellidos", "@s30", [] { return EMP.APELLIDO; }, "EMP.APELLIDO"},
                                   {"Nombres", "@s30", [] { return EMP.NOMBRE; }, "EMP.NOMBRE"}});
  // Sorted by surnames or by given names, "Buscar" finds the employee by the name typed.
  employees.nameLocatorOrders = {"EMP.APELLIDO", "EMP.NOMBRE"};
  // "Buscar nombre" finds any part of the surnames or the given names.
  employees.nameSearchColumns = {"EMP.APELLIDO", "EMP.NOMBRE"};
  employees.run();
}

void Co2_SlcCpt() {
  LookupList<CPTRecord>("Co2:SlcCpt", "Conceptos de Nomina", "CONCEPTO",
                         {{"Concepto", "@s4", [] { return CPT.CONCEPTO; }, "CPT.CONCEPTO"},
                          {"Descripción", "@s40", [] { return CPT.DESCRIPCION; }, "CPT.DESCRIPCION"}}).run();
}

static ProcedureRegistration r1("CO2:SLCEMP", [](const std::vector<std::string>&) { Co2_SlcEmp(); });
static ProcedureRegistration r2("CO2:SLCCPT", [](const std::vector<std::string>&) { Co2_SlcCpt(); });

}  // namespace zade
