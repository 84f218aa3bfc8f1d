#include "suite/ui/desktop.h"

#include <algorithm>
#include <stdexcept>

#include "suite/core/metrics.h"
#include "suite/data/database.h"
#include "suite/ui/list_model.h"
#include "suite/ui/procedure_abort.h"

namespace zade {

namespace {
Desktop& (*gDesktopSource)() = nullptr;
}

void setCurrentDesktopSource(Desktop& (*source)()) { gDesktopSource = source; }

Desktop& currentDesktop() {
  if (!gDesktopSource) throw std::logic_error("No hay sesiones: el escritorio actual no se puede hallar");
  return gDesktopSource();
}

void Desktop::open(Window* w) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    w->desktop = this;
    w->thread = std::this_thread::get_id();
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
    snapshotOwnLocked();
    bumpLocked();
  }
  changed_.notify_all();
}

void Desktop::close(Window* w) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    w->desktop = nullptr;
    bumpLocked();
  }
  changed_.notify_all();
}

void Desktop::closeThreadWindows() {
  auto me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> l(mutex_);
    for (Window* w : windows_)
      if (w->thread == me) w->desktop = nullptr;
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](Window* w) { return w->thread == me; }),
                   windows_.end());
    bumpLocked();
  }
  changed_.notify_all();
}

namespace {
std::function<WindowSnapshot(const Window&)>& snapshotFn() {
  static std::function<WindowSnapshot(const Window&)> f;
  return f;
}
}  // namespace

void Desktop::setSnapshotter(std::function<WindowSnapshot(const Window&)> f) { snapshotFn() = std::move(f); }

// Always followed by bumpLocked: what changes now is stamped with the version it brings.
void Desktop::snapshotOwnLocked() {
  if (!snapshotFn()) return;
  auto me = std::this_thread::get_id();
  for (Window* w : windows_)
    if (w->thread == me) {
      if (w->snapshot.take(snapshotFn()(*w), version_ + 1, w->typedSinceSnapshot)) ++w->revision;
      w->typedSinceSnapshot.clear();
    }
}

void Desktop::touch() {
  {
    std::lock_guard<std::mutex> l(mutex_);
    snapshotOwnLocked();
    bumpLocked();
    // The session's close (set under this lock) ends every waiting window.
    if (closing && *closing)
      for (Window* w : windows_) w->eventCame.notify_all();
  }
  changed_.notify_all();
}

void Desktop::bumpLocked() {
  ++version_;
  if (watches_.empty()) return;
  // Fired ones and dropped ones go; a watch that fires is never fired again.
  auto fire = std::remove_if(watches_.begin(), watches_.end(), [&](auto& w) {
    auto wake = w.second.lock();
    if (!wake) return true;
    if (w.first >= version_) return false;
    (*wake)();
    return true;
  });
  watches_.erase(fire, watches_.end());
}

Desktop::Watch Desktop::watch(long long since, std::function<void()> wake) {
  auto handle = std::make_shared<std::function<void()>>(std::move(wake));
  std::lock_guard<std::mutex> l(mutex_);
  if (version_ > since) {
    (*handle)();
    return handle;
  }
  // Dropped watches of displays that went away are swept as new ones come.
  watches_.erase(std::remove_if(watches_.begin(), watches_.end(), [](auto& w) { return w.second.expired(); }),
                 watches_.end());
  watches_.emplace_back(since, handle);
  return handle;
}

long long Desktop::version() const {
  std::lock_guard<std::mutex> l(mutex_);
  return version_;
}

long long Desktop::waitVersion(long long since, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(mutex_);
  // Returns at once when the version is already past: with since 7 and version 9 the answer is 9.
  // After a timeout the result may still equal since.
  changed_.wait_for(l, timeout, [&] { return version_ > since; });
  return version_;
}

void Desktop::withWindows(const std::function<void(const std::vector<Window*>&)>& f) const {
  std::lock_guard<std::mutex> l(mutex_);
  f(windows_);
}

bool Desktop::push(int windowId, const Event& e) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    Window* w = findLocked(windowId);
    if (!w) return false;
    w->pending.push_back(e);
    wakeThreadLocked(w->thread);
  }
  touch();
  return true;
}

// An event came for a window of `thread`: the window that thread waits on is woken.
void Desktop::wakeThreadLocked(std::thread::id thread) {
  for (Window* w : windows_)
    if (w->thread == thread) w->eventCame.notify_all();
}

// The caller must hold mutex_ and use the pointer only while holding it, since the owning thread
// may close the window afterwards.
Window* Desktop::findLocked(int id) const {
  for (Window* w : windows_)
    if (w->id() == id) return w;
  return nullptr;
}

