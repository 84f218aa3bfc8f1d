/*
 * Answers accepted buttons by setting the response and then posting the close; other controls go
 * to takeOther().
 */
#include "suite/ui/dialog_window.h"

namespace zade {

DialogWindow::DialogWindow(const std::string& procedure, const std::string& caption, std::string acceptButton)
    : acceptButton_(std::move(acceptButton)) {
  window.procedure = procedure;
  window.caption = caption;
  window.modal = true;
}

Level DialogWindow::takeAccepted(Control& c) {
  if (c.name == acceptButton_) {
    // A refusal returns before response is set, so the dialog stays open.
    if (!accept()) return Level::Benign;
    response = RequestCompleted;
    postClose();
  } else if (c.name == "?Cancel") {
    response = RequestCancelled;
    postClose();
  } else {
    return takeOther(c);
  }
  return Level::Benign;
}

}  // namespace zade
