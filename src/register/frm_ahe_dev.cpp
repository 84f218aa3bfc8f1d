// Tnhe:FrmAHEdev: the state of the current plan (active, suspended, to be refunded) with the
// date of that event; the instalment and the balance may be adjusted with it.
#include "records.h"
#include "register/procedures.h"
#include "register/forms.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

// Changes the state of an existing plan, together with its date, instalment and balance. The state
// drives the rest: dateLabel() words the date prompt after it, at opening and again whenever the
// state is accepted, and completion() tests it against the balance before the save. The edits go
// straight to the global AHE buffer, and PlanChangeForm decides beforehand whether they are
// allowed at all.
class FrmAHEdev : public PlanChangeForm {
 public:
  FrmAHEdev() : PlanChangeForm("Tnhe:FrmAHEdev") {
    protectedFields = {{"?AHE:VR_CUOTA", "AHE"}, {"?AHE:ACUMULADO", "AHE"}};
    protectedControls = {"?Button3", "?AHE:VR_CUOTA", "?AHE:ACUMULADO", "?OK", "?Cancel"};
  }

  void build() override {
    window.caption = "Cambiar Estado";
    Control& s = window.add(ControlKind::Option, "?AHE:ESTADO", "Estado");
    s.tip = "Estado  Activo, 1 Suspendido";
    s.choices = {{"A", "Activo"}, {"S", "Suspendido"}, {"D", "Devolución"}};
    bindField(s, AHE.def(), "ESTADO");
    // The prompt is created without text because dateLabel() words it from the plan's state.
    Control& p = window.add(ControlKind::Prompt, "?AHE:F_DEPOSITO:PROMPT", "");
    p.layout = "for:?AHE:F_DEPOSITO";
    // The prompt has to exist before its field, since field() is given its name to tie the two
    // together.
    field("?AHE:F_DEPOSITO", "@d6.", "F_DEPOSITO", p.name);
    button("?Button3", "").tip = "Fecha Depósito";
    window["?Button3"].icon = "calendar.ico";
    Control& cp = window.add(ControlKind::Prompt, "?AHE:VR_CUOTA:PROMPT", "Valor Cuota:");
    cp.layout = "for:?AHE:VR_CUOTA";
    field("?AHE:VR_CUOTA", "@n10", "VR_CUOTA", cp.name).tip = "Valor de la Cuota";
    Control& ap = window.add(ControlKind::Prompt, "?AHE:ACUMULADO:PROMPT", "Acumulado:");
    ap.layout = "for:?AHE:ACUMULADO";
    field("?AHE:ACUMULADO", "@n12", "ACUMULADO", ap.name);
    button("?OK", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
  }

  Level openHook() override {
    // Sets the wording for the state the plan already has; without this call the prompt would be
    // blank until the user touched the state.
    dateLabel();
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    if (c.name == "?AHE:ESTADO") {
      dateLabel();
      display();
    } else if (c.name == "?Button3") {
      display();
      // The calendar starts from the plan's date and its answer replaces it, so the window is
      // drawn again afterwards.
      AHE.F_DEPOSITO = O_CALENDAR(AHE.F_DEPOSITO);
      display();
    }
    return Level::Benign;
  }

  bool completion() override {
    if (request != ChangeRecord) return true;
    // The reference is completed before the refund test, so it stays filled in even when that test
    // refuses the save.
    fillEmployeeReference();
    // A refund needs a balance above zero: state "D" with 0 or a negative amount is refused and
    // the cursor goes back to the state, while "S" with 0 is saved.
    if (upper(trim(AHE.ESTADO)) == "D" && !(AHE.ACUMULADO > 0)) {
      message("No existe acumulado para hacer una devolucion", "Atencion", Icon::Exclamation);
      display();
      window.select("?AHE:ESTADO");
      return false;
    }
    return true;
  }

 private:
  Control& field(const std::string& name, const std::string& picture, const char* column, const std::string& promptName) {
    Control& c = fieldEntry(*this, name, picture, AHE.def(), column);
    c.prompt = promptName;
    return c;
  }

  // The date field holds the date of the plan's current state.
  void dateLabel() {
    std::string s = upper(trim(AHE.ESTADO));
    // "D" and "S" have their own wording; any other state, a blank one included, shows the deposit
    // date prompt.
    window["?AHE:F_DEPOSITO:PROMPT"].text =
        s == "D" ? "Fecha Devolucion  :" : s == "S" ? "Fecha Suspension  :" : "Fecha del Depósito:";
  }
};

}  // namespace

void Tnhe_FrmAHEdev() { FrmAHEdev().run(); }

}  // namespace zade
