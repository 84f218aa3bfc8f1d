// Tnhe:FrmAHE: inserts, changes, deletes or shows one savings plan.
#include "records.h"
#include "register/procedures.h"
#include "register/forms.h"
#include "register/lists.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

// The controls the installation option (Ctrl+F10) opens for editing.
const char* const kInstallControls[] = {"?AHE:ACUMULADO", "?AHE:F_ULT_AHOR", "?AHE:ESTADO", "?AHE:ACUMULADO:Prompt",
                                        "?AHE:F_ULT_AHOR:Prompt"};

// The plan being edited stays in the AHE buffer, with its employee in EMP and its class in CHE,
// and the window shows fields of all three. A lookup or a failed read can leave another record, or
// a blank one, in EMP or CHE, so a cancelled choice is followed by a new read from the plan's own
// codes. The rule of one plan per concept is tested when the employee or class is accepted, and
// again in completion().
class FrmAHE : public FormWindow {
 public:
  FrmAHE() : FormWindow("Tnhe:FrmAHE") {
    updatedTable = &AHE.def();
    imageSize = 601;
    fieldSecurity = true;
    for (const char* f : {"?AHE:EMPLEADO", "?AHE:CLASE_AHE", "?AHE:CPTO", "?CHE:CPTO_DEV", "?CHE:CPTO_INT",
                          "?AHE:F_DEPOSITO", "?AHE:CPTO_ASOC", "?AHE:VR_CUOTA", "?AHE:PORC_INTERES", "?AHE:ACUMULADO"})
      protectedFields.push_back({f, "AHE"});
    protectedControls = {"?AHE:EMPLEADO",   "?CallLookup",    "?AHE:CLASE_AHE", "?CallLookup:2",
                         "?AHE:CPTO",       "?CHE:CPTO_DEV",  "?CHE:CPTO_INT",  "?Button6",
                         "?AHE:F_DEPOSITO", "?CallLookup:3",  "?AHE:CPTO_ASOC", "?AHE:VR_CUOTA",
                         "?AHE:PORC_INTERES", "?AHE:ACUMULADO", "?OK",          "?Cancel"};
  }

  // The plan is read before anything else, so that the delete test and the remembered employee and
  // concept come from the stored record.
  Level afterAccessCheck() override {
    // A plan deleted since the list showed it: the frame says so when it reads the record.
    if (request != InsertRecord && !fm(AHE).fetch()) return Level::Benign;
    // Only a balance above zero stops the deletion: with 1500 the message appears and the answer
    // is Fatal, while with 0 the form goes on.
    if (request == DeleteRecord && AHE.ACUMULADO > 0) {
      message("Ahorro no se borra", "", Icon::Exclamation);
      return Level::Fatal;
    }
    // The employee and concept the plan had; a new plan has none yet.
    openedConcept = request == InsertRecord ? "" : AHE.CPTO;
    openedEmployee = request == InsertRecord ? "" : AHE.EMPLEADO;
    return Level::Benign;
  }

  std::string recordName() const override {
    // When the employee is missing, fillName() leaves just the blank that joins two empty names.
    // Trimming it keeps an empty pair of parentheses out of the text.
    std::string names = trim(locNombre);
    return "el ahorro " + trim(AHE.N_AHORRO) + " del empleado " + trim(AHE.EMPLEADO) +
           (names.empty() ? "" : " (" + names + ")");
  }

  void primeRecord() override {
    // P and A must stay among the choices build() gives to the quota type (Periodica) and the
    // state (Activo).
    AHE.TIPO_CUOTA = "P";
    AHE.INDICADOR = "N";
    AHE.ESTADO = "A";
  }

