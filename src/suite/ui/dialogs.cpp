/*
 * Shows a message box by placing a model on one of the calling thread's windows, then blocks that
 * thread on the window's events until an answer arrives. Button names link the two sides:
 * buttonFromName() maps an answer back through buttonName(), and Button::None means there is no
 * usable answer yet.
 */
#include "suite/ui/dialogs.h"

#include <memory>

#include "suite/core/text.h"
#include "suite/ui/desktop.h"

namespace zade {

const char* iconName(Icon i) {
  switch (i) {
    case Icon::None: return "";
    case Icon::Information: return "information";
    case Icon::Exclamation: return "exclamation";
    case Icon::Question: return "question";
    case Icon::Hand: return "hand";
  }
  return "";
}

const char* buttonName(Button b) {
  switch (b) {
    case Button::Ok: return "ok";
    case Button::Cancel: return "cancel";
    case Button::Yes: return "yes";
    case Button::No: return "no";
    case Button::Abort: return "abort";
    case Button::Retry: return "retry";
    case Button::Ignore: return "ignore";
    default: return "";
  }
}

Button buttonFromName(const std::string& name) {
  // Case is ignored, so "YES" matches "yes".
  std::string n = lower(trim(name));
  for (Button b : {Button::Ok, Button::Cancel, Button::Yes, Button::No, Button::Abort, Button::Retry, Button::Ignore})
    if (n == buttonName(b)) return b;
  return Button::None;
}

Button message(const std::string& text, const std::string& caption, Icon icon, std::vector<Button> buttons,
               Button defaultButton) {
  Desktop& d = currentDesktop();
  auto me = std::this_thread::get_id();
  Window* top = nullptr;
  // Searched from the back: with windows A (this thread), B (another), C (this thread), C is
  // taken.
  d.withWindows([&](const std::vector<Window*>& ws) {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
      if ((*it)->thread == me) {
        top = *it;
        break;
      }
  });
  // A message before the procedure's first window still needs a window to appear on.
  std::unique_ptr<Window> own;
  if (!top) {
    own = std::make_unique<Window>();
    own->caption = caption;
    own->modal = true;
    d.open(own.get());
    top = own.get();
  }
  // The loop below ends only on a known button, so an empty list gets Ok.
  if (buttons.empty()) buttons = {Button::Ok};
  d.change([&] { top->dialog = MessageBoxModel{text, caption, icon, buttons, defaultButton}; });
  Button answer = Button::None;
  try {
    while (answer == Button::None) {
      Event e = d.waitEvent(*top);
      // An unknown name gives None and the wait goes on; other events are dropped.
      if (e.type == EventType::Answer) answer = buttonFromName(e.button);
    }
  } catch (...) {
    // Clears the box before rethrowing, so the window does not keep a dead question.
    d.locked([&] { top->dialog.reset(); });
    throw;
  }
  d.change([&] { top->dialog.reset(); });
  return answer;
}

}  // namespace zade
