// Tnhe:BrwCHE: the savings classes, as their maintenance list and as the class lookup of
// other windows (select request).
#include "records.h"
#include "register/procedures.h"
#include "register/lists.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/payroll/payroll.h"

namespace zade {

namespace {

class BrwCHE : public ListWindow {
 public:
  BrwCHE() : ListWindow("Tnhe:BrwCHE") {
    protectedControls = {"?CHE:CLASE_AHE", "?Insert", "?Change", "?Delete", "?Select", "?Close", "?Help"};
    formProcedure = "TNHE:FRMCHE";
    locatorControl = "?CHE:CLASE_AHE";
  }

  void build() override {
    window.caption = "Clases de Ahorro";
    // The class asked for by the caller, before the list's paging fills the buffer.
    locClase = CHE.CLASE_AHE;
    callerClass = CHE;
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Por Clases de Ahorro", "?Sheet1");
    entry("?CHE:CLASE_AHE", "@s4", locClase, "?Tab1");
    prompt("?CHE:CLASE_AHE:Prompt", "Clase Ahorro :", "?CHE:CLASE_AHE", "?Tab1");
    auto view = std::make_shared<View>("CHE", View::columnsOf(CHE.def()), std::vector<std::string>{"CHE.CLASE_AHE"});
    model = std::make_shared<PagedListModel>(view);
    model->rowCheck = [] {
      // A class shows only when its savings concept is in the user's selection.
      SelfsvProbe p;
      p.F3 = CHE.CONCEPTO;
      KRF.SELFSV = p;
      return O_VERSELFSV(0, 0);
    };
    model->columns = {{"Clase Ahorro", "@s4", [] { return CHE.CLASE_AHE; }, "CHE.CLASE_AHE"},
                      {"Descripción", "@s30", [] { return CHE.DESCRIPCION; }, "CHE.DESCRIPCION"},
                      {"Concepto", "@s4", [] { return CHE.CONCEPTO; }, "CHE.CONCEPTO", "Conceptos"},
                      {"Devolución", "@s4", [] { return CHE.CPTO_DEV; }, "CHE.CPTO_DEV", "Conceptos"},
                      {"Interes", "@s4", [] { return CHE.CPTO_INT; }, "CHE.CPTO_INT", "Conceptos"}};
    list = model;
    window.add(ControlKind::List, "?List").list = model;
    button("?Insert", "&Insertar");
    button("?Change", "&Cambiar");
    button("?Delete", "&Borrar");
    button("?Select", "&Seleccionar");
    button("?Close", "Salir");
    button("?Help", "Ayuda");
  }

  void initRest() override {
    // As a lookup the list opens on the class the caller holds.
    if (request == SelectRecord && !locClase.empty()) model->locate(locClase);
    else model->reset();
  }

  void afterAsk(int requested, int response) override {
    if (requested == InsertRecord && response == RequestCompleted) model->showAdded(model->bufferOrderValues());
    else model->refresh();
  }

  Level kill() override {
    // Only a chosen class goes back to the caller; otherwise its buffer is as it was.
    if (response != RequestCompleted) CHE = callerClass;
    return ListWindow::kill();
  }

  std::string locClase;
  CHERecord callerClass;
  std::shared_ptr<PagedListModel> model;
};

}  // namespace

void Tnhe_BrwCHE() { BrwCHE().run(); }

}  // namespace zade
