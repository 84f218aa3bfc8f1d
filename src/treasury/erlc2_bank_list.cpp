// ERLC2:BRWBCO, the bank list of the banks library: the company's bank accounts with their
// bank's name. Chosen with the select request, it leaves the bank in the BCO buffer and the
// branch and account in the BCT buffer. It opens on the bank code found in BCO:BANCO.
#include <memory>

#include "records.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/runtime/procedures.h"
#include "suite/siblings/selection_list.h"

namespace zade {

namespace {

class Erlc2_BrwBCOWindow : public SelectionList {
 public:
  Level init() override {
    takeRequest();
    std::string start = trim(BCO.BANCO);
    window.procedure = "ERLC2:BRWBCO";
    window.caption = "Cuentas Bancarias";
    window.modal = true;

    std::vector<ViewColumn> cols = View::columnsOf(BCT.def());
    for (const auto& c : View::columnsOf(BCO.def())) cols.push_back(c);
    auto view = std::make_shared<View>("BCT LEFT JOIN BCO ON BCO.BANCO = BCT.BANCO", cols,
                                       std::vector<std::string>{"BCT.BANCO", "BCT.SUCURSAL", "BCT.CTA_BCO"});
    auto list = std::make_shared<PagedListModel>(view);
    // An account whose bank has no row of its own still answers its bank code.
    list->onLoad = [] {
      if (isBlank(BCO.BANCO)) BCO.BANCO = BCT.BANCO;
    };
    list->columns = {{"Banco", "@s4", [] { return BCT.BANCO; }, "BCT.BANCO"},
                     {"Nombre", "@s30", [] { return BCO.NOMBRE; }, "BCO.NOMBRE"},
                     {"Sucursal", "@s20", [] { return BCT.SUCURSAL; }, "BCT.SUCURSAL"},
                     {"Cuenta", "@s20", [] { return BCT.CTA_BCO; }, "BCT.CTA_BCO"},
                     {"Descripción", "@s30", [] { return BCT.DESCRIPCION; }, "BCT.DESCRIPCION"}};
    addControls("?BCT:BANCO", "@s4", "Banco :", list);

    locator_ = start;
    if (start.empty()) list_->reset();
    else list_->locate(start);
    return Level::Benign;
  }
};

}  // namespace

void Erlc2_BrwBCO() { Erlc2_BrwBCOWindow().run(); }

static ProcedureRegistration gRegistration("ERLC2:BRWBCO", [](const std::vector<std::string>&) { Erlc2_BrwBCO(); });

}  // namespace zade
