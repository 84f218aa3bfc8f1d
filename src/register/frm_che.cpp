// Tnhe:FrmCHE: inserts, changes, deletes or shows one savings class.
#include "records.h"
#include "register/procedures.h"
#include "register/forms.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

// Ties a concept entry to its lookup button and to the record field both work on, so build,
// accepted and completion can run the same loop.
struct ConceptField {
  const char* control;
  const char* lookup;
  std::string CHERecord::*field;
  bool required;
};

const ConceptField kConcepts[] = {
    {"?CHE:CONCEPTO", "?CallLookup", &CHERecord::CONCEPTO, true},
    {"?CHE:CPTO_DEV", "?CallLookup:2", &CHERecord::CPTO_DEV, false},
    {"?CHE:CPTO_INT", "?CallLookup:3", &CHERecord::CPTO_INT, false},
};

class FrmCHE : public FormWindow {
 public:
  FrmCHE() : FormWindow("Tnhe:FrmCHE") {
    updatedTable = &CHE.def();
    imageSize = 51;
    fieldSecurity = true;
    protectedFields = {{"?CHE:CLASE_AHE", "CHE"},
                       {"?CHE:DESCRIPCION", "CHE"},
                       {"?CHE:CONCEPTO", "CHE"},
                       {"?CHE:CPTO_DEV", "CHE"},
                       {"?CHE:CPTO_INT", "CHE"}};
    protectedControls = {"?CHE:CLASE_AHE", "?CHE:DESCRIPCION", "?CHE:CONCEPTO", "?CallLookup",
                         "?CHE:CPTO_DEV",  "?CallLookup:2",    "?CHE:CPTO_INT", "?CallLookup:3",
                         "?OK",            "?Cancel"};
    // A class with plans stays: the plans would keep a class that no longer exists.
    referredBy = {{&AHE.def(), "CLASE_AHE", "ahorro", "ahorros"}};
  }

  // Class 01 with description Vivienda gives "la clase de ahorro 01 (Vivienda)"; with a blank
  // description the brackets are dropped as well.
  std::string recordName() const override {
    std::string d = trim(CHE.DESCRIPCION);
    return "la clase de ahorro " + trim(CHE.CLASE_AHE) + (d.empty() ? "" : " (" + d + ")");
  }

  void build() override {
    window.caption = "Registro de Clases de Ahorro";
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Clases de Ahorro", "?Sheet1");
    fieldEntry(*this, "?CHE:CLASE_AHE", "@s4", CHE.def(), "CLASE_AHE", "?Tab1").required = true;
    prompt("?CHE:CLASE_AHE:Prompt", "Clase :", "?CHE:CLASE_AHE", "?Tab1");
    fieldEntry(*this, "?CHE:DESCRIPCION", "@s30", CHE.def(), "DESCRIPCION", "?Tab1");
    prompt("?CHE:DESCRIPCION:Prompt", "Descripcion :", "?CHE:DESCRIPCION", "?Tab1");
    window.add(ControlKind::Group, "?Group1", "Conceptos de :", "?Tab1");
    // One caption per row of kConcepts, in the same order. A row added there without a caption
    // here makes the index run past the end of this array.
    const char* prompts[] = {"Descuento :", "Devolución :", "Intereses :"};
    int i = 0;
    for (const auto& k : kConcepts) {
      // Adding 5 skips the leading "?CHE:", so "?CHE:CPTO_DEV" binds to the column CPTO_DEV. A
      // prefix of another length would give a wrong column name.
      fieldEntry(*this, k.control, "@s4", CHE.def(), k.control + 5, "?Group1").required = k.required;
      prompt(std::string(k.control) + ":Prompt", prompts[i++], k.control, "?Group1");
      button(k.lookup, "...", "?Group1").icon = "buscar.ico";
    }
    button("?OK", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
  }

  Level openHook() override {
    if (request == ViewRecord) window.status = "View Record";
    else if (request == InsertRecord) window.status = "Registro a Insertar";
    else if (request == ChangeRecord) window.status = "Registro a Cambiar";
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    for (const auto& k : kConcepts) {
      if (c.name == k.control) {
        // The required flag comes from the control, not from kConcepts, so a change made to it
        // after build counts here and in completion.
        acceptConcept(*this, CHE.*k.field, k.control, window[k.control].required);
        return Level::Benign;
      }
      if (c.name == k.lookup) {
        chooseConcept(*this, CHE.*k.field);
        return Level::Benign;
      }
    }
    return Level::Benign;
  }

  // A concept the lookup did not accept never reaches the table.
  bool completion() override {
    // Other requests skip the check, so a class holding a concept that no longer exists is not
    // held up here when it is viewed or deleted.
    if (request != InsertRecord && request != ChangeRecord) return true;
    for (const auto& k : kConcepts) {
      Control& c = window[k.control];
      // A field the user cannot edit is passed over; stopping on it would block the save with no
      // way to correct the value.
      if (!window.usable(c) || c.readOnly) continue;
      std::string& v = CHE.*k.field;
      // A blank optional concept is valid. A blank required one goes on to the read below and is
      // refused when no concept has that key.
      if (trim(v).empty() && !c.required) continue;
      CPT.CONCEPTO = v;
      if (fm(CPT).fetch()) continue;
      // Offered to the list again; the user sees the chosen concept before saving.
      window.select(k.control);
      acceptConcept(*this, v, k.control, c.required);
      // The save stops even if a good concept has just been chosen. The loop ends at the first bad
      // one, so two bad concepts take two rounds.
      return false;
    }
    return true;
  }
};

}  // namespace

void Tnhe_FrmCHE() { FrmCHE().run(); }

}  // namespace zade
