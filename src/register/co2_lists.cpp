// The employee and concept lists of the concepts-and-employees library, as far as the module
// uses them: select lists positioned on the value the caller leaves in the table's buffer,
// answering in GLOBALRESPONSE and in that buffer; shown only when opened with the view request.
#include "records.h"
#include "suite/ui/paged_list.h"
#include "module/frame.h"
#include "suite/runtime/procedures.h"

namespace zade {

namespace {

template <class R>
class SiblingList : public ListWindow {
 public:
  SiblingList(std::string name, std::string caption, std::string keyField, std::vector<ListColumn> cols)
      : ListWindow(std::move(name)),
        caption_(std::move(caption)),
        key_(std::move(keyField)),
        cols_(std::move(cols)) {
    std::string code = R::def().code;
    locatorControl = "?" + code + ":" + key_;
    protectedControls = {locatorControl, "?Select", "?Close"};
  }

  void build() override {
    const TableDef& t = R::def();
    R& buffer = *static_cast<R*>(t.threadBuffer());
    caller_ = buffer;
    located_ = fieldText(*t.field(key_), &buffer);
    window.caption = caption_;
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", caption_, "?Sheet1");
    entry(locatorControl, "@s20", located_, "?Tab1");
    prompt(locatorControl + ":Prompt", "Buscar :", locatorControl, "?Tab1");
    auto view = std::make_shared<View>(t.code, View::columnsOf(t), std::vector<std::string>{t.code + "." + key_});
    model_ = std::make_shared<PagedListModel>(view);
    model_->columns = cols_;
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
    // A cancelled list leaves the caller's buffer as it was.
    if (response != RequestCompleted) *static_cast<R*>(R::def().threadBuffer()) = caller_;
    return ListWindow::kill();
  }

 private:
  std::string caption_, key_, located_;
  std::vector<ListColumn> cols_;
  std::shared_ptr<PagedListModel> model_;
  R caller_;
};

}  // namespace

void Co2_SlcEmp() {
  SiblingList<EMPRecord>("Co2:SlcEmp", "Empleados", "EMPLEADO",
                         {{"Empleado", "@s20", [] { return EMP.EMPLEADO; }, "EMP.EMPLEADO"},
                          {"Apellidos", "@s30", [] { return EMP.APELLIDO; }, "EMP.APELLIDO"},
                          {"Nombres", "@s30", [] { return EMP.NOMBRE; }, "EMP.NOMBRE"}})
      .run();
}

void Co2_SlcCpt() {
  SiblingList<CPTRecord>("Co2:SlcCpt", "Conceptos de Nomina", "CONCEPTO",
                         {{"Concepto", "@s4", [] { return CPT.CONCEPTO; }, "CPT.CONCEPTO"},
                          {"Descripción", "@s40", [] { return CPT.DESCRIPCION; }, "CPT.DESCRIPCION"}})
      .run();
}

static ProcedureRegistration r1("CO2:SLCEMP", [](const std::vector<std::string>&) { Co2_SlcEmp(); });
static ProcedureRegistration r2("CO2:SLCCPT", [](const std::vector<std::string>&) { Co2_SlcCpt(); });

}  // namespace zade
