/*
 * Shows how far a long job has got and lets the user stop it. The constructor builds and opens the
 * window, the job calls update() and cancelled() between its steps, and the destructor closes it.
 * Nothing here interrupts the job: it has to ask.
 */
#include "suite/ui/progress.h"

#include "suite/ui/desktop.h"

namespace zade {

ProgressWindow::ProgressWindow(const std::string& caption, const std::string& procedure, const std::string& cancelText) {
  window.caption = caption;
  window.procedure = procedure.empty() ? "PROGRESO" : procedure;
  window.modal = true;
  window.pollable = true;
  window.add(ControlKind::Progress, "?Progress:Thermometer");
  window.add(ControlKind::String, "?Progress:UserString");
  window.add(ControlKind::String, "?Progress:PctText");
  window.add(ControlKind::Button, "?Progress:Cancel", cancelText);
  currentDesktop().open(&window);
}

ProgressWindow::~ProgressWindow() {
  if (window.desktop) window.desktop->close(&window);
}

void ProgressWindow::update(int percent, const std::string& text1, const std::string& text2) {
  auto now = std::chrono::steady_clock::now();
  Desktop& d = currentDesktop();
  d.locked([&] {
    window["?Progress:Thermometer"].progress = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    window["?Progress:Thermometer"].value = std::to_string(window["?Progress:Thermometer"].progress);
    // An empty text keeps the one already shown, so a line cannot be blanked from here.
    if (!text1.empty()) window["?Progress:UserString"].text = text1;
    if (!text2.empty()) window["?Progress:PctText"].text = text2;
  });
  // The model takes the new values on every call; only the repaint is held back, except from 100
  // percent on, so the finished state is shown.
  if (now - last_ > std::chrono::milliseconds(200) || percent >= 100) {
    last_ = now;
    d.touch();
  }
}

bool ProgressWindow::cancelled() {
  if (cancelled_) return true;
  Event e;
  // Drains the queue, dropping unrelated events; once set, the flag stays set.
  while (currentDesktop().pollEvent(window, e)) {
    if (e.type == EventType::Close || (e.type == EventType::Accepted && e.control == "?Progress:Cancel")) cancelled_ = true;
  }
  return cancelled_;
}

}  // namespace zade
