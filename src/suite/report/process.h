// The process controller of a report: it feeds rows from a View or from an SQL statement to
// the report's row step, and between rows lets the progress window repaint and take its
// events, so its "Cancel" ends the run.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "suite/data/view.h"
#include "suite/ui/window.h"

namespace zade {
class FileManager;
}

namespace zade::report {

// The progress window while its thread works: the window takes events without waiting
// (Window::pollable), and pump() handles them between rows.
class ProgressPump {
 public:
  ProgressPump(Window& w, std::string thermometer = "?Progress:Thermometer", std::string pctText = "?Progress:PctText",
               std::string cancel = "?Progress:Cancel");
  ~ProgressPump();
  // Takes the window's pending events; repaints at most every `timer` hundredths of a
  // second. False once the user cancelled (the cancel button or closing the window).
  bool pump();
  void setTimer(int hundredths) { timer_ = hundredths; }
  void setPercent(int pct);          // thermometer and percentage text
  void setText(const std::string& t);  // the percentage text as given
  bool cancelled() const { return cancelled_; }
  void cancel() { cancelled_ = true; }
  // Stops taking events (the run ended): the window waits normally again.
  void stop();

 private:
  Window& w_;
  std::string thermometer_, pctText_, cancel_;
  int timer_ = 10;
  bool cancelled_ = false, stopped_ = false, dirty_ = false;
  std::chrono::steady_clock::time_point lastPaint_;
};

enum class RunResult { Completed, Cancelled };

class ProcessController {
 public:
  explicit ProcessController(ProgressPump* pump) : pump_(pump) {}
  // A row check can leave a row out before the row step sees it.
  std::function<bool()> rowCheck;
  // Thermometer position (0..100) of the row just read; none: rows are counted instead.
  std::function<int()> progressOf;
  int pageRows = 200;  // rows read from the view per page

  // Reads the view from its start in its order; each row is loaded into its buffers.
  RunResult runView(View& view, const std::function<void()>& rowStep);
  // Reads the pass-through statement through the table's file manager, filling its buffer.
  // The statement's DbError reaches the caller.
  RunResult runSql(FileManager& f, const std::string& statement, const std::function<void()>& rowStep);

 private:
  bool between();
  ProgressPump* pump_;
  long long rows_ = 0;
};

// Thermometer position of a text key between two bounds (the range a view reads).
int keyPercent(const std::string& key, const std::string& low, const std::string& high);

}  // namespace zade::report
