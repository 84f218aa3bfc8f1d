// The shared part of the sibling libraries' code lists (see selection_list.h).
#include "suite/siblings/selection_list.h"

#include "suite/core/text.h"
#include "suite/runtime/procedures.h"

namespace zade {

// Call this before addControls, which shows ?Select according to the request taken here.
void SelectionList::takeRequest() {
  request = GLOBALREQUEST();
  GLOBALREQUEST() = 0;
  GLOBALRESPONSE() = 0;
}

void SelectionList::addControls(const std::string& locatorName, const std::string& picture,
                                const std::string& promptText, std::shared_ptr<PagedListModel> list) {
  locatorName_ = locatorName;
  list_ = std::move(list);
  Control& loc = window.add(ControlKind::Entry, locatorName);
  loc.picture = picture;
  // Reads the member each time it is asked, so a list may set its starting locator text after
  // addControls.
  loc.load = [this] { return locator_; };
  loc.store = [this](const std::string& s) { locator_ = s; };
  window.add(ControlKind::Prompt, locatorName + ":Prompt", promptText).layout = "for:" + locatorName;
  window.add(ControlKind::List, "?List").list = list_;
  window.add(ControlKind::Button, "?Select", "&Seleccionar").visible = request == SelectRecord;
  window.add(ControlKind::Button, "?Close", "&Cerrar");
}

Level SelectionList::takeAccepted(Control& c) {
  if (c.name == "?Select") {
    answer();
  } else if (c.name == "?Close") {
    cancel();
  } else if (c.name == locatorName_) {
    list_->locate(trim(locator_));
  }
  return Level::Benign;
}

Level SelectionList::takeWindowEvent(const Event& e) {
  if (e.type == EventType::Key && e.key == "Enter" && request == SelectRecord) {
    answer();
    return Level::Benign;
  }
  if (e.type == EventType::Key && e.key == "Escape") {
    cancel();
    return Level::Benign;
  }
  return WindowManager::takeWindowEvent(e);
}

// The request is checked here again, whatever the button shows. The highlighted row is selected
// once more before closing, and if that fails, or nothing is highlighted, the window stays open
// without an answer.
void SelectionList::answer() {
  if (request != SelectRecord || !list_->hasSelection() || !list_->select(list_->selected)) return;
  response = RequestCompleted;
  postClose();
}

// A list that must restore its caller's buffer can tell by this response, as CodeList does in kill
// for anything but RequestCompleted.
void SelectionList::cancel() {
  response = RequestCancelled;
  postClose();
}

}  // namespace zade