  void build() override {
    window.caption = "Registro de Ahorros por Empleado";
    field("?AHE:N_AHORRO", "@n012", "N_AHORRO").readOnly = true;
    Control& e = field("?AHE:EMPLEADO", "@s12", "EMPLEADO");
    e.required = true;
    prompt("?AHE:EMPLEADO:Prompt", "Empleado :", "?AHE:EMPLEADO");
    button("?CallLookup", "...").icon = "buscar.ico";
    entry("?LOC:NOMBRE", "@s25", locNombre).readOnly = true;
    Control& k = field("?AHE:CLASE_AHE", "@s4", "CLASE_AHE");
    k.required = true;
    prompt("?AHE:CLASE_AHE:Prompt", "Clase :", "?AHE:CLASE_AHE");
    button("?CallLookup:2", "...").icon = "buscar.ico";
    window.add(ControlKind::Group, "?Group1", "Conceptos de");
    // The concept is not typed: it is copied from the class record, by openHook() and, for a new
    // plan, by classChosen().
    field("?AHE:CPTO", "@s4", "CPTO", "?Group1").readOnly = true;
    prompt("?AHE:CPTO:Prompt", "Deducción :", "?AHE:CPTO", "?Group1");
    // This field and the other CHE fields show the class buffer itself, not columns of the plan.
    // Whatever reads another class into CHE changes what they show, so CHE must be brought back to
    // the plan's class after a cancelled lookup.
    fieldEntry(*this, "?CHE:CPTO_DEV", "@s4", CHE.def(), "CPTO_DEV", "?Group1").readOnly = true;
    prompt("?CHE:CPTO_DEV:Prompt", "Devolución :", "?CHE:CPTO_DEV", "?Group1");
    fieldEntry(*this, "?CHE:CPTO_INT", "@s4", CHE.def(), "CPTO_INT", "?Group1").readOnly = true;
    prompt("?CHE:CPTO_INT:Prompt", "Interés :", "?CHE:CPTO_INT", "?Group1");
    button("?Button6", "").icon = "calendar.ico";
    Control& t = window.add(ControlKind::DropList, "?AHE:TIPO_CUOTA");
    t.choices = {{"P", "Periodica"},
                 {"E", "Exporadica"},
                 {"C", "Concepto Asociado"},
                 {"%", "% Salario Basico"},
                 {"D", "Dias de Salario Basico"},
                 {"H", "Hsl + Ase"}};
    bindField(t, AHE.def(), "TIPO_CUOTA");
    prompt("?AHE:TIPO_CUOTA:Prompt", "Tipo Cuota :", "?AHE:TIPO_CUOTA");
    fieldEntry(*this, "?CHE:DESCRIPCION", "@s30", CHE.def(), "DESCRIPCION").readOnly = true;
    field("?AHE:F_DEPOSITO", "@d6.", "F_DEPOSITO");
    prompt("?AHE:F_DEPOSITO:Prompt", "Fecha del Depósito :", "?AHE:F_DEPOSITO");
    button("?CallLookup:3", "...").icon = "buscar.ico";
    field("?AHE:CPTO_ASOC", "@s4", "CPTO_ASOC");
    prompt("?AHE:CPTO_ASOC:Prompt", "Concepto Asociado :", "?AHE:CPTO_ASOC");
    field("?AHE:VR_CUOTA", "@n10", "VR_CUOTA");
    prompt("?AHE:VR_CUOTA:Prompt", "Cuota Valor", "?AHE:VR_CUOTA");
    window.add(ControlKind::String, "?String1", "%");
    field("?AHE:PORC_INTERES", "@n6.2", "PORC_INTERES");
    prompt("?AHE:PORC_INTERES:Prompt", "Porcentaje Interés :", "?AHE:PORC_INTERES");
    field("?AHE:ACUMULADO", "@n12", "ACUMULADO");
    prompt("?AHE:ACUMULADO:Prompt", "Acumulado :", "?AHE:ACUMULADO");
    field("?AHE:F_ULT_AHOR", "@d6.", "F_ULT_AHOR");
    prompt("?AHE:F_ULT_AHOR:Prompt", "Fecha del Último Ahorro :", "?AHE:F_ULT_AHOR");
    Control& s = window.add(ControlKind::Option, "?AHE:ESTADO", "Estado");
    s.choices = {{"A", "Activo"}, {"S", "Suspendido"}, {"D", "Devolucion"}};
    s.tip = "Estado  Activo, 1 Suspendido";
    bindField(s, AHE.def(), "ESTADO");
    button("?OK", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
  }

  Level openHook() override {
    // The setting is compared trimmed and in capitals: " s " makes the quota optional, while N, a
    // blank or any other text keeps it required.
    std::string zero = LEERVSV("AHE:CuotaZero", 0, "Permitir grabar ahorros con Cuota en Zero", "Alfanumerica", "N");
    window["?AHE:VR_CUOTA"].required = upper(trim(zero)) != "S";
    window.alertedKeys.insert("Ctrl+F10");
    if (trim(AHE.ESTADO).empty()) AHE.ESTADO = "A";
    fillName();
    // The class must be read before the next line, which takes the concept from CHE. fetchClass()
    // blanks CHE when the code is not found, so the concept then becomes blank too.
    fetchClass(AHE.CLASE_AHE);
    AHE.CPTO = CHE.CONCEPTO;
    showAssociatedConcept();
    return Level::Benign;
  }

  void initRest() override {
    // Balance, last-saving date and state are the installation option's; what the security
    // left usable is what Ctrl+F10 may open again.
    for (const char* n : kInstallControls) {
      Control& c = window[n];
      // Usability is noted before the next line switches the control off, or every entry would be
      // false. The entries follow the order of kInstallControls, because windowEvent() pairs the
      // two by index.
      installable.push_back(c.visible && c.enabled);
      c.enabled = false;
    }
    // Both values are kept before any duplicate is refused, since refuseDuplicate() disables the
    // button and replaces its tip. uniquenessCheck() puts them back.
    okAllowed = window.usable(window["?OK"]);
    okTip = window["?OK"].tip;
  }

  Level windowEvent(const Event& e) override {
    // The key is handled here because openHook() adds it to the alerted keys. It is consumed
    // whatever the answer, and only Yes opens the controls that initRest() found usable.
    if (e.type == EventType::Key && e.key == "Ctrl+F10") {
      Button b = message(" Puede Moderar Acumulado,Fecha y Estado  ", "Opcion Solo Valida Para Instalacion  Continua : ? ",
                         Icon::Question, {Button::Yes, Button::Cancel}, Button::Cancel);
      if (b == Button::Yes)
        for (size_t i = 0; i < installable.size(); ++i)
          if (installable[i]) window.enable(kInstallControls[i]);
      return Level::Benign;
    }
    return FormWindow::windowEvent(e);
  }

  Level accepted(Control& c) override {
    const std::string& n = c.name;
    if (n == "?AHE:EMPLEADO") {
      // When the list is cancelled the cursor is already back on the field, and the duplicate
      // check waits until an employee is accepted.
      if (acceptEmployee()) employeeChosen();
    } else if (n == "?CallLookup") {
      chooseCode(*this, "CO2:SLCEMP", EMP.EMPLEADO, AHE.EMPLEADO);
      // The names are read again even after a cancelled lookup, because the employee list works in
      // the same EMP buffer and may leave another employee there.
      fillName();
      employeeChosen();
    } else if (n == "?AHE:CLASE_AHE") {
      if (acceptClass()) classChosen();
    } else if (n == "?CallLookup:2") {
      // After a choice, CHE still holds the chosen class, which classChosen() uses. After a
      // cancel, the plan's own class is read back so that the class fields match its code.
      if (chooseCode(*this, "TNHE:BRWCHE", CHE.CLASE_AHE, AHE.CLASE_AHE)) classChosen();
      else fetchClass(AHE.CLASE_AHE);
    } else if (n == "?Button6") {
      AHE.F_DEPOSITO = O_CALENDAR(AHE.F_DEPOSITO);
    } else if (n == "?AHE:TIPO_CUOTA") {
      showAssociatedConcept();
    } else if (n == "?AHE:CPTO_ASOC") {
      acceptConcept(*this, AHE.CPTO_ASOC, "?AHE:CPTO_ASOC", c.required);
    } else if (n == "?CallLookup:3") {
      chooseConcept(*this, AHE.CPTO_ASOC);
    }
    // The branches above change the buffers and locNombre directly, so the window is redrawn to
    // show the new names, concept and class details.
    display();
    return Level::Benign;
  }

  bool completion() override {
    if (request != InsertRecord && request != ChangeRecord) return true;
    // Employee and class must exist: a value the lookups did not accept is offered to them again.
    if (!trim(AHE.EMPLEADO).empty() && !fetchEmployee(AHE.EMPLEADO)) {
      window.select("?AHE:EMPLEADO");
      // The result is ignored on purpose of the flow: even if a valid employee is chosen now,
      // completion is refused and the user must accept the form again with the new value in view.
      acceptEmployee();
      return false;
    }
    if (!trim(AHE.CLASE_AHE).empty() && !fetchClass(AHE.CLASE_AHE)) {
      window.select("?AHE:CLASE_AHE");
      if (acceptClass()) classChosen();
      return false;
    }
    // Whatever order the fields were filled in, a plan the concept allows once is not saved twice.
    if (duplicate()) {
      refuseDuplicate();
      return false;
    }
    fillEmployeeReference();
    // The number is drawn after the checks above, so an attempt they refuse uses none. Until then
    // a new plan has no number, which is why duplicate() leaves the number out of its query when
    // inserting.
    if (request == InsertRecord) {
      GLO.MODULO = "TNHE";
      long n = OGENCNS();
      // The number is the year in four digits followed by the counter in eight: year 2024 and
      // counter 57 give 202400000057, twelve digits like the picture of ?AHE:N_AHORRO.
      AHE.N_AHORRO = zeroFill(yearOf(today()), 4) + zeroFill(n, 8);
    }
    return true;
  }

 private:
  std::string openedConcept, openedEmployee, locNombre;
  std::vector<bool> installable;
  bool okAllowed = true;
  std::string okTip;

  Control& field(const std::string& name, const std::string& picture, const char* column,
                 const std::string& parent = "") {
    return fieldEntry(*this, name, picture, AHE.def(), column, parent);
  }

  void fillName() {
    fetchEmployee(AHE.EMPLEADO);
    locNombre = employeeNames(false, 25);
  }

  // The field, its prompt and its lookup button appear together, only for type C in either case;
  // choosing P hides all three but leaves the stored code as it is.
  void showAssociatedConcept() {
    bool asoc = upper(AHE.TIPO_CUOTA) == "C";
    for (const char* n : {"?AHE:CPTO_ASOC", "?AHE:CPTO_ASOC:Prompt", "?CallLookup:3"}) window[n].visible = asoc;
  }

  // A blank code passes only when the field is not required. The list opens only if the typed code
  // is not found, and cancelling it leaves that code in the field, selects the field and returns
  // false.
  bool acceptEmployee() {
    bool ok = true;
    if (!trim(AHE.EMPLEADO).empty() || window["?AHE:EMPLEADO"].required) {
      if (!fetchEmployee(AHE.EMPLEADO) && !chooseCode(*this, "CO2:SLCEMP", EMP.EMPLEADO, AHE.EMPLEADO)) {
        window.select("?AHE:EMPLEADO");
        ok = false;
      }
    }
    fillName();
    return ok;
  }

  // On true with a code present, CHE holds the accepted class, whether read by key or chosen from
  // the list. On a cancel, the typed code is read once more, which clears from CHE what the lookup
  // left there.
  bool acceptClass() {
    if (trim(AHE.CLASE_AHE).empty() && !window["?AHE:CLASE_AHE"].required) return true;
    if (fetchClass(AHE.CLASE_AHE)) return true;
    if (chooseCode(*this, "TNHE:BRWCHE", CHE.CLASE_AHE, AHE.CLASE_AHE)) return true;
    fetchClass(AHE.CLASE_AHE);
    window.select("?AHE:CLASE_AHE");
    return false;
  }

  // CHE must already hold the accepted class, because the concept is taken from it before the
  // duplicate check uses that concept.
  void classChosen() {
    if (request == InsertRecord) AHE.CPTO = CHE.CONCEPTO;
    uniquenessCheck();
  }

  // Another employee on a plan whose class is chosen: the same rule as choosing the class.
  void employeeChosen() {
    if (!trim(AHE.CLASE_AHE).empty()) uniquenessCheck();
  }

  // One plan per employee and concept when the concept asks for it.
  void uniquenessCheck() {
    // The button is first restored, so that correcting the employee or class lifts an earlier
    // refusal. It stays off when it was not usable at opening, whatever this check finds.
    if (okAllowed) {
      window.enable("?OK");
      window["?OK"].tip = okTip;
    }
    if (duplicate()) refuseDuplicate();
  }

  void refuseDuplicate() {
    message("Ahorro Del empleado " + trim(AHE.EMPLEADO) + "Por el Concepto " + trim(AHE.CPTO) + " Ya Existe ",
            "AHorro Unico", Icon::Exclamation);
    window.disable("?OK");
    // The button says why it is off, for the clerk who missed the message.
    window["?OK"].tip = "El empleado " + trim(AHE.EMPLEADO) + " ya tiene un ahorro por el concepto " + trim(AHE.CPTO) +
                        ": cambie el empleado o la clase";
  }

  // True when another plan has this employee and concept and the concept allows one. A plan
  // whose employee and concept are those it opened with is not checked (it may predate the rule).
  bool duplicate() {
    // Both values must be unchanged to skip the check. A plan opened with employee 100 and concept
    // 0050 is checked if the concept becomes 0051, and is exempt again once it returns to 0050.
    if (rtrim(AHE.CPTO) == rtrim(openedConcept) && rtrim(AHE.EMPLEADO) == rtrim(openedEmployee)) return false;
    if (trim(AHE.CPTO).empty() || trim(AHE.EMPLEADO).empty()) return false;
    // Only the first four characters count, trimmed and in capitals, and they must be exactly S:
    // "s" turns the rule on, while "Si" or "No" leaves it off.
    if (upper(trim(sub(VARCPTGEN(AHE.CPTO, "No", "No", "AheCtlUnico"), 1, 4))) != "S") return false;
    std::string text = " SELECT * FROM AHE  WHERE  AHE.EMPLEADO = " + FNSQLFMT(AHE.EMPLEADO) + " AND " +
                       " AHE.CPTO     =  " + FNSQLFMT(AHE.CPTO);
    // A changed plan is not its own duplicate.
    if (request != InsertRecord) text += " AND AHE.N_AHORRO <> " + FNSQLFMT(AHE.N_AHORRO);
    // Read into a work buffer: the form's own plan stays as the user has it.
    AHERecord work;
    FileManager wf(AHE.def(), &work);
    bool found = false;
    try {
      wf.sqlText(text);
      found = wf.next();
      wf.closeSql();
    } catch (const DbError& e) {
      stopMessage(std::string(e.what()) + "|" + e.driver);
    }
    return found;
  }
};

}  // namespace

void Tnhe_FrmAHE() { FrmAHE().run(); }

}  // namespace zade
