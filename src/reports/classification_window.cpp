// The parts the classified selection windows share (see classification_window.h).
#include "reports/classification_window.h"

#include "module/module_vars.h"
#include "reports/classified_selection.h"
#include "suite/ui/dialogs.h"

namespace zade {

// The rows live twice: in queue_, which the list shows, and in GLO:QCL, which the selection is
// built from. A derived window calls startQueue, adds the list, lets the user edit rows, then
// calls takeSelection before its report and reportDone after it. Each edit goes through
// editClassificationRow, which brings both copies back in step.
ClassifiedSelectionWindow::ClassifiedSelectionWindow(std::string procedureName, Classifications classifications)
    : ProcedureWindow(std::move(procedureName)), classifications_(std::move(classifications)) {}

void ClassifiedSelectionWindow::startQueue() { queue_ = startClassificationQueue(classifications_); }

void ClassifiedSelectionWindow::addPageBreakCheck() {
  Control& salto = window.add(ControlKind::Check, "?GLO:SALTO", "Salto de Pagina por Rompimiento ?");
  // A stored value other than 1 shows as unchecked, and the box writes back only 1 or 0.
  salto.load = [] { return std::string(ZGLO.SALTO.get() == 1 ? "1" : "0"); };
  salto.store = [](const std::string& v) { ZGLO.SALTO = v == "1" ? 1 : 0; };
}

void ClassifiedSelectionWindow::addClassificationList(int pageSize, const std::string& editButton) {
  window.add(ControlKind::Sheet, "?SHEET1");
  window.add(ControlKind::Tab, "?TAB1", "Indicar Forma de Clasificacion", "?SHEET1");
  addClassificationListOn("?TAB1", pageSize, editButton, true);
}

void ClassifiedSelectionWindow::addClassificationListOn(const std::string& tab, int pageSize,
                                                        const std::string& editButton, bool columnExpressions) {
  // The model holds pointers to queue_ and current_, so later code assigns to queue_ in place. The
  // column lambdas read current_, the row the model is presenting.
  list_ = std::make_shared<QueueListModel<QclEntry>>(&queue_, &current_);
  list_->pageSize = pageSize;
  list_->columns = {{"Prioridad", "@n3", [this] { return std::to_string(current_.CNS); }},
                    {"Clasificacion", "@s20", [this] { return current_.CLASIFICA; }},
                    {"Desde", "@s20", [this] { return rangeValueShown(current_, current_.DESDE); }},
                    {"Hasta", "@s20", [this] { return rangeValueShown(current_, current_.HASTA); }}};
  if (columnExpressions) list_->columns.push_back({"", "@s40", [this] { return current_.CAMPO; }});
  list_->reset();
  window.add(ControlKind::List, "?LIST1", "", tab).list = list_;
  button(editButton, "Indicar Clasificacion", tab);
}

void ClassifiedSelectionWindow::editClassification() {
  long long at = list_->selectedIndex();
  if (at < 0) return;
  // The caption is copied, not referenced, because the next line replaces the queue. It identifies
  // the row after sorting: of three rows numbered 0, the first given priority 1 moves from index 0
  // to index 2.
  std::string edited = queue_[static_cast<size_t>(at)].CLASIFICA;
  queue_ = editClassificationRow(queue_, at);
  list_->refresh();
  // Sorted again by priority, the row just edited keeps the highlight wherever it went, so the
  // next "Indicar Clasificacion" edits it and no other.
  for (size_t i = 0; i < queue_.size(); ++i)
    if (queue_[i].CLASIFICA == edited) list_->select(static_cast<long long>(i));
  display();
}

std::optional<bool> ClassifiedSelectionWindow::takeSelection(const std::string& noneCaption) {
  std::optional<bool> any = buildClassifiedSelectionOrSay();
  // The first test asks whether there is an answer, the second what it is. Without an answer the
  // user has already seen a message, so no second one appears.
  if (any && !*any) message("No Indico Clasificacion", noneCaption, Icon::Information);
  return any;
}

// The queue is left alone, so the same priorities and ranges can serve another run.
void ClassifiedSelectionWindow::reportDone() {
  GLO.ORDEN = "";
  GLO.FILTRADO = "";
  display();
}

Level ClassifiedSelectionWindow::kill() {
  GLO.QCL = std::vector<QclEntry>{};
  return ProcedureWindow::kill();
}

}  // namespace zade
