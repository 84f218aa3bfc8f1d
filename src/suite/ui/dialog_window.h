// A modal dialog that answers the window that called it: its accepting button (?OK unless
// the dialog names another) closes it as RequestCompleted once accept() agrees, and ?Cancel
// closes it as RequestCancelled. The dialog adds both buttons among its controls.
#pragma once
#include <string>

#include "suite/ui/window_manager.h"

namespace zade {

class DialogWindow : public WindowManager {
 public:
  DialogWindow(const std::string& procedure, const std::string& caption, std::string acceptButton = "?OK");
  Level takeAccepted(Control& c) override;

 protected:
  // The accepting button's work; false (the reason shown to the user) keeps the dialog open.
  virtual bool accept() { return true; }
  // Any other control accepted.
  virtual Level takeOther(Control& c) { return Level::Benign; }

 private:
  std::string acceptButton_;
};

}  // namespace zade
