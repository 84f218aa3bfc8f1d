#include "suite/ui/list_model.h"

#include <algorithm>

#include "suite/core/pictures.h"
#include "suite/core/text.h"

namespace zade {

std::string ListModel::formatted(const ListColumn& c) const {
  std::string v = c.value ? c.value() : "";
  if (c.picture.empty()) return v;
  if (c.picture.size() > 1 && (c.picture[1] == 's' || c.picture[1] == 'S')) return formatText(v, c.picture);
  return trim(formatNumber(std::atof(v.c_str()), c.picture));
}

void ViewListModel::show(std::vector<ViewRow> page, long long firstNumber) {
  page_ = std::move(page);
  first = firstNumber < 0 ? 0 : firstNumber;
  rows.clear();
  for (const auto& r : page_) {
    view->load(r);
    if (onLoad) onLoad();
    std::vector<std::string> cells;
    for (const auto& c : columns) cells.push_back(formatted(c));
    rows.push_back(std::move(cells));
  }
  // One row past the page tells whether there are more.
  more = false;
  if (!page_.empty()) more = !view->page(&page_.back(), 1).empty();
  if (selected >= 0 && (selected < first || selected >= first + static_cast<long long>(page_.size())))
    selected = page_.empty() ? -1 : first;
  if (selected < 0 && !page_.empty()) selected = first;
  if (const ViewRow* r = selectedRow()) {
    view->load(*r);
    if (onLoad) onLoad();
  }
}

const ViewRow* ViewListModel::selectedRow() const {
  long long i = selected - first;
  return i >= 0 && i < static_cast<long long>(page_.size()) ? &page_[i] : nullptr;
}

void ViewListModel::reset() {
  selected = -1;
  show(view->page(nullptr, pageSize), 0);
}

void ViewListModel::refresh() {
  if (page_.empty()) {
    reset();
    return;
  }
  long long keepSel = selected;
  // Re-read from the row before the page, so changed or removed rows show as they are now.
  std::vector<ViewRow> before = view->page(&page_.front(), 1, true);
  std::vector<ViewRow> p = before.empty() ? view->page(nullptr, pageSize) : view->page(&before.front(), pageSize);
  selected = keepSel;
  show(std::move(p), first);
}

void ViewListModel::scroll(long long newFirst) {
  if (newFirst < 0) newFirst = 0;
  if (newFirst == first && !page_.empty()) return;
  if (newFirst == 0 || page_.empty()) {
    show(view->page(nullptr, pageSize), 0);
    return;
  }
  if (newFirst > first) {
    long long skip = newFirst - first;
    std::vector<ViewRow> p;
    if (skip < static_cast<long long>(page_.size())) {
      p.assign(page_.begin() + skip, page_.end());
      auto tail = view->page(&page_.back(), pageSize - static_cast<int>(p.size()));
      p.insert(p.end(), tail.begin(), tail.end());
    } else {
      // Walk forward from the end of the page; the keyset keeps each step one index seek.
      auto ahead = view->page(&page_.back(), static_cast<int>(skip - static_cast<long long>(page_.size())) + pageSize);
      long long drop = skip - static_cast<long long>(page_.size());
      if (drop > static_cast<long long>(ahead.size())) drop = static_cast<long long>(ahead.size());
      p.assign(ahead.begin() + drop, ahead.end());
      if (p.empty()) return;
    }
    show(std::move(p), newFirst);
  } else {
    long long back = first - newFirst;
    auto prev = view->page(&page_.front(), static_cast<int>(back), true);
    std::vector<ViewRow> p(prev.begin(), prev.end());
    for (const auto& r : page_)
      if (static_cast<int>(p.size()) < pageSize) p.push_back(r);
    show(std::move(p), first - static_cast<long long>(prev.size()));
  }
}

bool ViewListModel::select(long long row) {
  if (row < first || row >= first + static_cast<long long>(page_.size())) {
    scroll(row);
    if (row < first || row >= first + static_cast<long long>(page_.size())) return false;
  }
  selected = row;
  view->load(page_[row - first]);
  if (onLoad) onLoad();
  return true;
}

void ViewListModel::locate(const std::string& text) {
  std::vector<ViewRow> p = view->locate({text}, pageSize);
  if (p.empty()) {
    // Past the last row: show the last page.
    p = view->page(nullptr, pageSize, true);
  }
  long long pos = p.empty() ? 0 : view->position(p.front());
  selected = pos;
  show(std::move(p), pos);
}

bool ViewListModel::sortBy(int column) {
  std::vector<std::string> order;
  if (column >= 0 && column < static_cast<int>(columns.size()) && !columns[column].sortExpr.empty())
    order.push_back(columns[column].sortExpr);
  else if (!defaultOrder.empty())
    order.push_back(defaultOrder.front());
  else
    return false;
  // The remaining key columns keep the order total, so paging stays exact.
  if (baseOrder.empty()) baseOrder = view->order();
  for (const auto& k : baseOrder)
    if (k != order.front()) order.push_back(k);
  std::vector<std::string> dedup;
  for (const auto& o : order)
    if (std::find(dedup.begin(), dedup.end(), o) == dedup.end()) dedup.push_back(o);
  view->setOrder(dedup);
  reset();
  return true;
}

}  // namespace zade
