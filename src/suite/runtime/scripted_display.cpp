/*
 * Plays the part of a user on a session's desktop. Each action builds an Event that act() posts to
 * the topmost visible window, and settled() then holds the script until the session's threads wait
 * for input again. Failures surface as ScriptError, except in post(), which returns false on a
 * refusal and leaves the reason in refusal_.
 */
#include "suite/runtime/scripted_display.h"

#include <set>
#include <thread>

#include "suite/core/log.h"
#include "suite/runtime/procedures.h"

namespace zade {

// closeAll() can throw when a thread does not settle in time, and an exception leaving a
// destructor would end the process, so it is logged instead.
ScriptedDisplay::~ScriptedDisplay() {
  try {
    closeAll();
  } catch (const std::exception& e) {
    logWarning(std::string("La prueba dejó ventanas que no se cerraron: ") + e.what());
  }
}

void ScriptedDisplay::start(const std::string& procedure, const std::vector<std::string>& args) {
  if (!startProcedure(session_, procedure, args)) throw ScriptError("Procedimiento desconocido: " + procedure);
  settled(countsAfterActions_);
}

bool ScriptedDisplay::waitIdle() { return settled(true); }

// Returns true or throws at the deadline; it does not return false. With counts off, a list still
// counting its footer is treated as ready.
bool ScriptedDisplay::settled(bool counts) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  Desktop& d = session_.desktop;
  for (;;) {
    bool idle = false;
    d.withWindows([&](const std::vector<Window*>& ws) {
      std::set<std::thread::id> threads;
      bool anyBusy = false;
      for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        // The walk starts at the topmost window and insert() succeeds once per thread, so only a
        // thread's topmost window decides. A form opened over a list in the same thread is judged,
        // the list beneath is not.
        if (threads.insert((*it)->thread).second)
          anyBusy = anyBusy || (*it)->busy || (*it)->idling || (counts && (*it)->counting);
      }
      // A thread that has not opened a window yet is missing from the set: with 2 threads running
      // and 1 owning windows, 1 >= 2 fails and the wait goes on. With no threads and no windows, 0
      // >= 0 settles at once.
      idle = !anyBusy && static_cast<int>(threads.size()) >= session_.runningThreads();
    });
    if (idle) return true;
    if (std::chrono::steady_clock::now() > deadline) throw ScriptError("El procedimiento no terminó a tiempo");
    // A change made between the check and this reading of the version could be missed, so the wait
    // is capped at 20 ms and the windows are looked at again.
    d.waitVersion(d.version(), std::chrono::milliseconds(20));
  }
}

// The reference outlives the lock, so it is good only while that window stays open.
Window& ScriptedDisplay::top() {
  Window* t = nullptr;
  session_.desktop.withWindows([&](const std::vector<Window*>& ws) {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
      if (!(*it)->hidden) {
        t = *it;
        break;
      }
  });
  if (!t) throw ScriptError("No hay ninguna ventana abierta");
  return *t;
}

// Unlike top(), this also finds hidden windows.
Window* ScriptedDisplay::find(const std::string& procedure) {
  Window* t = nullptr;
  std::string p = procedure;
  for (auto& ch : p) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  session_.desktop.withWindows([&](const std::vector<Window*>& ws) {
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
      if ((*it)->procedure == p) {
        t = *it;
        break;
      }
  });
  return t;
}

bool ScriptedDisplay::post(const Event& e) {
  Window& w = top();
  bool working = false;
  bool ok = session_.desktop.post(w.id(), e, refusal_, true, std::chrono::milliseconds(timeoutMs_), &working);
  if (ok) settled(countsAfterActions_);
  return ok;
}

void ScriptedDisplay::act(const Event& e) {
  Window& w = top();
  // An open message box takes only an answer, so any other action fails here with the message's
  // text, which tells more than a refusal would.
  if (w.dialog && e.type != EventType::Answer)
    throw ScriptError("Mensaje inesperado: \"" + w.dialog->text + "\" (" + w.dialog->caption + ")");
  if (!post(e)) throw ScriptError(std::string("Acción rechazada: ") + refusalText(refusal_) + " [" + eventTypeName(e.type) + " " +
                                       e.control + "]");
}

