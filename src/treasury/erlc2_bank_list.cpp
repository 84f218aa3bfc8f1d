// ERLC2:BRWBCO, the bank list of the banks library: the company's bank accounts with their
// bank's name. Chosen with the select request, it leaves the bank in the BCO buffer and the
// branch and account in the BCT buffer. It opens on the bank code found in BCO:BANCO.
#include <memory>

#include "records.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/paged_list.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

class Erlc2_BrwBCOWindow : public WindowManager {
 public:
  Level init() override {
    request = GLOBALREQUEST();
    GLOBALREQUEST() = 0;
    GLOBALRESPONSE() = 0;
    std::string start = trim(BCO.BANCO);
    window.procedure = "ERLC2:BRWBCO";
    window.caption = "Cuentas Bancarias";
    window.modal = true;

    std::vector<ViewColumn> cols = View::columnsOf(BCT.def());
    for (const auto& c : View::columnsOf(BCO.def())) cols.push_back(c);
    auto view = std::make_shared<View>("BCT LEFT JOIN BCO ON BCO.BANCO = BCT.BANCO", cols,
                                       std::vector<std::string>{"BCT.BANCO", "BCT.SUCURSAL", "BCT.CTA_BCO"});
    list = std::make_shared<PagedListModel>(view);
    // An account whose bank has no row of its own still answers its bank code.
    list->onLoad = [] {
      if (isBlank(BCO.BANCO)) BCO.BANCO = BCT.BANCO;
    };
    list->columns = {{"Banco", "@s4", [] { return BCT.BANCO; }, "BCT.BANCO"},
                     {"Nombre", "@s30", [] { return BCO.NOMBRE; }, "BCO.NOMBRE"},
                     {"Sucursal", "@s20", [] { return BCT.SUCURSAL; }, "BCT.SUCURSAL"},
                     {"Cuenta", "@s20", [] { return BCT.CTA_BCO; }, "BCT.CTA_BCO"},
                     {"Descripción", "@s30", [] { return BCT.DESCRIPCION; }, "BCT.DESCRIPCION"}};

    Control& loc = window.add(ControlKind::Entry, "?BCT:BANCO");
    loc.picture = "@s4";
    loc.load = [this] { return locator; };
    loc.store = [this](const std::string& s) { locator = s; };
    window.add(ControlKind::Prompt, "?BCT:BANCO:Prompt", "Banco :").layout = "for:?BCT:BANCO";
    window.add(ControlKind::List, "?List").list = list;
    window.add(ControlKind::Button, "?Select", "&Seleccionar").visible = request == SelectRecord;
    window.add(ControlKind::Button, "?Close", "&Cerrar");

    locator = start;
    if (start.empty()) list->reset();
    else list->locate(start);
    return Level::Benign;
  }

  Level takeAccepted(Control& c) override {
    if (c.name == "?Select") {
      answer();
    } else if (c.name == "?Close") {
      response = RequestCancelled;
      postClose();
    } else if (c.name == "?BCT:BANCO") {
      list->locate(trim(locator));
    }
    return Level::Benign;
  }

  Level takeWindowEvent(const Event& e) override {
    if (e.type == EventType::Key && e.key == "Enter" && request == SelectRecord) {
      answer();
      return Level::Benign;
    }
    if (e.type == EventType::Key && e.key == "Escape") {
      response = RequestCancelled;
      postClose();
      return Level::Benign;
    }
    return WindowManager::takeWindowEvent(e);
  }

 private:
  void answer() {
    if (!list->hasSelection() || !list->select(list->selected)) return;
    response = RequestCompleted;
    postClose();
  }
  std::shared_ptr<PagedListModel> list;
  std::string locator;
};

}  // namespace

void Erlc2_BrwBCO() { Erlc2_BrwBCOWindow().run(); }

static ProcedureRegistration gRegistration("ERLC2:BRWBCO", [](const std::vector<std::string>&) { Erlc2_BrwBCO(); });

}  // namespace zade
