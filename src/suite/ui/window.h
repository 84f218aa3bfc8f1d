// The window model: controls in declared order, the open message box, and the events
// waiting for the window's procedure thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "suite/ui/control.h"
#include "suite/ui/window_snapshot.h"
#include "suite/ui/dialogs.h"

namespace zade {

class Desktop;

// What happened on a window: a display's event, or the host's notification (Notify).
enum class EventType { Accepted, NewSelection, Header, Scroll, Key, Close, Answer, Notify };
// The names displays use for the event types ("accepted", "newselection", ...).
const char* eventTypeName(EventType t);
// False for a name that is no event type.
bool eventTypeFromName(const std::string& name, EventType& out);

struct Event {
  EventType type = EventType::Accepted;
  std::string control;  // control name
  std::string value;    // typed text for entries
  long long row = -1;   // newselection
  int column = -1;      // header
  long long first = -1; // scroll
  std::string key;      // "Alt+F11", "Insert", ...
  std::string button;   // answer
  long long rows = -1;  // scroll: the rows the display has room for
};

struct MessageBoxModel {
  std::string text, caption;
  Icon icon = Icon::None;
  std::vector<Button> buttons;
  Button defaultButton = Button::Ok;
};

// Something the session is offered: a file to download, a page to open, text to copy.
struct Offer {
  std::string kind;  // "download", "page", "clipboard"
  std::string id;
  std::string name;  // file name shown to the user
  std::string path;  // server path (downloads and pages)
  std::string text;  // clipboard text
};

class Window {
 public:
  Window();
  ~Window();
  int id() const { return id_; }
  std::string procedure;
  std::string caption;
  std::string status;   // status-bar text ("Registro a Insertar")
  bool modal = false;
  bool hidden = false;  // a window that hid itself (the menu tree)
  bool busy = true;     // its thread is working
  bool pollable = false; // takes events while its thread works (progress windows: Cancel)
  bool idling = false;  // waits for the user but its lists still count (see Desktop::waitEvent)
  bool counting = false;  // takes events while a list's count runs on its own (ListModel::awaiting)
  bool idleWanted = false;  // such a count ended: the thread takes it before it waits again
  std::optional<MessageBoxModel> dialog;
  std::set<std::string> alertedKeys;  // hot keys the window handles
  std::string focus;    // control that has the cursor
  std::thread::id thread;
  // The window as displays see it, made by its own thread whenever the model changes, so a
  // display never reads a model its thread is changing (see Desktop::setSnapshotter).
  WindowSnapshot snapshot;
  long long revision = 0;  // counts the changes of `snapshot`: a display leaves an unchanged window alone
  // The controls whose typed value the window took: the display shows the typed text until
  // told, so the next snapshot counts them as changed even when the model reads as before (a
  // "Hasta" typed and put back to the value it had).
  std::vector<std::string> typedSinceSnapshot;
  // Its thread waits here for its next event (see Desktop::waitEvent): only what concerns it
  // wakes it, not every change of the desktop.
  std::condition_variable eventCame;

  Control& add(ControlKind kind, const std::string& name, const std::string& text = "", const std::string& parent = "");
  Control* find(const std::string& name);  // case-insensitive; nullptr when absent
  const Control* find(const std::string& name) const;
  Control& operator[](const std::string& name);  // throws when absent
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  // True when the control and every sheet, tab or group that holds it are visible and enabled.
  bool usable(const Control& c) const;
  bool shown(const Control& c) const;

  // Refreshes every bound control's shown value from its stored value.
  void display();
  void display(Control& c);

  void hide(const std::string& name) { if (auto* c = find(name)) c->visible = false; }
  void disable(const std::string& name) { if (auto* c = find(name)) c->enabled = false; }
  void enable(const std::string& name) { if (auto* c = find(name)) c->enabled = true; }
  void select(const std::string& name) { focus = name; }

  // Events waiting for this window's thread (guarded by the desktop's lock).
  std::deque<Event> pending;
  Desktop* desktop = nullptr;

 private:
  int id_;
  std::vector<std::unique_ptr<Control>> controls_;
};

}  // namespace zade
