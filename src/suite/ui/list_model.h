// List models: a page of rows shown by a list control, with the selected row, scrolling,
// locating and header-click ordering. Rows come from a View (paged by keyset) or from an
// in-memory queue.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/data/view.h"

namespace zade {

struct ListColumn {
  std::string header;
  std::string picture;
  std::function<std::string()> value;  // the stored value, read after the row is loaded
  std::string sortExpr;                // SQL expression ordering by this column (view lists)
  std::string group;                   // common heading over several columns
  bool hidden = false;
  int width = 0;                       // characters, a hint for the client
};

class ListModel {
 public:
  virtual ~ListModel() = default;
  std::vector<ListColumn> columns;
  int pageSize = 15;
  bool tree = false;

  // What the list shows now.
  std::vector<std::vector<std::string>> rows;  // display text per column
  std::vector<int> levels;                     // tree lists: the level of each row
  long long first = 0;                          // absolute number of rows[0]
  long long selected = -1;                      // absolute number of the selected row
  long long count = -1;                         // total rows when known
  bool more = false;                            // rows after the page
  bool exact = true;                            // `first` is the row's true position in the list
  int sortColumn = -1;                          // the column a heading click sorted by
  bool descending = false;                      // ... the second time, backwards
  std::string note;                             // what the footer adds (a locate that found no such row)
  std::string searchNote;                       // what a search narrowing the list found, while it holds

  virtual void reset() = 0;                     // back to the first rows
  virtual void refresh() = 0;                   // re-read the page, keep the selection when it still exists
  virtual void scroll(long long newFirst) = 0;
  virtual bool select(long long row) = 0;       // loads the row into its buffers
  virtual void locate(const std::string& text) {}
  virtual bool sortBy(int column) { return false; }
  // Work the list does while its window waits for the user: counting what is dear to count.
  // One short step a call; false when there is nothing left to do.
  virtual bool idle() { return false; }
  // True while work the list started in idle() runs on a thread of its own (its footer counted
  // on a connection of its own); a later idle() takes what it found.
  virtual bool awaiting() const { return false; }
  // Set by the desktop that shows the list: wakes the window's thread for a step of idle()
  // once such work has ended. Called from the work's own thread; it never waits for the list.
  std::function<void()> wake;
  // What the list is ordered by first (a locator finds rows by it); empty when fixed.
  virtual std::string leadingOrder() const { return ""; }
  // Shows the highlighted row again when the view was moved away from it.
  virtual void bringSelectionIntoView() {}
  bool hasSelection() const { return selected >= 0; }
  std::string formatted(const ListColumn& c) const;
};

// Lists over a View: PagedListModel (suite/ui/paged_list.h).

// A list over an in-memory queue; the chosen entry is copied into `current`.
template <class T>
class QueueListModel : public ListModel {
 public:
  QueueListModel(std::vector<T>* q, T* current) : queue(q), buffer(current) {}
  std::vector<T>* queue;
  T* buffer;
  std::function<int(const T&)> level;     // tree lists
  std::function<bool(const T&)> visibleRow = [](const T&) { return true; };

  void reset() override { first = 0; selected = queue->empty() ? -1 : 0; rebuild(); }
  void refresh() override { rebuild(); }
  void scroll(long long f) override { first = f < 0 ? 0 : f; rebuild(); }
  bool select(long long row) override {
    std::vector<size_t> vis = visible();
    if (row < 0 || row >= static_cast<long long>(vis.size())) return false;
    selected = row;
    *buffer = (*queue)[vis[row]];
    if (row < first || row >= first + pageSize) first = row;
    rebuild();
    return true;
  }
  // Index in the queue of the selected (visible) row; -1 when none.
  long long selectedIndex() const {
    std::vector<size_t> vis = visible();
    return selected >= 0 && selected < static_cast<long long>(vis.size()) ? static_cast<long long>(vis[selected]) : -1;
  }
  std::vector<size_t> visible() const {
    std::vector<size_t> v;
    for (size_t i = 0; i < queue->size(); ++i)
      if (visibleRow((*queue)[i])) v.push_back(i);
    return v;
  }
  void rebuild() {
    std::vector<size_t> vis = visible();
    count = static_cast<long long>(vis.size());
    if (first >= count) first = count > pageSize ? count - pageSize : 0;
    rows.clear();
    levels.clear();
    T keep = *buffer;
    for (long long i = first; i < count && i < first + pageSize; ++i) {
      *buffer = (*queue)[vis[i]];
      std::vector<std::string> r;
      for (const auto& c : columns) r.push_back(formatted(c));
      rows.push_back(std::move(r));
      if (level) levels.push_back(level((*queue)[vis[i]]));
    }
    *buffer = keep;
    more = first + pageSize < count;
  }
};

}  // namespace zade