void ScriptedDisplay::type(const std::string& control, const std::string& text) {
  Event e;
  e.type = EventType::Accepted;
  e.control = control;
  e.value = text;
  act(e);
}

void ScriptedDisplay::press(const std::string& control) {
  Event e;
  e.type = EventType::Accepted;
  e.control = control;
  act(e);
}

void ScriptedDisplay::check(const std::string& control, bool on) { type(control, on ? "1" : "0"); }

void ScriptedDisplay::choose(const std::string& list, long long row) {
  Event e;
  e.type = EventType::NewSelection;
  e.control = list;
  e.row = row;
  act(e);
}

void ScriptedDisplay::header(const std::string& list, int column) {
  Event e;
  e.type = EventType::Header;
  e.control = list;
  e.column = column;
  act(e);
}

void ScriptedDisplay::scroll(const std::string& list, long long first) {
  Event e;
  e.type = EventType::Scroll;
  e.control = list;
  e.first = first;
  act(e);
}

void ScriptedDisplay::key(const std::string& k) {
  Event e;
  e.type = EventType::Key;
  e.key = k;
  act(e);
}

void ScriptedDisplay::close() {
  Event e;
  e.type = EventType::Close;
  act(e);
}

bool ScriptedDisplay::hasDialog() {
  Window* t = nullptr;
  try {
    t = &top();
  } catch (const ScriptError&) {
    return false;
  }
  // Read under the desktop's lock because the window's own thread opens and closes the dialog.
  return session_.desktop.locked([&] { return t->dialog.has_value(); });
}

std::string ScriptedDisplay::dialogText() {
  Window& w = top();
  return session_.desktop.locked([&] { return w.dialog ? w.dialog->text : std::string(); });
}

std::string ScriptedDisplay::dialogCaption() {
  Window& w = top();
  return session_.desktop.locked([&] { return w.dialog ? w.dialog->caption : std::string(); });
}

void ScriptedDisplay::answer(Button b) {
  if (!hasDialog()) throw ScriptError("No hay mensaje que contestar");
  Event e;
  e.type = EventType::Answer;
  e.button = buttonName(b);
  act(e);
}

// Matches any part of the message. On a mismatch it throws before answering, so the box stays
// open. The text is copied first because the answer ends the dialog.
std::string ScriptedDisplay::expectMessage(const std::string& text, Button b) {
  if (!hasDialog()) throw ScriptError("Se esperaba el mensaje \"" + text + "\" y no apareció ninguno");
  std::string t = dialogText();
  if (t.find(text) == std::string::npos) throw ScriptError("Se esperaba \"" + text + "\" y apareció \"" + t + "\"");
  answer(b);
  return t;
}

// Sends one event per round to the topmost window. It uses post() rather than act(), so a refusal
// just leads to another try, and the limit of 50 rounds stops a window that keeps refusing from
// looping forever.
void ScriptedDisplay::closeAll() {
  for (int i = 0; i < 50 && session_.runningThreads() > 0; ++i) {
    Window* t = nullptr;
    try {
      t = &top();
    } catch (const ScriptError&) {
      // Without a visible window there is nothing to post to; threads still running are only
      // waited for below.
      break;
    }
    Event e;
    bool dlg = session_.desktop.locked([&] {
      if (!t->dialog) return false;
      e.type = EventType::Answer;
      // The last button is taken as the way out: with Yes, No and Cancel in that order, the answer
      // is Cancel.
      e.button = buttonName(t->dialog->buttons.back());
      return true;
    });
    if (!dlg) e.type = EventType::Close;
    post(e);
  }
  session_.waitIdle(timeoutMs_);
}

}  // namespace zade
