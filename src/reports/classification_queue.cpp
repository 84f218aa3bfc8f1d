// The classification queue GLO:QCL as the classified report's window and the statements'
// window keep it: started from their own list of classifications, sorted by priority, a row
// edited through the capture form, and turned into the selection before a report runs.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "reports/classified_selection.h"
#include "module/module_vars.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/dialogs.h"

namespace zade {

void sortClassificationQueue(std::vector<QclEntry>& q) {
  // Rows of equal sort number keep their places.
  std::stable_sort(q.begin(), q.end(), [](const QclEntry& a, const QclEntry& b) { return a.ORDEN < b.ORDEN; });
}

std::vector<QclEntry> startClassificationQueue(const std::vector<std::pair<const char*, const char*>>& classifications) {
  std::vector<QclEntry> q;
  for (const auto& [caption, column] : classifications) {
    QclEntry e;
    e.CLASIFICA = caption;
    e.CAMPO = column;
    e.ORDEN_TEXTO = clip(caption, 20);
    q.push_back(e);
  }
  sortClassificationQueue(q);
  GLO.QCL = q;
  return q;
}

std::vector<QclEntry> editClassificationRow(const std::vector<QclEntry>& queue, long long at) {
  if (at < 0 || at >= static_cast<long long>(queue.size())) return queue;
  ZGLO.QCLBUF = queue[static_cast<size_t>(at)];
  ZGLO.QCLPOS = static_cast<int>(at);
  callProcedure("TNHE:FRMQCLCAP");
  std::vector<QclEntry> q = GLO.QCL.get();
  sortClassificationQueue(q);
  GLO.QCL = q;
  return q;
}

std::string rangeValueShown(const QclEntry& row, const std::string& value) {
  std::string t = trim(value);
  if (!isDateClassification(row) || t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos)
    return value;
  return formatNumber(storedNumber(t), "@d6.");  // digits only, checked above
}

std::optional<bool> buildClassifiedSelectionOrSay() {
  try {
    return buildClassifiedSelection();
  } catch (const std::invalid_argument& e) {
    // A range value that cannot be a literal (a NUL or invalid byte) never reaches the SQL.
    message(e.what(), "Revise", Icon::Exclamation);
    return std::nullopt;
  }
}

}  // namespace zade
