/*
 * Keeps a window's controls in the order they were added, finds them by name, and refreshes what
 * they show from their stored values. Containment is by name: a control carries its parent's name,
 * and the visibility checks climb those names through find. A full refresh runs each control's
 * load inside the desktop's lock and then touches the desktop. The name tables turn control kinds
 * and event types into the words displays use.
 */
#include "suite/ui/window.h"

#include <atomic>
#include <stdexcept>
#include <strings.h>

#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/ui/desktop.h"

namespace zade {

namespace {
std::atomic<int> gNextWindow{1};
}

const char* kindName(ControlKind k) {
  switch (k) {
    case ControlKind::Prompt: return "prompt";
    case ControlKind::Entry: return "entry";
    case ControlKind::Text: return "text";
    case ControlKind::Button: return "button";
    case ControlKind::Check: return "check";
    case ControlKind::Option: return "option";
    case ControlKind::DropList: return "droplist";
    case ControlKind::List: return "list";
    case ControlKind::Sheet: return "sheet";
    case ControlKind::Tab: return "tab";
    case ControlKind::Group: return "group";
    case ControlKind::Spin: return "spin";
    case ControlKind::Image: return "image";
    case ControlKind::Progress: return "progress";
    case ControlKind::String: return "string";
  }
  return "";
}

namespace {
// One table serves both directions, so a type left out here has an empty name and can't be read
// back from one.
constexpr std::pair<EventType, const char*> kEventNames[] = {
    {EventType::Accepted, "accepted"}, {EventType::NewSelection, "newselection"}, {EventType::Header, "header"},
    {EventType::Scroll, "scroll"},     {EventType::Key, "key"},                   {EventType::Close, "close"},
    {EventType::Answer, "answer"},     {EventType::Notify, "notify"}};
}  // namespace

const char* eventTypeName(EventType t) {
  for (const auto& [type, name] : kEventNames)
    if (type == t) return name;
  return "";
}

// The match is exact, case included; on false, `out` keeps what it held.
bool eventTypeFromName(const std::string& name, EventType& out) {
  for (const auto& [type, n] : kEventNames)
    if (name == n) {
      out = type;
      return true;
    }
  return false;
}

// The constructing thread is recorded as the window's own.
Window::Window() : thread(std::this_thread::get_id()), id_(gNextWindow++) {}
Window::~Window() {
  if (desktop) desktop->close(this);
}

Control& Window::add(ControlKind kind, const std::string& name, const std::string& text, const std::string& parent) {
  auto c = std::make_unique<Control>();
  c->kind = kind;
  c->name = name;
  c->text = text;
  c->parent = parent;
  // Controls are held by pointer, so the reference returned stays good when later additions make
  // the vector grow.
  controls_.push_back(std::move(c));
  return *controls_.back();
}

Control* Window::find(const std::string& name) {
  // With duplicate names the first one added wins.
  for (auto& c : controls_)
    if (c->name.size() == name.size() && strcasecmp(c->name.c_str(), name.c_str()) == 0) return c.get();
  return nullptr;
}

const Control* Window::find(const std::string& name) const { return const_cast<Window*>(this)->find(name); }

Control& Window::operator[](const std::string& name) {
  Control* c = find(name);
  if (!c) throw std::runtime_error("Control inexistente " + name + " en " + procedure);
  return *c;
}

bool Window::shown(const Control& c) const {
  const Control* p = &c;
  // The limit ends the climb if parents name each other in a circle; a parent name that isn't
  // found ends it too, and the control counts as shown.
  for (int depth = 0; p && depth < 16; ++depth) {
    if (!p->visible) return false;
    p = p->parent.empty() ? nullptr : find(p->parent);
  }
  return true;
}

bool Window::usable(const Control& c) const {
  const Control* p = &c;
  for (int depth = 0; p && depth < 16; ++depth) {
    if (!p->visible || !p->enabled) return false;
    p = p->parent.empty() ? nullptr : find(p->parent);
  }
  return true;
}

void Window::display(Control& c) {
  if (!c.load) return;
  std::string stored = c.load();
  // A rejected entry stays on screen while the stored value is still the one it was rejected over;
  // once that changes, the new value replaces it.
  if (c.rejected) {
    if (stored == c.rejectedOver) return;
    c.rejected = false;
  }
  switch (c.kind) {
    case ControlKind::Entry:
    case ControlKind::Spin:
    case ControlKind::String:
    case ControlKind::Text:
      // The picture's second letter decides: "@s20" formats as text, other pictures as a number.
      if (c.picture.empty()) c.value = stored;
      else if (c.picture.size() > 1 && (c.picture[1] == 's' || c.picture[1] == 'S')) c.value = formatText(stored, c.picture);
      else if (auto n = parseStoredNumber(stored)) c.value = formatNumber(*n, c.picture);
      else c.value = stored;  // not a number: shown as it is, for someone to see and correct
      break;
    case ControlKind::Check:
      // Just "1" and capital "S" tick the box; "s" or an empty value clears it.
      c.value.assign(1, stored == "1" || stored == "S" ? '1' : '0');
      break;
    default:
      c.value = stored;
  }
}

void Window::display() {
  {
    // Displays read the model under the desktop's lock while this thread may be working.
    lockedWindow(*this, [&] {
      for (auto& c : controls_) display(*c);
    });
  }
  if (desktop) desktop->touch();
}

}  // namespace zade
