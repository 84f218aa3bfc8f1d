/*
 * Feeds a report's rows from a view or an SQL statement to a callback while keeping the progress
 * window alive. Before each row the controller calls between(), which updates the progress and
 * lets ProgressPump take the window's events; a false answer ends the run as cancelled. Setters
 * change the window under its lock and only mark it dirty, and pump() does the repainting at
 * intervals.
 */
#include "suite/report/process.h"

#include <algorithm>

#include "suite/data/file_manager.h"
#include "suite/ui/desktop.h"

namespace zade::report {

ProgressPump::ProgressPump(Window& w, std::string thermometer, std::string pctText, std::string cancel)
    : w_(w), thermometer_(std::move(thermometer)), pctText_(std::move(pctText)), cancel_(std::move(cancel)) {
  lockedWindow(w_, [&] { w_.pollable = true; });
  lastPaint_ = std::chrono::steady_clock::now();
}

ProgressPump::~ProgressPump() { stop(); }

void ProgressPump::stop() {
  // Makes a second call do nothing, such as the destructor's after an explicit stop().
  if (stopped_) return;
  stopped_ = true;
  lockedWindow(w_, [&] { w_.pollable = false; });
  if (w_.desktop) w_.desktop->touch();
}

void ProgressPump::setPercent(int pct) {
  pct = std::clamp(pct, 0, 100);
  Control* t = w_.find(thermometer_);
  // An unchanged value takes no lock and asks for no repaint, which matters because this runs for
  // each row.
  if (t && t->progress != pct) {
    // Displays read the window while this thread works: change it under the desktop's lock.
    lockedWindow(w_, [&] { t->progress = pct; });
    dirty_ = true;
  }
  setText(std::to_string(pct) + "%");
}

void ProgressPump::setText(const std::string& text) {
  Control* p = w_.find(pctText_);
  if (p && p->text != text) {
    lockedWindow(w_, [&] { p->text = text; });
    dirty_ = true;
  }
}

bool ProgressPump::pump() {
  // After stop() no events are taken, but an earlier cancellation is still reported.
  if (stopped_) return !cancelled_;
  Desktop* d = w_.desktop;
  if (!d) return !cancelled_;
  Event e;
  // The queue is emptied even after a cancel is found. Other events are taken and dropped, and the
  // button's name is matched without regard to case.
  while (d->pollEvent(w_, e)) {
    if (e.type == EventType::Close || (e.type == EventType::Accepted && e.control.size() == cancel_.size() &&
                              std::equal(e.control.begin(), e.control.end(), cancel_.begin(), [](char a, char b) {
                                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                              })))
      cancelled_ = true;
  }
  auto now = std::chrono::steady_clock::now();
  // The timer is in hundredths, so the default 10 means 100 ms. A change that comes too soon stays
  // dirty and goes out with a later pump().
  if (dirty_ && now - lastPaint_ >= std::chrono::milliseconds(timer_ * 10)) {
    lastPaint_ = now;
    dirty_ = false;
    d->touch();
  }
  return !cancelled_;
}

bool ProcessController::between() {
  if (!pump_) return true;
  // Called before the next row is loaded, so the position and the count shown are those of the
  // rows already read.
  if (progressOf) pump_->setPercent(progressOf());
  else pump_->setText(std::to_string(rows_));
  return pump_->pump();
}

RunResult ProcessController::runView(View& view, const std::function<void()>& rowStep) {
  std::vector<ViewRow> page = view.page(nullptr, pageRows);
  while (!page.empty()) {
    for (const auto& row : page) {
      if (!between()) return RunResult::Cancelled;
      view.load(row);
      // Counted before the check, so rowsRead() includes the rows that rowCheck leaves out.
      ++rows_;
      if (rowCheck && !rowCheck()) continue;
      rowStep();
    }
    // A short page is the last one, which saves a query. With 400 rows and pages of 200, the third
    // read comes back empty and ends the loop instead.
    if (static_cast<int>(page.size()) < pageRows) break;
    ViewRow last = page.back();
    page = view.page(&last, pageRows);
  }
  if (pump_) {
    // The answer of this last pump() is not used: a cancel that arrives after the final row still
    // leaves the run completed.
    pump_->setPercent(100);
    pump_->pump();
  }
  return RunResult::Completed;
}

RunResult ProcessController::runSql(FileManager& f, const std::string& statement, const std::function<void()>& rowStep) {
  f.sqlText(statement);
  for (;;) {
    if (!between()) {
      // The statement is closed on this way out as well as after the last row.
      f.closeSql();
      return RunResult::Cancelled;
    }
    if (!f.next()) break;
    ++rows_;
    if (rowCheck && !rowCheck()) continue;
    rowStep();
  }
  f.closeSql();
  if (pump_) {
    pump_->setPercent(100);
    pump_->pump();
  }
  return RunResult::Completed;
}

int keyPercent(const std::string& key, const std::string& low, const std::string& high) {
  // The first bytes of each text read as a number in base 256.
  auto value = [](const std::string& s) {
    // Six bytes are 48 bits, which a double holds exactly. Shorter texts count as filled with
    // zeros, and texts that differ only after the sixth byte read as equal.
    double v = 0, scale = 1;
    for (size_t i = 0; i < 6; ++i) {
      scale /= 256.0;
      v += (i < s.size() ? static_cast<unsigned char>(s[i]) : 0) * scale;
    }
    return v;
  };
  double lo = value(low), hi = value(high), k = value(key);
  // An empty or reversed range gives 0 and keeps the division below from having a zero divisor.
  if (hi <= lo) return 0;
  // With bounds "A" and "E", the key "C" gives (67 - 65) / (69 - 65), so 50; keys outside the
  // bounds stop at 0 or 100.
  return std::clamp(static_cast<int>((k - lo) / (hi - lo) * 100.0), 0, 100);
}

}  // namespace zade::report
