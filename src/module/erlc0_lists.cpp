// ERLC0:BRWDTS and ERLC0:BRWDTX, the value lists of the classification-values library: the
// values of the classification named in GLO:INDICE, common to all companies (DTS) or of the
// user's company (DTX, company GLO:CIAUSR). Started to select, each opens on the value left in
// its buffer and, on a completed selection, leaves the chosen value there; a cancelled list
// leaves the buffer as the caller had it. They sit with the module's frame because more than
// one subsystem asks a user for a classification value.
#include <memory>

#include "module/frame.h"
#include "records.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/shared_vars.h"
#include "suite/ui/paged_list.h"

namespace zade {

namespace {

template <class R>
class ValueList : public ListWindow {
 public:
  ValueList(std::string name, bool perCompany) : ListWindow(std::move(name)), perCompany_(perCompany) {
    std::string code = R::def().code;
    locatorControl = "?" + code + ":CODIGO";
    protectedControls = {locatorControl, "?Select", "?Close"};
  }

  void build() override {
    const TableDef& t = R::def();
    R& buffer = *static_cast<R*>(t.threadBuffer());
    caller_ = buffer;
    located_ = trim(buffer.CODIGO);
    std::string indice = clip(trim(GLO.INDICE.get()), 20);
    window.caption = "Valores de " + indice;
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Valores", "?Sheet1");
    entry(locatorControl, "@s20", located_, "?Tab1");
    prompt(locatorControl + ":Prompt", "Buscar :", locatorControl, "?Tab1");
    // The classification is fixed, so the values order by their code alone.
    std::vector<std::string> order{t.code + ".CODIGO", t.code + ".INDICE"};
    if (perCompany_) order.push_back(t.code + ".COMPANIA");
    auto view = std::make_shared<View>(t.code, View::columnsOf(t), order);
    std::string filter = t.code + ".INDICE = " + FNSQLFMT(indice);
    if (perCompany_) filter += " AND " + t.code + ".COMPANIA = " + FNSQLFMT(clip(trim(GLO.CIAUSR.get()), 20));
    view->setFilter(filter);
    model_ = std::make_shared<PagedListModel>(view);
    model_->columns = {{"Código", "@s20", [&buffer] { return buffer.CODIGO; }, t.code + ".CODIGO"},
                       {"Descripción", "@s40", [&buffer] { return buffer.DESCRIPCION; }, t.code + ".DESCRIPCION"}};
    list = model_;
    window.add(ControlKind::List, "?List").list = model_;
    button("?Select", "&Seleccionar");
    button("?Close", "Salir");
  }

  void initRest() override {
    if (!located_.empty()) model_->locate(located_);
    else model_->reset();
  }

  Level kill() override {
    if (response != RequestCompleted) *static_cast<R*>(R::def().threadBuffer()) = caller_;
    return ListWindow::kill();
  }

 private:
  bool perCompany_;
  std::string located_;
  std::shared_ptr<PagedListModel> model_;
  R caller_;
};

}  // namespace

void Erlc0_BrwDTS() { ValueList<DTSRecord>("Erlc0:BrwDTS", false).run(); }
void Erlc0_BrwDTX() { ValueList<DTXRecord>("Erlc0:BrwDTX", true).run(); }

static ProcedureRegistration r1("ERLC0:BRWDTS", [](const std::vector<std::string>&) { Erlc0_BrwDTS(); });
static ProcedureRegistration r2("ERLC0:BRWDTX", [](const std::vector<std::string>&) { Erlc0_BrwDTX(); });

}  // namespace zade
