// Tnhe:BrwAHE: the savings register. Lists every plan with its employee and class; inserts,
// changes and deletes plans through Tnhe:FrmAHE, guarded by the payroll period.
#include "records.h"
#include "register/procedures.h"
#include "register/lists.h"
#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

class BrwAHE : public PlanList {
 public:
  BrwAHE() : PlanList("Tnhe:BrwAHE") {
    protectedControls = {"?AHE:EMPLEADO", "?Insert", "?Change", "?Delete", "?Close", "?Help", "?Button6"};
    formProcedure = "TNHE:FRMAHE";
    surnameFirst = true;
    // This list compares the second character of the control code as it comes.
    upperCaseControlCode = false;
  }

  void build() override {
    window.caption = "Ahorros del Empleado";
    periodGuard = LEERVSV("MSP:ValGenMSP", 1, "Valida Generacion Prestamos", "Alfanumerica", "N");
    readSendingCode();
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Por Empleado", "?Sheet1");
    addLocator("@s20", "?Tab1");
    prompt("?AHE:EMPLEADO:Prompt", "Empleado :", "?AHE:EMPLEADO", "?Tab1");
    // "Buscar nombre" finds the plans of the employees whose surname or names hold the text.
    nameSearchColumns = {"EMP.APELLIDO", "EMP.NOMBRE"};
    addNameSearch("?Tab1");
    auto m = makeModel();
    m->defaultOrder = "COALESCE(EMP.APELLIDO,'')";
    m->columns = {
        {"Empleado", "@s20", [] { return AHE.EMPLEADO; }, "AHE.EMPLEADO"},
        {"Nombre y Apellido", "@s30", [this] { return locNombres; }, "COALESCE(EMP.APELLIDO,'')"},
        {"Concepto", "@s4", [] { return AHE.CPTO; }, "AHE.CPTO"},
        {"Numero del Ahorro", "@n012", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
        {"Fecha del Depósito", "@d6.", [] { return std::to_string(AHE.F_DEPOSITO); }, "AHE.F_DEPOSITO"},
        {"Valor Cuota", "@n10", planAmount("VR_CUOTA"), "AHE.VR_CUOTA"},
        {"Acumulado", "@n12", planAmount("ACUMULADO"), "AHE.ACUMULADO"},
        {"Clase", "@s4", [] { return AHE.CLASE_AHE; }, "AHE.CLASE_AHE"},
        {"Descripcion", "@s30", [] { return CHE.DESCRIPCION; }, "COALESCE(CHE.DESCRIPCION,'')"},
        {"Apellido", "@s30", [] { return EMP.APELLIDO; }, "COALESCE(EMP.APELLIDO,'')", "", true},
    };
    addList("?List", m);
    // Sorted by the surname, the locator finds the employee by the name typed.
    nameLocatorOrders = {"COALESCE(EMP.APELLIDO,'')"};
    button("?Insert", "&Insertar");
    button("?Change", "&Cambiar");
    button("?Delete", "&Borrar");
    button("?Close", "Salir");
    button("?Help", "Ayuda");
    button("?Button6", "Empleados").icon = "buscar.ico";
  }

  void initRest() override {
    // The payroll-variable selection of the register, as an SQL condition.
    SelfsvProbe p;
    // The probe has to be in KRF.SELFSV before O_VERSELFSV runs, and the condition is read from
    // GLO.FILTRO_SELF after it.
    p.F1 = "AHE";
    KRF.SELFSV = p;
    O_VERSELFSV(0, 9);
    std::string filter = GLO.FILTRO_SELF.get();
    if (!trim(filter).empty()) {
      model->view->setFilter(filter);
      try {
        // This small read makes the database judge the condition inside the try. Without it a
        // refused condition would first show up in the reset below, where nothing catches it.
        model->view->page(nullptr, 1);
      } catch (const DbError& e) {
        // A condition the database refuses leaves the list unfiltered.
        logWarning("Filtro de variables de nómina rechazado por la base de datos, la lista se muestra sin él: " +
                   std::string(e.what()));
        model->view->setFilter("");
      }
    }
    model->reset();
  }

  Level accepted(Control& c) override {
    if (c.name == "?Button6") {
      runEmployees();
      return Level::Notify;
    }
    return Level::Benign;
  }

  Level takeNewSelection(Control& c) override {
    // A row other than the first shows its employee in the locator.
    if (model && model->selected > 0) locEmpleado = AHE.EMPLEADO;
    return Level::Benign;
  }

  bool beforeAsk(int requested) override {
    // An insert concerns no existing row, so it works on an empty list and skips the period check.
    if (requested == InsertRecord) return true;
    if (!list->hasSelection()) return false;
    // The current row is selected again first because periodAllows() takes the employee from AHE.
    list->select(list->selected);
    return periodAllows();
  }

 private:
  std::string periodGuard, sendingCode;

  void readSendingCode() {
    FileManager& f = fm(VSY);
    try {
      f.sqlText("SELECT * FROM VSY");
      // With no row in VSY the code stays empty, and periodAllows() then refuses as long as the
      // guard is on.
      if (f.next()) sendingCode = VSY.ENVIO_AHE;
      f.closeSql();
    } catch (const DbError& e) {
      stopMessage(std::string(e.what()) + "|" + e.driver);
    }
  }

  bool refuse(const std::string& text) {
    message(text, "Revise", Icon::Information);
    return false;
  }

  // Plans of a period whose savings sending was generated may no longer change.
  bool periodAllows() {
    // The guard acts on "S" alone, whatever the case or the blanks around it: " s " turns it on,
    // while "N" or a blank lets the change through.
    if (upper(trim(periodGuard)) != "S") return true;
    if (trim(sendingCode).empty()) return refuse("Envio de ahorros no definido");
    // Besides proving that the employee exists, this read fills EMP, whose payroll type and class
    // the query and the TEV key below depend on.
    if (!fetchEmployee(AHE.EMPLEADO)) return refuse("Empleado no exite");
    std::string text = "SELECT * FROM CPR WHERE CPR.TIPO_NOM = " + FNSQLFMT(EMP.TIPO_NOM) + " AND " +
                       "CPR.CLASE_NOM = " + FNSQLFMT(EMP.CLASE_NOM) + " AND " + "CPR.TIPOPERIODO IN (" +
                       FNSQLFMT("") + "," + FNSQLFMT("N") + ") AND " + "CPR.ESTADO = " + FNSQLFMT(" ") + " " +
                       "ORDER BY CPR.ANO,CPR.MES,CPR.PERIODO ";
    std::string ano, mes, periodo;
    FileManager& c = fm(CPR);
    try {
      c.sqlText(text);
      // One row is taken, so the order decides: if 2024/03/1 and 2024/04/1 both match, the March
      // period is the one checked. With no match the three parts stay empty and TEV is searched
      // with them so.
      if (c.next()) {
        ano = CPR.ANO;
        mes = CPR.MES;
        periodo = CPR.PERIODO;
      }
      c.closeSql();
    } catch (const DbError& e) {
      stopMessage(std::string(e.what()) + "|" + e.driver + "|" + text);
    }
    // The buffer is emptied before the key is filled, so nothing from an earlier TEV record stays
    // in it.
    fm(TEV).clear();
    TEV.TIPO_NOM = EMP.TIPO_NOM;
    TEV.CLASE_NOM = EMP.CLASE_NOM;
    TEV.ANO = ano;
    TEV.MES = mes;
    TEV.PERIODO = periodo;
    TEV.ENVIO = sendingCode;
    // Here a failed fetch is the good result: no TEV row for this payroll type, class, period and
    // sending code means the plan may change. A found row blocks it.
    if (!fm(TEV).fetch("TEVLLAVE1")) return true;
    return refuse("Modulo de Ahorros ya generada en el periodo " + ano + mes + periodo);
  }
};

}  // namespace

void Tnhe_BrwAHE() { BrwAHE().run(); }

}  // namespace zade
