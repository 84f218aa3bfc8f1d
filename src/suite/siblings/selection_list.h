// What the sibling libraries' code lists share: a modal list that takes the caller's request,
// a locator entry with its prompt, the list "?List", "Seleccionar" (shown for the select
// request) and "Cerrar". Enter answers the highlighted row with the select request and Escape
// or "Cerrar" cancels; the locator finds a code when accepted. A list adds its view, columns
// and starting row, and what it leaves for its caller.
#pragma once
#include <memory>
#include <string>

#include "suite/ui/paged_list.h"
#include "suite/ui/window_manager.h"

namespace zade {

class SelectionList : public WindowManager {
 public:
  Level takeAccepted(Control& c) override;
  Level takeWindowEvent(const Event& e) override;

 protected:
  // `request` from GLOBALREQUEST; both it and GLOBALRESPONSE are cleared for what this calls.
  void takeRequest();
  // The window's controls after its caption: the locator `locatorName` (picture, prompt
  // text), the list over `list` and the two buttons.
  void addControls(const std::string& locatorName, const std::string& picture, const std::string& promptText,
                   std::shared_ptr<PagedListModel> list);

  std::shared_ptr<PagedListModel> list_;
  std::string locator_;  // the locator's text

 private:
  void answer();
  void cancel();
  std::string locatorName_;
};

}  // namespace zade
