/*
 * Shows two entries that read and write shared variables directly, then starts the named report,
 * which is handed no range as an argument. Both the "..." buttons and a typed code that fails the
 * check go through one lookup routine, which writes the chosen code back to the entry's own
 * variable. The variables and control names must be set before the window is built, because the
 * entries keep the pointers they are given then.
 */
#include "reports/selection_window.h"

#include "suite/core/text.h"
#include "suite/runtime/procedures.h"

namespace zade {

RangeSelectionWindow::RangeSelectionWindow(std::string name, std::string caption, std::string report)
    : ProcedureWindow(std::move(name)), caption_(std::move(caption)), report_(std::move(report)) {}

void RangeSelectionWindow::build() {
  window.caption = caption_;
  window.add(ControlKind::String, "?STRING1", fromCaption);
  window.add(ControlKind::String, "?STRING2", toCaption);
  auto bindShared = [](Control& c, SText* v) {
    c.load = [v] { return v->get(); };
    c.store = [v](const std::string& s) { *v = s; };
  };
  // The fields show the previous run's range: nothing clears it.
  if (promptFirst) prompt(fromControl + ":PROMPT", promptText, fromControl);
  Control& d = window.add(ControlKind::Entry, fromControl);
  d.picture = picture;
  bindShared(d, from);
  if (promptFirst) d.prompt = fromControl + ":PROMPT";
  button("?CallLookup", "...");
  if (!promptFirst) prompt(fromControl + ":PROMPT", promptText, fromControl);
  Control& h = window.add(ControlKind::Entry, toControl);
  h.picture = picture;
  bindShared(h, to);
  button("?CallLookup:2", "...");
  button("?Button4", "Informe");
  Control& c = button("?Close", "Cancelar");
  c.icon = "cancelar.ico";
  window.select(fromControl);
}

void RangeSelectionWindow::callList(SText& var, const std::string& control, bool refocusOnCancel) {
  // The list opens positioned on the code now in the variable; when position is not set, the
  // lookup runs without it.
  if (position) position(trim(var.get()));
  int r = callLookup(lookup);
  if (r == RequestCompleted && chosen) {
    var = trim(chosen());
  } else if (refocusOnCancel) {
    // The typed text stays; the cursor goes back to the field.
    window.select(control);
  }
  display();
}

Level RangeSelectionWindow::accepted(Control& c) {
  if (c.name == fromControl || c.name == toControl) {
    SText& var = c.name == fromControl ? *from : *to;
    std::string code = trim(var.get());
    // A blank code passes unchecked, and so does any code when exists is not set. Only this path
    // asks for the cursor back on cancel; the buttons pass false.
    if (!code.empty() && exists && !exists(code)) callList(var, c.name, true);
  } else if (c.name == "?CallLookup") {
    callList(*from, fromControl, false);
  } else if (c.name == "?CallLookup:2") {
    callList(*to, toControl, false);
  } else if (c.name == "?Button4") {
    // The entries are bound to the range variables; the report runs on this thread.
    callProcedure(report_);
    display();
  }
  return Level::Benign;
}

}  // namespace zade
