// Tnhe:FrmAHEini: the opening balance of the current plan; the typed value replaces it.
#include "records.h"
#include "register/procedures.h"
#include "register/forms.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade {

namespace {

// The field's value history: the balance last saved through this form in the session.
struct BalanceHistory {
  // Stays false until a save completes, so Ctrl+H before that leaves the entry alone instead of
  // writing 0 into it.
  bool has = false;
  double value = 0;
};

class FrmAHEini : public PlanChangeForm {
 public:
  FrmAHEini() : PlanChangeForm("Tnhe:FrmAHEini") {
    protectedFields = {{"?AHE:ACUMULADO", "AHE"}};
    protectedControls = {"?AHE:ACUMULADO", "?OK", "?Cancel"};
  }

  void build() override {
    window.caption = "Acumulado";
    Control& p = window.add(ControlKind::Prompt, "?AHE:ACUMULADO:PROMPT", "Valor Acumulado :");
    Control& a = window.add(ControlKind::Entry, "?AHE:ACUMULADO");
    a.picture = "@n12";
    a.prompt = p.name;
    p.layout = "for:?AHE:ACUMULADO";
    bindField(a, AHE.def(), "ACUMULADO");
    button("?OK", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
    window.alertedKeys.insert("Ctrl+H");
  }

  // Puts the last saved balance back into the entry. After 1500 is saved on one plan, Ctrl+H on
  // the next plan's form sets ACUMULADO to 1500, still to be confirmed with the OK button.
  Level windowEvent(const Event& e) override {
    if (e.type == EventType::Key && e.key == "Ctrl+H") {
      BalanceHistory& h = currentSession().slot<BalanceHistory>("Tnhe:FrmAHEini:ACUMULADO");
      Control& a = window["?AHE:ACUMULADO"];
      if (h.has && window.usable(a) && !a.readOnly) {
        AHE.ACUMULADO = h.value;
        window.select(a.name);
      }
      // The key counts as handled even when there was nothing to recall, so the base class does
      // not see it.
      return Level::Benign;
    }
    return PlanChangeForm::windowEvent(e);
  }

  // The slot name must match the one in windowEvent, or the two would keep separate histories. A
  // cancelled form leaves the earlier value in place.
  Level kill() override {
    if (response == RequestCompleted) {
      BalanceHistory& h = currentSession().slot<BalanceHistory>("Tnhe:FrmAHEini:ACUMULADO");
      h.has = true;
      h.value = AHE.ACUMULADO;
    }
    return PlanChangeForm::kill();
  }
};

}  // namespace

void Tnhe_FrmAHEini() { FrmAHEini().run(); }

}  // namespace zade
