// The range selection window of the savings reports: "Desde" and "Hasta" entries bound to
// shared variables, a lookup button beside each, "Informe" to run the report on this thread
// and "Cancelar". A typed code that does not exist opens the lookup list.
#pragma once
#include <functional>
#include <string>

#include "module/frame.h"
#include "suite/runtime/shared_var.h"

namespace zade {

class RangeSelectionWindow : public ProcedureWindow {
 public:
  RangeSelectionWindow(std::string procedureName, std::string caption, std::string report);

  std::string fromControl, toControl, promptText, fromCaption = "Desde", toCaption = "Hasta", picture = "@s12";
  bool promptFirst = false;  // the prompt comes before the first entry (AHE610), not after its "..."
  SText* from = nullptr;
  SText* to = nullptr;
  std::string lookup;                                  // "CO2:SLCEMP"
  std::function<bool(const std::string&)> exists;      // the code names a row
  std::function<void(const std::string&)> position;    // puts the code in the lookup's buffer
  std::function<std::string()> chosen;                 // the code the lookup left in its buffer

  void build() override;
  Level accepted(Control& c) override;

 private:
  void callList(SText& var, const std::string& control, bool refocusOnCancel);
  std::string caption_, report_;
};

}  // namespace zade
