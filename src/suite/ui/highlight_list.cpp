// The highlighted row of a paged list, watched across everything that can move it.
#include "suite/ui/highlight_list.h"

namespace zade {

void HighlightListModel::tell(bool always) {
  if (quiet_) return;
  const ViewRow* r = selectedRow();
  std::vector<std::string> now = r ? view->orderValues(*r) : std::vector<std::string>{};
  bool none = r == nullptr;
  if (!always && toldOnce_ && none == toldNone_ && now == told_) return;
  told_ = std::move(now);
  toldNone_ = none;
  toldOnce_ = true;
  // The page's last loaded row may not be the highlighted one: the buffers must hold it.
  if (r) PagedListModel::select(selected);
  if (onHighlight) onHighlight();
}

void HighlightListModel::reset() {
  if (beforeListing) beforeListing();
  PagedListModel::reset();
  tell();
}
void HighlightListModel::refresh() {
  if (beforeListing) beforeListing();
  PagedListModel::refresh();
  tell();
}
void HighlightListModel::scroll(long long newFirst) {
  if (beforeListing) beforeListing();
  PagedListModel::scroll(newFirst);
  tell();
}
bool HighlightListModel::select(long long row) {
  // A row off the page scrolls to it first; only where the highlight ends is told.
  quiet_ = true;
  bool ok = PagedListModel::select(row);
  quiet_ = false;
  tell();
  return ok;
}
void HighlightListModel::locate(const std::string& text) {
  if (beforeListing) beforeListing();
  PagedListModel::locate(text);
  tell();
}
bool HighlightListModel::sortBy(int column) {
  if (beforeListing) beforeListing();
  bool ok = PagedListModel::sortBy(column);
  tell();
  return ok;
}
void HighlightListModel::locateAt(const std::vector<std::string>& orderValues) {
  if (beforeListing) beforeListing();
  PagedListModel::locateValues(orderValues);
  tell();
}
void HighlightListModel::retell() { tell(true); }

}  // namespace zade