const char* refusalText(Refusal r) {
  switch (r) {
    case Refusal::None: return "";
    case Refusal::NoWindow: return "Ventana inexistente";
    case Refusal::Working: return "La ventana está trabajando";
    case Refusal::CoveredWindow: return "La ventana espera a otra ventana abierta sobre ella";
    case Refusal::DialogOpen: return "Hay un mensaje abierto: conteste primero";
    case Refusal::ButtonNotOffered: return "Botón no ofrecido por el mensaje";
    case Refusal::NoDialog: return "No hay mensaje abierto";
    case Refusal::KeyNotHandled: return "Tecla no atendida por la ventana";
    case Refusal::ControlUnavailable: return "Control no disponible";
    case Refusal::NoControl: return "Control inexistente";
    case Refusal::ControlNotUsable: return "El control está oculto o deshabilitado";
    case Refusal::ReadOnly: return "El control es de solo lectura";
    case Refusal::ValueNotOffered: return "Valor no ofrecido por la lista";
    case Refusal::NotAList: return "El control no es una lista";
    case Refusal::UnknownEvent: return "Evento desconocido";
  }
  return "Evento desconocido";
}

Refusal Desktop::validate(Window& w, const Event& e) const {
  // Only the top window of its thread takes events: a window that called another waits.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    // The first match from the back is the thread's top window. Windows of other threads do not
    // count: one may lie above w without blocking it.
    if ((*it)->thread == w.thread) {
      if (*it != &w) return Refusal::CoveredWindow;
      break;
    }
  }
  // An open message comes before everything else, so even Close is refused until it is answered.
  if (w.dialog) {
    if (e.type != EventType::Answer) return Refusal::DialogOpen;
    Button b = buttonFromName(e.button);
    if (std::find(w.dialog->buttons.begin(), w.dialog->buttons.end(), b) == w.dialog->buttons.end())
      return Refusal::ButtonNotOffered;
    return Refusal::None;
  }
  switch (e.type) {
    case EventType::Answer: return Refusal::NoDialog;
    case EventType::Close: return Refusal::None;
    case EventType::Key: {
      // These four keys pass for every window; any other must be among the window's alerted keys.
      static const char* listKeys[] = {"Insert", "Enter", "Delete", "Escape"};
      bool known = w.alertedKeys.count(e.key) > 0;
      for (const char* k : listKeys) known = known || e.key == k;
      if (!known) return Refusal::KeyNotHandled;
      if (!e.control.empty()) {
        const Control* c = w.find(e.control);
        if (!c || !w.usable(*c)) return Refusal::ControlUnavailable;
      }
      return Refusal::None;
    }
    case EventType::Accepted:
    case EventType::NewSelection:
    case EventType::Header:
    case EventType::Scroll: break;
    // Notifications come from the host (push), never from a display.
    case EventType::Notify: return Refusal::UnknownEvent;
  }
  const Control* c = w.find(e.control);
  if (!c) return Refusal::NoControl;
  if (!w.usable(*c)) return Refusal::ControlNotUsable;
  if (e.type == EventType::Accepted) {
    if (c->readOnly && c->kind != ControlKind::Button) return Refusal::ReadOnly;
    // An empty choice list skips this check. With choices "1" and "3", a value of "2" is refused.
    if ((c->kind == ControlKind::DropList || c->kind == ControlKind::Option) && !c->choices.empty()) {
      bool ok = false;
      for (const auto& ch : c->choices) ok = ok || ch.value == e.value;
      if (!ok) return Refusal::ValueNotOffered;
    }
    return Refusal::None;
  }
  // Only NewSelection, Header and Scroll get this far.
  if (c->kind != ControlKind::List) return Refusal::NotAList;
  return Refusal::None;
}

bool Desktop::post(int windowId, const Event& e, Refusal& refusal, bool wait, std::chrono::milliseconds timeout,
                   bool* stillWorking) {
  std::unique_lock<std::mutex> l(mutex_);
  refusal = Refusal::None;
  Window* w = findLocked(windowId);
  if (!w) {
    refusal = Refusal::NoWindow;
    return false;
  }
  if (w->busy && w->pollable) {
    // A working window that polls (progress): queue the event and return at once.
    refusal = validate(*w, e);
    if (refusal != Refusal::None) return false;
    w->pending.push_back(e);
    wakeThreadLocked(w->thread);
    bumpLocked();
    changed_.notify_all();
    if (stillWorking) *stillWorking = true;
    return true;
  }
  if (w->busy) {
    refusal = Refusal::Working;
    if (stillWorking) *stillWorking = true;
    return false;
  }
  refusal = validate(*w, e);
  if (refusal != Refusal::None) return false;
  w->pending.push_back(e);
  w->busy = true;
  wakeThreadLocked(w->thread);
  bumpLocked();
  changed_.notify_all();
  if (stillWorking) *stillWorking = false;
  if (!wait) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::thread::id th = w->thread;
  auto idle = [&] { return threadWaitsLocked(th); };
  while (!idle()) {
    if (changed_.wait_until(l, deadline) == std::cv_status::timeout) {
      if (!idle()) {
        if (stillWorking) *stillWorking = true;
        return true;
      }
    }
  }
  return true;
}

