// What the classified selection windows (the classified savings report's, the statements' and
// the interest's) share: the page-break check box, the list of classifications on its tab with
// the button that edits the highlighted row, and turning the queue into the selection that
// their report reads. Each window adds its own controls around these and runs its own report.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "module/frame.h"
#include "suite/runtime/shared_vars.h"
#include "suite/ui/list_model.h"

namespace zade {

class ClassifiedSelectionWindow : public ProcedureWindow {
 public:
  using Classifications = std::vector<std::pair<const char*, const char*>>;
  ClassifiedSelectionWindow(std::string procedureName, Classifications classifications);

  // GLO:QCL is emptied when the window closes: the next window starts its own.
  Level kill() override;

 protected:
  // The queue starts over, in the classifications' order (also put in GLO:QCL).
  void startQueue();
  // "?GLO:SALTO": not reset, the box shows the previous choice since the host started.
  void addPageBreakCheck();
  // "?SHEET1" with its tab "?TAB1", the list "?LIST1" of `pageSize` rows and the button that
  // edits the highlighted row through the capture form.
  void addClassificationList(int pageSize, const std::string& editButton);
  // The list "?LIST1" and its edit button on a tab the window made; `columnExpressions` adds
  // the column of each row's column expression.
  void addClassificationListOn(const std::string& tab, int pageSize, const std::string& editButton,
                               bool columnExpressions);
  void editClassification();
  // The rows as the window shows them, in queue order.
  const std::vector<QclEntry>& queue() const { return queue_; }
  // GLO:FILTRADO and GLO:ORDEN from the rows with a priority: true when some row has one;
  // false after "No Indico Clasificacion" (with `noneCaption`) when none has; nothing, the
  // user told why, when a range value cannot be a literal.
  std::optional<bool> takeSelection(const std::string& noneCaption);
  // After the report: the selection is cleared and the window drawn again.
  void reportDone();

 private:
  Classifications classifications_;
  std::vector<QclEntry> queue_;
  QclEntry current_;
  std::shared_ptr<QueueListModel<QclEntry>> list_;
};

}  // namespace zade
