// The progress window of long work (reports, batches): a thermometer, two lines of text and
// "Cancel". The working thread updates it between rows; the user's Cancel reaches it
// without waiting for the work to stop.
#pragma once
#include <chrono>
#include <string>

#include "suite/ui/window.h"

namespace zade {

class ProgressWindow {
 public:
  // Opens at once on the calling thread's session.
  explicit ProgressWindow(const std::string& caption, const std::string& procedure = "",
                          const std::string& cancelText = "Cancel");
  ~ProgressWindow();
  // Percent 0..100 and the two texts; repaints at most a few times a second.
  void update(int percent, const std::string& text1 = "", const std::string& text2 = "");
  // True once the user pressed Cancel or closed the window (checked between rows).
  bool cancelled();
  Window window;

 private:
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace zade
