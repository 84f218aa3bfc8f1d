// A paged list that says when its highlighted row changes, however it changed: a click, a
// scroll that took the highlight along, a locate, a header sort, a refresh. Lists below it
// that show what belongs to the highlighted row (the plans of an employee, the payroll values
// of a plan) re-read then, and only then: moving the highlight costs one page of each.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/ui/paged_list.h"

namespace zade {

class HighlightListModel : public PagedListModel {
 public:
  using PagedListModel::PagedListModel;
  // Run with the highlighted row in the buffers, or with none (hasSelection() false).
  std::function<void()> onHighlight;
  // Run before each reading of rows (open, page, locate, sort, refresh): what the row check
  // looks up once per listing is forgotten here.
  std::function<void()> beforeListing;

  void reset() override;
  void refresh() override;
  void scroll(long long newFirst) override;
  bool select(long long row) override;
  void locate(const std::string& text) override;
  bool sortBy(int column) override;
  // Shows the rows from the given order values, as PagedListModel::locateValues, and tells.
  void locateAt(const std::vector<std::string>& orderValues);
  // Tells again even when the highlighted row is the same (what hangs below it changed).
  void retell();

 private:
  void tell(bool always = false);
  std::vector<std::string> told_;
  bool toldNone_ = false, toldOnce_ = false, quiet_ = false;
};

}  // namespace zade
