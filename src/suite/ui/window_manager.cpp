/*
 * Runs one window on the calling thread: run() calls init() to build the controls, opens the
 * window on the current desktop, then waits for events and hands each to dispatch() until closing_
 * is set. An accepted entry goes through storeTyped(), which turns the typed text into a stored
 * value and writes it through the control's store closure before takeAccepted() runs. The bind
 * functions supply those load and store closures. The request, response and VCR values are
 * thread-local, so a window and the windows it calls on the same thread share them.
 */
#include "suite/ui/window_manager.h"

#include <algorithm>
#include <cstdlib>

#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/table_def.h"
#include "suite/ui/desktop.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/list_model.h"

namespace zade {

namespace {
thread_local int tRequest = 0;
thread_local int tResponse = 0;
thread_local long tVcr = 0;
}  // namespace

int& GLOBALREQUEST() { return tRequest; }
int& GLOBALRESPONSE() { return tResponse; }
long& VCRREQUEST() { return tVcr; }

WindowManager::WindowManager() = default;
// The desktop is given a pointer to the window member, so a window still attached has to be closed
// before that member is destroyed.
WindowManager::~WindowManager() {
  if (window.desktop) window.desktop->close(&window);
}

Level WindowManager::init() { return Level::Benign; }
Level WindowManager::takeAccepted(Control&) { return Level::Benign; }
Level WindowManager::takeNewSelection(Control&) { return Level::Benign; }
Level WindowManager::takeHeader(Control&, int) { return Level::Benign; }
Level WindowManager::kill() { return Level::Benign; }

// Closing without an answer counts as a cancel, while a response already set, such as
// RequestCompleted, is kept. An override that handles Close without calling this one has to call
// postClose() itself, or the loop in run() goes on.
Level WindowManager::takeWindowEvent(const Event& e) {
  if (e.type == EventType::Close) {
    if (response == 0) response = RequestCancelled;
    postClose();
  }
  return Level::Benign;
}

int WindowManager::run() {
  Level l = init();
  // The window was not opened yet, so kill() only undoes what init() did and the response is
  // returned as init() left it.
  if (l == Level::Fatal || l == Level::Program) {
    kill();
    return response;
  }
  Desktop& d = currentDesktop();
  if (!opened_) {
    d.open(&window);
    opened_ = true;
  }
  window.display();
  try {
    while (!closing_) {
      Event e = d.waitEvent(window);
      dispatch(e);
      if (!closing_) window.display();
    }
  } catch (...) {
    // The window leaves the desktop before the exception reaches the caller, which may be a window
    // procedure on the same thread.
    d.close(&window);
    throw;
  }
  kill();
  d.close(&window);
  // The caller reads how the window ended (forms and selection lists answer this way).
  if (response != 0) GLOBALRESPONSE() = response;
  return response;
}

// Returns false only when the text was refused, and dispatch() then skips takeAccepted(). A
// control without a store closure just keeps the text as its value and counts as accepted.
bool WindowManager::storeTyped(Control& c, const std::string& typed) {
  if (!c.store) {
    c.value = typed;
    return true;
  }
  if (c.kind == ControlKind::Check) {
    c.store(typed == "1" ? "1" : "0");
    return true;
  }
  std::string stored, error;
  bool ok = true;
  // Choices and entries without a picture have nothing to strip, so the text is stored as typed. A
  // number still has to parse first, because its store closure converts whatever it is given.
  if (c.kind == ControlKind::DropList || c.kind == ControlKind::Option || c.picture.empty()) {
    stored = typed;
    if (c.number && !parseStoredNumber(typed)) {
      ok = false;
      error = "Valor numérico no válido";
    }
  } else {
    ok = deformat(typed, c.picture, stored, error);
  }
  if (!ok) {
    // The typed text stays in the field for the user to correct; the stored value is untouched.
    lockedWindow(window, [&] {
      c.value = typed;
      c.rejected = true;
      // Remembers the stored value the text was refused over, so that firstRejected() can tell
      // whether the field has been given another value since.
      c.rejectedOver = c.load ? c.load() : "";
    });
    message(error, "Revise", Icon::Exclamation, {Button::Ok}, Button::Ok);
    window.select(c.name);
    return false;
  }
  c.rejected = false;
  c.store(stored);
  return true;
}

// A refusal counts only while the stored value is the one it was refused over. If "12x" was
// refused over 5 and code then sets the field to 8, load() gives "8" instead of "5" and the old
// refusal no longer holds back "?OK".
Control* WindowManager::firstRejected() {
  for (const auto& c : window.controls())
    if (c->rejected && window.usable(*c) && !c->readOnly && c->load && c->load() == c->rejectedOver) return c.get();
  return nullptr;
}

void WindowManager::reportRejected(Control& c) {
  std::string stored, error;
  // Parsing the kept text again recovers the picture's message. A text the picture accepts was
  // refused for another reason, so it gets the general message.
  if (deformat(c.value, c.picture, stored, error)) error = "Valor no válido";
  message(error, "Revise", Icon::Exclamation, {Button::Ok}, Button::Ok);
  window.select(c.name);
}

// A prompt "&Cuota Valor :" loses the '&', then the trailing colon and blank, and gives "Cuota
// Valor". A prompt of only ":" ends up empty and falls through to the tip.
std::string WindowManager::fieldLabel(const Control& c) const {
  if (const Control* p = c.prompt.empty() ? nullptr : window.find(c.prompt)) {
    std::string t;
    for (char ch : p->text)
      if (ch != '&') t += ch;
    t = trim(t);
    while (!t.empty() && (t.back() == ':' || t.back() == ' ')) t.pop_back();
    if (!t.empty()) return t;
  }
  if (!trim(c.tip).empty()) return trim(c.tip);
  return c.name;
}

void WindowManager::dispatch(const Event& e) {
  if (e.type == EventType::Accepted) {
    Control* c = window.find(e.control);
    if (!c) return;
    if (c->kind != ControlKind::Button && !storeTyped(*c, e.value)) return;
    // The stored value may read just as before although the display shows the typed text; a name
    // noted as typed can be stamped as changed anyway.
    if (c->kind != ControlKind::Button) window.typedSinceSnapshot.push_back(c->name);
    // A text a field refused is still on the window: "Aceptar" does not go on with the value
    // that was there before it, the text is corrected first.
    if (c->kind == ControlKind::Button && c->name == "?OK")
      if (Control* r = firstRejected()) {
        reportRejected(*r);
        return;
      }
    window.display(*c);
    takeAccepted(*c);
  } else if (e.type == EventType::NewSelection) {
    Control* c = window.find(e.control);
    if (!c || !c->list) return;
    if (c->list->select(e.row)) takeNewSelection(*c);
  } else if (e.type == EventType::Scroll) {
    Control* c = window.find(e.control);
    if (c && c->list) {
      // The display asks for as many rows as it shows; the bounds keep one request cheap.
      if (e.rows > 0) c->list->pageSize = static_cast<int>(std::clamp<long long>(e.rows, 5, 200));
      // Comes after the page size is set: a request for 3 rows becomes 5, one for 1000 becomes
      // 200, and 0 keeps the previous size.
      c->list->scroll(e.first);
    }
  } else if (e.type == EventType::Header) {
    Control* c = window.find(e.control);
    if (c && c->list) takeHeader(*c, e.column);
  } else {
    takeWindowEvent(e);
  }
}

// The closures hold a reference, so the variable has to outlive every use of the control. A later
// change to the variable shows at the next load().
void WindowManager::bind(Control& c, std::string& v) {
  c.load = [&v] { return v; };
  c.store = [&v](const std::string& s) { v = s; };
}
void WindowManager::bind(Control& c, double& v) {
  c.load = [&v] { return numberText(v); };
  c.store = [&v](const std::string& s) { v = storedNumber(s); };
  c.number = true;
}
void WindowManager::bind(Control& c, int32_t& v) {
  c.load = [&v] { return std::to_string(v); };
  // The cast drops any fraction, so 7.9 is kept as 7.
  c.store = [&v](const std::string& s) { v = static_cast<int32_t>(storedNumber(s)); };
  c.number = true;
}

// The buffer is looked up at each load and store, so the closures work on the record buffer of the
// thread that calls them. The table definition must outlive the control, and an unknown field name
// throws while the window is being built.
void WindowManager::bindField(Control& c, const TableDef& t, const char* field) {
  const FieldDef* f = t.field(field);
  if (!f) throw std::runtime_error(std::string("Campo inexistente ") + t.code + ":" + field);
  const TableDef* tp = &t;
  c.load = [tp, f] { return fieldText(*f, tp->threadBuffer()); };
  c.store = [tp, f](const std::string& s) { setFieldText(*f, tp->threadBuffer(), s); };
  c.number = f->kind != FieldKind::Text;
}

Control& WindowManager::entry(const std::string& name, const std::string& picture, std::string& v, const std::string& parent) {
  Control& c = window.add(ControlKind::Entry, name, "", parent);
  c.picture = picture;
  bind(c, v);
  return c;
}
Control& WindowManager::entry(const std::string& name, const std::string& picture, double& v, const std::string& parent) {
  Control& c = window.add(ControlKind::Entry, name, "", parent);
  c.picture = picture;
  bind(c, v);
  return c;
}
Control& WindowManager::entry(const std::string& name, const std::string& picture, int32_t& v, const std::string& parent) {
  Control& c = window.add(ControlKind::Entry, name, "", parent);
  c.picture = picture;
  bind(c, v);
  return c;
}

Control& WindowManager::prompt(const std::string& name, const std::string& text, const std::string& forControl,
                               const std::string& parent) {
  Control& p = window.add(ControlKind::Prompt, name, text, parent);
  // The link is made only if the control was added before its prompt; otherwise fieldLabel() falls
  // back to the tip or the name.
  if (Control* c = window.find(forControl)) c->prompt = name;
  p.layout = "for:" + forControl;
  return p;
}

Control& WindowManager::button(const std::string& name, const std::string& text, const std::string& parent) {
  return window.add(ControlKind::Button, name, text, parent);
}

// Returns the first missing control in window order, passing over those the user cannot use.
std::string WindowManager::missingRequired() const {
  for (const auto& c : window.controls()) {
    if (!c->required || !window.usable(*c) || !c->load) continue;
    std::string v = trim(c->load());
    // The picture's second character decides: "@s4" is text, while "@n10" is numeric, so a zero
    // there counts as left blank.
    bool numeric = !c->picture.empty() && c->picture.size() > 1 && c->picture[1] != 's' && c->picture[1] != 'S';
    if (v.empty()) return c->name;
    if (numeric) {
      std::optional<double> n = parseNumber(v);
      if (!n || *n == 0) return c->name;
    }
  }
  return "";
}

}  // namespace zade
