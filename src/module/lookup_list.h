// A select list over one table, as the sibling libraries' lookups are: it opens positioned on
// the value the caller left in the table's buffer, locates by its key, answers in
// GLOBALRESPONSE and in that buffer, and a cancelled list leaves the buffer as the caller had
// it. Each lookup gives its caption, key, columns and, where it shows part of a table, its
// filter and order.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "module/frame.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/ui/paged_list.h"

namespace zade {

template <class R>
class LookupList : public ListWindow {
 public:
  LookupList(std::string name, std::string caption, std::string keyField, std::vector<ListColumn> cols)
      : ListWindow(std::move(name)), caption_(std::move(caption)), key_(std::move(keyField)), cols_(std::move(cols)) {
    locatorControl = "?" + R::def().code + ":" + key_;
    protectedControls = {locatorControl, "?Select", "?Close"};
  }

  std::string tabText;             // the tab's text; the caption when empty
  std::vector<std::string> order;  // the list's order; the key alone when empty
  std::string filter;              // the rows shown; every row when empty

  void build() override {
    const TableDef& t = R::def();
    R& buffer = *static_cast<R*>(t.threadBuffer());
    caller_ = buffer;
    located_ = trim(fieldText(*t.field(key_), &buffer));
    window.caption = caption_;
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", tabText.empty() ? caption_ : tabText, "?Sheet1");
    entry(locatorControl, "@s20", located_, "?Tab1");
    prompt(locatorControl + ":Prompt", "Buscar :", locatorControl, "?Tab1");
    if (!nameSearchColumns.empty()) addNameSearch("?Tab1");
    auto view = std::make_shared<View>(t.code, View::columnsOf(t),
                                       order.empty() ? std::vector<std::string>{t.code + "." + key_} : order);
    if (!filter.empty()) view->setFilter(filter);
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
    if (response != RequestCompleted) *static_cast<R*>(R::def().threadBuffer()) = caller_;
    return ListWindow::kill();
  }

 private:
  std::string caption_, key_, located_;
  std::vector<ListColumn> cols_;
  std::shared_ptr<PagedListModel> model_;
  R caller_;
};

}  // namespace zade
