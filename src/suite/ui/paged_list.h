// A list over a View that pages through the database and never counts the rows before the
// one it shows: a register of a million plans opens and locates as fast as one of a thousand.
// Row checks (the payroll-variable selection) are applied here page by page, so the view's
// statement always carries a LIMIT on every engine.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/data/background_count.h"
#include "suite/data/view.h"
#include "suite/ui/list_model.h"

namespace zade {

class PagedListModel : public ListModel {
 public:
  explicit PagedListModel(std::shared_ptr<View> v) : view(std::move(v)) {}
  std::shared_ptr<View> view;
  std::function<void()> beforeLoad;  // blanks the buffers the view fills only in part
  std::function<bool()> rowCheck;    // false leaves the row out (run with the row in the buffers)
  std::function<void()> onLoad;      // fills locals (names) after the row is loaded
  std::string defaultOrder;          // a header click that names no column orders by this

  void reset() override;
  void refresh() override;
  void scroll(long long newFirst) override;
  bool select(long long row) override;
  void locate(const std::string& text) override;
  bool sortBy(int column) override;
  std::string leadingOrder() const override { return view->order().empty() ? "" : view->order().front(); }
  // Shows the rows from the one whose order values are given (or the next one) and selects it.
  void locateValues(const std::vector<std::string>& orderValues);
  // Shows, selected, a row the list's own form has just added (its whole order values). The
  // total, once counted, takes the row without counting again; the row is numbered when it
  // lies within countLimit rows of the start or of the page shown before, and otherwise the
  // list shows its total alone until the user moves it (a list of countLimit rows or fewer,
  // cheap to count, is numbered while the window waits): saving plan after plan costs the
  // same in a register of a thousand plans as in one of a million.
  void showAdded(const std::vector<std::string>& orderValues);
  // Rows counted at once to number a located row; past them the numbering waits for the idle
  // count (or, after an added row, for the user's next move).
  long long countLimit = 1000;
  // The highlighted row: on the page, or kept from before the wheel or the scroll bar moved
  // the view away from it (moving the view never moves the highlight).
  const ViewRow* selectedRow() const;
  // True when the highlighted row is not among the rows shown.
  bool selectionOffPage() const;
  // Shows the rows from the highlighted one when the view was moved away from it, so that
  // what acts on it (a change, a deletion) acts where the user can see it.
  void bringSelectionIntoView() override;
  // Order values of the row now in the buffers (to find it again after a change).
  std::vector<std::string> bufferOrderValues() const;
  // True when the numbers of the shown rows count from the first row of the list.
  bool exactNumbers() const { return exact; }
  // Counts the list and the rows before the page, a step at a time (see ListModel::idle). On a
  // desktop, outside a transaction, the whole count runs on a connection of its own while the
  // window goes on with the user; the footer shows it once it comes.
  bool idle() override;
  bool awaiting() const override { return counting_.started(); }

 private:
  void loadRow(const ViewRow& r);
  bool passes(const ViewRow& r);
  // Up to n rows that pass the check, after (or before) `from`; `atEdge` is set when the
  // list has no more rows in that direction.
  std::vector<ViewRow> fetch(const ViewRow* from, int n, bool backwards, bool* atEdge);
  std::vector<ViewRow> fetchFrom(const std::vector<std::string>& prefix, int n, bool* atEdge);
  void show(std::vector<ViewRow> page, long long firstNumber, bool moreAfter);
  void forgetCounts();
  // True when every row of the view is a row of the list, so the engine counts and skips them.
  bool countsInEngine() const { return !rowCheck && !view->hasRowCheck(); }
  void locateRow(const std::vector<std::string>& values, bool added);
  // The position of `row` counted from a row whose position is known, within countLimit rows
  // either way; -1 when further. `added` says `row` was written after `known` was numbered.
  long long numberNear(const ViewRow& known, long long knownAt, const ViewRow& row, bool added);
  // Numbers the shown rows from the start of the list (one count over the index).
  void countPosition();
  std::vector<ViewRow> page_;
  // The highlighted row as last shown, and whether the page being shown comes from a move of
  // the view alone (the highlight then stays where it is, on the page or off it).
  std::vector<ViewRow> chosen_;
  bool viewOnly_ = false;
  std::vector<std::string> baseOrder_;
  // The walk that counts a list with a row check, chunk by chunk: where it is, how many rows
  // passed so far, and the position of the first shown row when the walk met it.
  struct Walk {
    bool active = false;
    bool haveCursor = false;
    ViewRow cursor;
    long long passed = 0;
    std::vector<std::string> front;  // order values of the shown page's first row at the start
    long long frontAt = -1;
  } walk_;
  bool idleFailed_ = false;
  // The whole count under way on its own thread, and the list's state it counts: a count
  // started before the counts were forgotten (a refresh, a sort, an added row) is not shown.
  BackgroundCount counting_;
  unsigned countsMade_ = 0, countingFor_ = 0;
  // Takes the whole count once it came; true when the footer changed.
  bool takeCount();
  // False after an added row left the numbering inexact: the position is counted once the
  // user moves the list, not after every save.
  bool positionWanted_ = true;
};

}  // namespace zade
