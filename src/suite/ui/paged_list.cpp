#include "suite/ui/paged_list.h"

#include <algorithm>
#include <optional>

#include "suite/core/log.h"
#include "suite/core/search_text.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/table_def.h"

namespace zade {

namespace {
// Rows read per statement while a row check leaves rows out.
constexpr int kCheckChunk = 64;
// Rows a counting walk reads per step while the window waits: an event waits at most this long.
constexpr int kWalkChunk = 2000;
// A scroll further than this many pages jumps by offset instead of walking by key.
constexpr long long kJumpPages = 3;
}  // namespace

void PagedListModel::loadRow(const ViewRow& r) {
  if (beforeLoad) beforeLoad();
  view->load(r);
}

bool PagedListModel::passes(const ViewRow& r) {
  if (!rowCheck) return true;
  loadRow(r);
  return rowCheck();
}

std::vector<ViewRow> PagedListModel::fetch(const ViewRow* from, int n, bool backwards, bool* atEdge) {
  std::vector<ViewRow> out;  // nearest first
  if (n <= 0) {
    *atEdge = false;
    return out;
  }
  if (!rowCheck) {
    std::vector<ViewRow> p = view->page(from, n + 1, backwards);
    *atEdge = static_cast<int>(p.size()) <= n;
    if (!*atEdge) {
      if (backwards) p.erase(p.begin());
      else p.pop_back();
    }
    return p;
  }
  ViewRow cursor;
  bool haveCursor = from != nullptr;
  if (haveCursor) cursor = *from;
  bool edge = false;
  const int chunk = std::max(n + 1, kCheckChunk);
  while (static_cast<int>(out.size()) <= n) {
    std::vector<ViewRow> raw = view->page(haveCursor ? &cursor : nullptr, chunk, backwards);
    if (backwards) std::reverse(raw.begin(), raw.end());
    for (auto& r : raw)
      if (static_cast<int>(out.size()) <= n && passes(r)) out.push_back(r);
    if (static_cast<int>(raw.size()) < chunk) {
      edge = true;
      break;
    }
    cursor = raw.back();
    haveCursor = true;
  }
  *atEdge = edge && static_cast<int>(out.size()) <= n;
  if (static_cast<int>(out.size()) > n) out.resize(n);
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<ViewRow> PagedListModel::fetchFrom(const std::vector<std::string>& prefix, int n, bool* atEdge) {
  if (!rowCheck) {
    std::vector<ViewRow> p = view->locate(prefix, n + 1);
    *atEdge = static_cast<int>(p.size()) <= n;
    if (!*atEdge) p.pop_back();
    return p;
  }
  const int chunk = std::max(n + 1, kCheckChunk);
  std::vector<ViewRow> raw = view->locate(prefix, chunk);
  std::vector<ViewRow> out;
  for (auto& r : raw)
    if (static_cast<int>(out.size()) <= n && passes(r)) out.push_back(r);
  if (static_cast<int>(out.size()) > n) {
    out.resize(n);
    *atEdge = false;
    return out;
  }
  if (static_cast<int>(raw.size()) < chunk) {
    *atEdge = true;
    return out;
  }
  int needed = n - static_cast<int>(out.size());
  bool edge;
  if (needed > 0) {
    std::vector<ViewRow> more = fetch(&raw.back(), needed, false, &edge);
    out.insert(out.end(), more.begin(), more.end());
    *atEdge = edge;
  } else {
    *atEdge = fetch(&raw.back(), 1, false, &edge).empty();
  }
  return out;
}

void PagedListModel::show(std::vector<ViewRow> page, long long firstNumber, bool moreAfter) {
  page_ = std::move(page);
  if (!viewOnly_) note.clear();
  first = firstNumber < 0 ? 0 : firstNumber;
  rows.clear();
  for (const auto& r : page_) {
    loadRow(r);
    if (onLoad) onLoad();
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (const auto& c : columns) cells.push_back(formatted(c));
    rows.push_back(std::move(cells));
  }
  more = moreAfter;
  bool keep = viewOnly_ && selected >= 0 && !chosen_.empty();
  if (!keep) {
    chosen_.clear();
    if (selected >= 0 && (selected < first || selected >= first + static_cast<long long>(page_.size())))
      selected = page_.empty() ? -1 : first;
    if (selected < 0 && !page_.empty()) selected = first;
    if (page_.empty()) selected = -1;
  }
  if (const ViewRow* r = selectedRow()) {
    if (chosen_.empty() || r != &chosen_.front()) chosen_.assign(1, *r);
    loadRow(chosen_.front());
    if (onLoad) onLoad();
  }
}

const ViewRow* PagedListModel::selectedRow() const {
  long long i = selected - first;
  if (i >= 0 && i < static_cast<long long>(page_.size())) return &page_[i];
  return selected >= 0 && !chosen_.empty() ? &chosen_.front() : nullptr;
}

bool PagedListModel::selectionOffPage() const {
  long long i = selected - first;
  return selected >= 0 && (i < 0 || i >= static_cast<long long>(page_.size()));
}

void PagedListModel::bringSelectionIntoView() {
  if (!selectionOffPage() || chosen_.empty()) return;
  ViewRow row = chosen_.front();
  locateValues(view->orderValues(row));
}

void PagedListModel::forgetCounts() {
  count = -1;
  ++countsMade_;
  walk_ = Walk{};
  idleFailed_ = false;
  positionWanted_ = true;
}

void PagedListModel::reset() {
  forgetCounts();
  selected = -1;
  exact = true;
  bool edge;
  std::vector<ViewRow> p = fetch(nullptr, pageSize, false, &edge);
  show(std::move(p), 0, !edge);
}

void PagedListModel::refresh() {
  if (page_.empty()) {
    reset();
    return;
  }
  // Rows may have come or gone: the total is counted again.
  forgetCounts();
  std::vector<std::string> selOrder;
  if (const ViewRow* r = selectedRow()) selOrder = view->orderValues(*r);
  long long selOffset = selected - first;
  bool edge;
  // From the first shown row on: rows changed or removed show as they are now.
  std::vector<ViewRow> p = fetchFrom(view->orderValues(page_.front()), pageSize, &edge);
  long long number = first;
  if (p.empty()) {
    bool start;
    p = fetch(&page_.front(), pageSize, true, &start);
    number = start ? 0 : std::max<long long>(first - static_cast<long long>(p.size()), 0);
    if (start) exact = true;
    edge = true;
  }
  selected = -1;
  for (size_t i = 0; i < p.size(); ++i)
    if (!selOrder.empty() && view->orderValues(p[i]) == selOrder) selected = number + static_cast<long long>(i);
  if (selected < 0 && !p.empty())
    selected = number + std::min<long long>(std::max<long long>(selOffset, 0), static_cast<long long>(p.size()) - 1);
  show(std::move(p), number, !edge);
}

void PagedListModel::scroll(long long newFirst) {
  // Whatever path reads the new page, the highlight stays on the row the user chose.
  struct ViewOnly {
    bool& flag;
    bool before;
    explicit ViewOnly(bool& f) : flag(f), before(f) { flag = true; }
    ~ViewOnly() { flag = before; }
  } viewOnly(viewOnly_);
  if (newFirst < 0) newFirst = 0;
  if (page_.empty()) {
    reset();
    return;
  }
  if (newFirst == first) {
    // The display shows another number of rows (its window was resized): the page is read
    // again from its first row.
    if (static_cast<int>(page_.size()) == pageSize || (!more && static_cast<int>(page_.size()) < pageSize)) return;
    bool edge;
    std::vector<ViewRow> p = fetchFrom(view->orderValues(page_.front()), pageSize, &edge);
    if (p.empty()) return;
    show(std::move(p), first, !edge);
    // At the end of the list the rows before fill the page.
    if (static_cast<int>(page_.size()) < pageSize && first > 0)
      scroll(std::max<long long>(first - (pageSize - static_cast<long long>(page_.size())), 0));
    return;
  }
  positionWanted_ = true;
  if (count >= 0 && countsInEngine() && std::llabs(newFirst - first) > kJumpPages * pageSize && newFirst > 0) {
    // A drag of the scroll bar far away: the engine skips the rows between in its index. The
    // drag names a row from the start of the list, so rows numbered from a located one are
    // numbered from the start first.
    if (!exact) countPosition();
    long long target = std::min<long long>(newFirst, std::max<long long>(count - pageSize, 0));
    std::vector<ViewRow> p = view->pageAt(target, pageSize + 1);
    if (!p.empty()) {
      bool after = static_cast<int>(p.size()) > pageSize;
      if (after) p.pop_back();
      show(std::move(p), target, after);
      return;
    }
  }
  if (newFirst == 0) {
    // Back to the top: the numbering starts there again.
    if (!exact) selected = -1;
    exact = true;
    bool edge;
    std::vector<ViewRow> p = fetch(nullptr, pageSize, false, &edge);
    show(std::move(p), 0, !edge);
    return;
  }
  if (newFirst > first) {
    long long skip = newFirst - first;
    long long have = static_cast<long long>(page_.size());
    bool edge;
    std::vector<ViewRow> p;
    if (skip < have) {
      p.assign(page_.begin() + skip, page_.end());
      std::vector<ViewRow> tail = fetch(&page_.back(), pageSize - static_cast<int>(p.size()), false, &edge);
      p.insert(p.end(), tail.begin(), tail.end());
    } else {
      if (!more) return;
      // Walk forward from the end of the page; each step is one index seek.
      std::vector<ViewRow> ahead = fetch(&page_.back(), static_cast<int>(skip - have) + pageSize, false, &edge);
      long long drop = skip - have;
      if (drop >= static_cast<long long>(ahead.size())) {
        // Past the last row: the last page.
        if (ahead.empty()) return;
        std::vector<ViewRow> all = page_;
        all.insert(all.end(), ahead.begin(), ahead.end());
        long long keep = std::min<long long>(pageSize, static_cast<long long>(all.size()));
        newFirst = first + static_cast<long long>(all.size()) - keep;
        p.assign(all.end() - keep, all.end());
        edge = true;
      } else {
        p.assign(ahead.begin() + drop, ahead.end());
      }
    }
    show(std::move(p), newFirst, !edge);
    return;
  }
  long long back = first - newFirst;
  bool start;
  std::vector<ViewRow> prev = fetch(&page_.front(), static_cast<int>(back), true, &start);
  if (prev.empty() && start) {
    // Nothing before the page: it is the start of the list.
    long long shift = -first;
    exact = true;
    if (selected >= 0) selected += shift;
    show(page_, 0, more);
    return;
  }
  long long number = first - static_cast<long long>(prev.size());
  if (start) {
    number = 0;
    exact = true;
  } else if (number < 1) {
    // More rows lie before, but the numbering from a located row ran out: start it again.
    number = countLimit;
  }
  long long shift = number + static_cast<long long>(prev.size()) - first;
  if (selected >= 0) selected += shift;
  std::vector<ViewRow> p(prev.begin(), prev.end());
  for (const auto& r : page_)
    if (static_cast<int>(p.size()) < pageSize) p.push_back(r);
  bool after = more || static_cast<long long>(prev.size() + page_.size()) > pageSize;
  show(std::move(p), number, after);
}

bool PagedListModel::select(long long row) {
  if (row < first || row >= first + static_cast<long long>(page_.size())) {
    scroll(row);
    if (row < first || row >= first + static_cast<long long>(page_.size())) return false;
  }
  selected = row;
  note.clear();
  chosen_.assign(1, page_[row - first]);
  loadRow(chosen_.front());
  if (onLoad) onLoad();
  return true;
}

void PagedListModel::locateValues(const std::vector<std::string>& values) {
  positionWanted_ = true;
  locateRow(values, false);
}

void PagedListModel::showAdded(const std::vector<std::string>& values) {
  long long total = count;
  locateRow(values, true);
  // The page starts at the row when the list holds it (its filter and row check passed it);
  // otherwise the total is counted again.
  bool inList = !page_.empty() && values.size() == view->order().size() && view->orderValues(page_.front()) == values;
  if (!inList) {
    forgetCounts();
  } else {
    // A walk or a count under way may have passed the row's place already: it starts again.
    walk_ = Walk{};
    ++countsMade_;
    if (total >= 0) count = total + 1;
  }
  // A short list is numbered while the window waits as before: its count is cheap.
  if (!exact && !(count >= 0 && count <= countLimit)) positionWanted_ = false;
}

void PagedListModel::locateRow(const std::vector<std::string>& values, bool added) {
  // The page shown before, numbered from the start, can number a row near it (at the start
  // the count from the start below says as much).
  std::optional<ViewRow> known;
  long long knownAt = first;
  if (exact && knownAt > 0 && !page_.empty() && countsInEngine()) known = page_.front();
  bool edge;
  std::vector<ViewRow> p = fetchFrom(values, pageSize, &edge);
  if (p.empty()) {
    // Past the last row: show the last page.
    bool start;
    p = fetch(nullptr, pageSize, true, &start);
    edge = true;
  }
  long long pos = 0;
  if (!p.empty()) pos = view->position(p.front(), countLimit);
  exact = pos == 0 || (!rowCheck && pos < countLimit);
  if (!exact && known) {
    long long near = numberNear(*known, knownAt, p.front(), added);
    if (near >= 0) {
      pos = near;
      exact = true;
    }
  }
  selected = pos;
  show(std::move(p), pos, !edge);
}

long long PagedListModel::numberNear(const ViewRow& known, long long knownAt, const ViewRow& row, bool added) {
  if (view->orderValues(known) == view->orderValues(row)) return knownAt;
  // After `known`: the rows before `row` are those before `known` and those from it up to `row`.
  long long n = view->between(known, row, countLimit);
  if (n >= countLimit) return -1;
  if (n > 0) return knownAt + n;
  // Before it: the rows from `row` up to `known` come off those before `known`, which a row
  // added before it moved one down.
  n = view->between(row, known, countLimit);
  if (n >= countLimit) return -1;
  long long pos = knownAt + (added ? 1 : 0) - n;
  return pos >= 0 ? pos : -1;
}

void PagedListModel::countPosition() {
  if (page_.empty()) {
    exact = true;
    return;
  }
  long long pos = view->position(page_.front());
  if (selected >= 0) selected += pos - first;
  first = pos;
  exact = true;
}

void PagedListModel::locate(const std::string& text) {
  locateValues({text});
  // The list shows the next row when none begins with the text typed: the footer says so,
  // or the clerk takes the next code for the one typed.
  std::string typed = rtrim(text);
  while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
  const ViewRow* r = selectedRow();
  std::string shown = r ? view->orderValues(*r).front() : "";
  std::string shownRead = searchText(shown), typedRead = searchText(typed);
  if (!typed.empty() && shownRead.compare(0, typedRead.size(), typedRead) != 0) {
    note = "No hay ningún registro con " + typed;
    if (r) note += shown < typed ? "; se muestra el final de la lista" : "; se muestra el siguiente";
  }
}

bool PagedListModel::sortBy(int column) {
  std::vector<std::string> order;
  bool sortable = column >= 0 && column < static_cast<int>(columns.size()) && !columns[column].sortExpr.empty();
  if (sortable)
    order.push_back(columns[column].sortExpr);
  else if (!defaultOrder.empty())
    order.push_back(defaultOrder);
  else
    return false;
  // A second click on the column it is sorted by sorts it backwards; the default order only
  // ever runs forwards.
  descending = sortable && column == sortColumn && !descending;
  sortColumn = sortable ? column : -1;
  view->setDescending(descending);
  // The key columns keep the order total, so paging stays exact.
  if (baseOrder_.empty()) baseOrder_ = view->order();
  for (const auto& k : baseOrder_)
    if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
  view->setOrder(order);
  reset();
  return true;
}

bool PagedListModel::idle() {
  if (idleFailed_ || (count >= 0 && (exact || !positionWanted_))) return false;
  try {
    if (countsInEngine()) {
      // Each count is one statement over the index.
      if (count < 0) {
        if (counting_.started()) return takeCount();
        CountStatement whole = view->countStatement();
        if (!wake || inTransaction()) {
          count = whole.run();
          return true;
        }
        if (auto n = whole.kept()) {
          count = *n;
          return true;
        }
        countingFor_ = countsMade_;
        counting_.start(std::move(whole), wake);
        return false;
      }
      countPosition();
      return true;
    }
    // A row check decides in C++: the list is walked once, a chunk a step, counting the rows
    // that pass and where the shown page starts among them.
    std::vector<std::string> front = page_.empty() ? std::vector<std::string>{} : view->orderValues(page_.front());
    if (!walk_.active) {
      if (count >= 0 && walk_.front == front) return false;  // walked for this page already
      walk_ = Walk{};
      walk_.active = true;
      walk_.front = front;
    }
    std::vector<ViewRow> raw = view->page(walk_.haveCursor ? &walk_.cursor : nullptr, kWalkChunk, false);
    for (const auto& r : raw) {
      if (walk_.frontAt < 0 && !walk_.front.empty() && view->orderValues(r) == walk_.front) walk_.frontAt = walk_.passed;
      if (passes(r)) ++walk_.passed;
    }
    bool done = static_cast<int>(raw.size()) < kWalkChunk;
    if (!done) {
      walk_.cursor = raw.back();
      walk_.haveCursor = true;
    } else {
      walk_.active = false;
      count = walk_.passed;
      if (!exact && walk_.frontAt >= 0 && walk_.front == front) {
        if (selected >= 0) selected += walk_.frontAt - first;
        first = walk_.frontAt;
        exact = true;
      }
    }
    // The walk left other rows in the buffers.
    if (const ViewRow* r = selectedRow()) {
      loadRow(*r);
      if (onLoad) onLoad();
    }
    return true;
  } catch (const std::exception& e) {
    // The list still works without its total; the next reset tries again.
    idleFailed_ = true;
    logWarning(std::string("No se pudo contar la lista: ") + e.what());
    return false;
  }
}

bool PagedListModel::takeCount() {
  std::optional<BackgroundCount::Result> r = counting_.take();
  if (!r) return false;  // not yet: its end wakes the window
  if (countingFor_ != countsMade_) return idle();  // counted what the list was before: again
  if (!r->value) {
    idleFailed_ = true;
    logWarning("No se pudo contar la lista: " + r->error);
    return false;
  }
  count = *r->value;
  return true;
}

std::vector<std::string> PagedListModel::bufferOrderValues() const {
  std::vector<std::string> out;
  for (const auto& o : view->order()) {
    int i = view->columnIndex(o);
    if (i < 0) break;
    const ViewColumn& c = view->columns()[i];
    if (!c.table || c.field < 0) break;
    out.push_back(fieldText(c.table->fields[c.field], c.table->threadBuffer()));
  }
  return out;
}

}  // namespace zade
