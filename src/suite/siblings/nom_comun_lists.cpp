// The payroll list of the payroll library (NOM:SLCNOM) and the occupations list of the
// common-tables library (COMUN:BRWOFI), as far as the module uses them: code lists that open
// on the row the caller left in the table's buffer, let the user locate by code and, with the
// select request, answer the chosen row in that buffer and GLOBALRESPONSE 1. A cancelled list
// leaves the caller's buffer as it was.
#include <memory>

#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/data/view.h"
#include "suite/runtime/procedures.h"
#include "suite/siblings/selection_list.h"
#include "suite_records.h"

namespace zade {

namespace {

template <class R>
class CodeList : public SelectionList {
 public:
  CodeList(std::string procedure, std::string caption, std::vector<std::string> key, std::vector<ListColumn> cols)
      : procedure_(std::move(procedure)), caption_(std::move(caption)), key_(std::move(key)), cols_(std::move(cols)) {}

  Level init() override {
    takeRequest();
    const TableDef& t = R::def();
    R& buffer = *static_cast<R*>(t.threadBuffer());
    caller_ = buffer;
    std::vector<std::string> start, order;
    for (const auto& k : key_) {
      start.push_back(trim(fieldText(*t.field(k), &buffer)));
      order.push_back(t.code + "." + k);
    }
    window.procedure = procedure_;
    window.caption = caption_;
    window.modal = true;
    auto view = std::make_shared<View>(t.code, View::columnsOf(t), order);
    auto list = std::make_shared<PagedListModel>(view);
    list->columns = cols_;
    addControls("?" + t.code + ":" + key_.front(), "@s20", "Buscar :", list);
    locator_ = start.front();
    if (locator_.empty()) list_->reset();
    else list_->locateValues(start);
    return Level::Benign;
  }

  Level kill() override {
    // Anything but a completed choice restores the caller's row, however the window was ended.
    // After a choice the buffer is left alone, since it carries the answer.
    if (response != RequestCompleted) *static_cast<R*>(R::def().threadBuffer()) = caller_;
    return WindowManager::kill();
  }

 private:
  std::string procedure_, caption_;
  std::vector<std::string> key_;
  std::vector<ListColumn> cols_;
  R caller_;
};

}  // namespace

void Nom_SlcNOM() {
  // The key has two parts, so the list opens by type and class together, while the locator starts
  // with the type alone.
  CodeList<NOMRecord>("NOM:SLCNOM", "Tipos y Clases de Nomina", {"TIPO_NOM", "CLASE_NOM"},
                      {{"Tipo", "@s4", [] { return NOM.TIPO_NOM; }, "NOM.TIPO_NOM"},
                       {"Clase", "@s4", [] { return NOM.CLASE_NOM; }, "NOM.CLASE_NOM"},
                       {"Descripción", "@s40", [] { return NOM.DESCRIPCION; }, "NOM.DESCRIPCION"}})
      .run();
}

void Comun_BrwOFI() {
  CodeList<OFIRecord>("COMUN:BRWOFI", "Oficios", {"OFICIO"},
                      {{"Oficio", "@s20", [] { return OFI.OFICIO; }, "OFI.OFICIO"},
                       {"Descripción", "@s40", [] { return OFI.DESCRIPCION; }, "OFI.DESCRIPCION"}})
      .run();
}

// The registered call ignores its arguments: the caller passes its input through the table buffer
// and GLOBALREQUEST.
static ProcedureRegistration gNom("NOM:SLCNOM", [](const std::vector<std::string>&) { Nom_SlcNOM(); });
static ProcedureRegistration gOfi("COMUN:BRWOFI", [](const std::vector<std::string>&) { Comun_BrwOFI(); });

}  // namespace zade