// The thread waits again when its topmost window (the one it serves) is idle; the windows
// below it wait for that one.
bool Desktop::threadWaitsLocked(std::thread::id th) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if ((*it)->thread == th) return !(*it)->busy;
  return true;
}

bool Desktop::threadWaits(std::thread::id th, long long* version) const {
  std::lock_guard<std::mutex> l(mutex_);
  if (version) *version = version_;
  return threadWaitsLocked(th);
}

Event Desktop::waitEvent(Window& w) {
  metrics::eventDone();
  releaseConnection();
  std::unique_lock<std::mutex> l(mutex_);
  w.busy = false;
  snapshotOwnLocked();
  bumpLocked();
  changed_.notify_all();
  // The session sets its closing flag under this lock and then wakes us: checked here
  // before every wait, it cannot be missed.
  for (;;) {
    if (closing && *closing) {
      w.busy = true;
      throw ProcedureAbort{"cierre de la sesión"};
    }
    if (!w.pending.empty()) {
      Event e = w.pending.front();
      w.pending.pop_front();
      w.busy = true;
      w.idling = false;
      metrics::eventTaken(w.procedure);
      return e;
    }
    // The step lets go of the lock while a list counts: an event, the session's close or the
    // end of a count running on its own that came meanwhile woke no one, so it is looked for
    // again before waiting.
    w.idleWanted = false;
    if (idleStep(w, l) || !w.pending.empty() || (closing && *closing) || w.idleWanted) continue;
    if (w.idling) {
      w.idling = false;
      bumpLocked();
      changed_.notify_all();
    }
    w.eventCame.wait(l);
  }
}

bool Desktop::idleStep(Window& w, std::unique_lock<std::mutex>& l) {
  std::vector<std::shared_ptr<ListModel>> lists;
  for (const auto& c : w.controls())
    if (c->list) lists.push_back(c->list);
  bool worked = false;
  if (lists.empty()) return false;
  for (auto& m : lists)
    if (!m->wake) m->wake = [this, id = w.id()] { wakeForIdle(id); };
  // Marked while the step runs unlocked, so a script waiting for quiet waits for it too; a
  // step with nothing to do leaves the mark as it was and wakes no one (a change of the
  // version wakes every display watching the desktop).
  bool wasIdling = w.idling;
  w.idling = true;
  // The lock is let go while a list counts: events for the window queue meanwhile and are
  // taken after this one step.
  l.unlock();
  for (auto& m : lists)
    if (m->idle()) {
      worked = true;
      break;
    }
  bool counting = false;
  for (auto& m : lists) counting = counting || m->awaiting();
  // A list may wait for its count's thread as it goes, and that thread for this lock.
  lists.clear();
  releaseConnection();
  l.lock();
  if (!worked) w.idling = wasIdling;
  if (counting != w.counting) {
    w.counting = counting;
    if (!worked) {
      bumpLocked();
      changed_.notify_all();
    }
  }
  if (worked) {
    snapshotOwnLocked();
    bumpLocked();
    changed_.notify_all();
  }
  return worked;
}

void Desktop::wakeForIdle(int windowId) {
  std::lock_guard<std::mutex> l(mutex_);
  Window* w = findLocked(windowId);
  if (!w) return;
  for (Window* o : windows_)
    if (o->thread == w->thread) o->idleWanted = true;
  wakeThreadLocked(w->thread);
}

bool Desktop::pollEvent(Window& w, Event& out) {
  std::lock_guard<std::mutex> l(mutex_);
  // A long job learns here that the session is closing, so it ends only at its next poll.
  if (closing && *closing) throw ProcedureAbort{"cierre de la sesión"};
  if (w.pending.empty()) return false;
  out = w.pending.front();
  w.pending.pop_front();
  return true;
}

void Desktop::offer(Offer o) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (o.id.empty()) o.id = std::to_string(nextOffer_++);
    offers_.push_back(std::move(o));
    // A long session keeps only its latest offers; older files stay in its folder.
    if (offers_.size() > kMaxOffers) offers_.erase(offers_.begin(), offers_.begin() + (offers_.size() - kMaxOffers));
    bumpLocked();
  }
  changed_.notify_all();
}

void Desktop::withOffers(const std::function<void(const std::vector<Offer>&)>& f) const {
  std::lock_guard<std::mutex> l(mutex_);
  f(offers_);
}

std::vector<Offer> Desktop::offers() const {
  std::lock_guard<std::mutex> l(mutex_);
  return offers_;
}

bool Desktop::findOffer(const std::string& id, Offer& out) const {
  std::lock_guard<std::mutex> l(mutex_);
  for (const auto& o : offers_)
    if (o.id == id) {
      // Copied out under the lock, so the caller's offer survives if the list later drops it.
      out = o;
      return true;
    }
  return false;
}

}  // namespace zade
