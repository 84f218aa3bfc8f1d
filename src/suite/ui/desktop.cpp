#include "suite/ui/desktop.h"

#include <algorithm>

#include "suite/runtime/errors.h"
#include "suite/runtime/session.h"
#include "suite/data/database.h"
#include "suite/ui/list_model.h"

namespace zade {

void Desktop::open(Window* w) {
  {
    std::lock_guard<std::mutex> l(mutex);
    w->desktop = this;
    w->thread = std::this_thread::get_id();
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
    snapshotOwnLocked();
    ++version_;
  }
  changed.notify_all();
}

void Desktop::close(Window* w) {
  {
    std::lock_guard<std::mutex> l(mutex);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    w->desktop = nullptr;
    ++version_;
  }
  changed.notify_all();
}

void Desktop::closeThreadWindows() {
  auto me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> l(mutex);
    for (Window* w : windows_)
      if (w->thread == me) w->desktop = nullptr;
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](Window* w) { return w->thread == me; }),
                   windows_.end());
    ++version_;
  }
  changed.notify_all();
}

namespace {
std::function<std::string(const Window&)>& snapshotFn() {
  static std::function<std::string(const Window&)> f;
  return f;
}
}  // namespace

void Desktop::setSnapshotter(std::function<std::string(const Window&)> f) { snapshotFn() = std::move(f); }

void Desktop::snapshotOwnLocked() {
  if (!snapshotFn()) return;
  auto me = std::this_thread::get_id();
  for (Window* w : windows_)
    if (w->thread == me) w->snapshot = snapshotFn()(*w);
}

void Desktop::touch() {
  {
    std::lock_guard<std::mutex> l(mutex);
    snapshotOwnLocked();
    ++version_;
  }
  changed.notify_all();
}

long long Desktop::version() const {
  std::lock_guard<std::mutex> l(mutex);
  return version_;
}

long long Desktop::waitVersion(long long since, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> l(mutex);
  changed.wait_for(l, timeout, [&] { return version_ > since; });
  return version_;
}

void Desktop::withWindows(const std::function<void(const std::vector<Window*>&)>& f) const {
  std::lock_guard<std::mutex> l(mutex);
  f(windows_);
}

Window* Desktop::findLocked(int id) const {
  for (Window* w : windows_)
    if (w->id() == id) return w;
  return nullptr;
}

bool Desktop::validate(Window& w, const Event& e, std::string& refusal) const {
  // Only the top window of its thread takes events: a window that called another waits.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if ((*it)->thread == w.thread) {
      if (*it != &w) {
        refusal = "La ventana espera a otra ventana abierta sobre ella";
        return false;
      }
      break;
    }
  }
  if (w.dialog) {
    if (e.type != "answer") {
      refusal = "Hay un mensaje abierto: conteste primero";
      return false;
    }
    Button b = buttonFromName(e.button);
    if (std::find(w.dialog->buttons.begin(), w.dialog->buttons.end(), b) == w.dialog->buttons.end()) {
      refusal = "Botón no ofrecido por el mensaje";
      return false;
    }
    return true;
  }
  if (e.type == "answer") {
    refusal = "No hay mensaje abierto";
    return false;
  }
  if (e.type == "close") return true;
  if (e.type == "key") {
    static const char* listKeys[] = {"Insert", "Enter", "Delete", "Escape"};
    bool known = w.alertedKeys.count(e.key) > 0;
    for (const char* k : listKeys) known = known || e.key == k;
    if (!known) {
      refusal = "Tecla no atendida por la ventana";
      return false;
    }
    if (!e.control.empty()) {
      const Control* c = w.find(e.control);
      if (!c || !w.usable(*c)) {
        refusal = "Control no disponible";
        return false;
      }
    }
    return true;
  }
  const Control* c = w.find(e.control);
  if (!c) {
    refusal = "Control inexistente";
    return false;
  }
  if (!w.usable(*c)) {
    refusal = "El control está oculto o deshabilitado";
    return false;
  }
  if (e.type == "accepted") {
    if (c->readOnly && c->kind != ControlKind::Button) {
      refusal = "El control es de solo lectura";
      return false;
    }
    if ((c->kind == ControlKind::DropList || c->kind == ControlKind::Option) && !c->choices.empty()) {
      bool ok = false;
      for (const auto& ch : c->choices) ok = ok || ch.value == e.value;
      if (!ok) {
        refusal = "Valor no ofrecido por la lista";
        return false;
      }
    }
    return true;
  }
  if (e.type == "newselection" || e.type == "header" || e.type == "scroll") {
    if (c->kind != ControlKind::List) {
      refusal = "El control no es una lista";
      return false;
    }
    return true;
  }
  refusal = "Evento desconocido";
  return false;
}

bool Desktop::post(int windowId, const Event& e, std::string& refusal, bool wait, std::chrono::milliseconds timeout,
                   bool* stillWorking) {
  std::unique_lock<std::mutex> l(mutex);
  Window* w = findLocked(windowId);
  if (!w) {
    refusal = "Ventana inexistente";
    return false;
  }
  if (w->busy && w->pollable) {
    // A working window that polls (progress): queue the event and return at once.
    if (!validate(*w, e, refusal)) return false;
    w->pending.push_back(e);
    ++version_;
    changed.notify_all();
    if (stillWorking) *stillWorking = true;
    return true;
  }
  if (w->busy) {
    refusal = "La ventana está trabajando";
    if (stillWorking) *stillWorking = true;
    return false;
  }
  if (!validate(*w, e, refusal)) return false;
  w->pending.push_back(e);
  w->busy = true;
  ++version_;
  changed.notify_all();
  if (stillWorking) *stillWorking = false;
  if (!wait) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::thread::id th = w->thread;
  // Done when the thread waits again on one of its windows, or has no window left.
  // The thread waits again when its topmost window (the one it serves) is idle; the windows
  // below it wait for that one.
  auto idle = [&] {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
      if ((*it)->thread == th) return !(*it)->busy;
    return true;
  };
  while (!idle()) {
    if (changed.wait_until(l, deadline) == std::cv_status::timeout) {
      if (!idle()) {
        if (stillWorking) *stillWorking = true;
        return true;
      }
    }
  }
  return true;
}

Event Desktop::waitEvent(Window& w) {
  releaseConnection();
  std::unique_lock<std::mutex> l(mutex);
  w.busy = false;
  snapshotOwnLocked();
  ++version_;
  changed.notify_all();
  // The session sets its closing flag under this lock and then wakes us: checked here
  // before every wait, it cannot be missed.
  for (;;) {
    if (session && session->closing()) {
      w.busy = true;
      throw ProcedureAbort{"cierre de la sesión"};
    }
    if (!w.pending.empty()) {
      Event e = w.pending.front();
      w.pending.pop_front();
      w.busy = true;
      return e;
    }
    changed.wait(l);
  }
}

bool Desktop::pollEvent(Window& w, Event& out) {
  std::lock_guard<std::mutex> l(mutex);
  if (session && session->closing()) throw ProcedureAbort{"cierre de la sesión"};
  if (w.pending.empty()) return false;
  out = w.pending.front();
  w.pending.pop_front();
  return true;
}

void Desktop::offer(Offer o) {
  {
    std::lock_guard<std::mutex> l(mutex);
    if (o.id.empty()) o.id = std::to_string(nextOffer_++);
    offers_.push_back(std::move(o));
    // A long session keeps only its latest offers; older files stay in its folder.
    if (offers_.size() > kMaxOffers) offers_.erase(offers_.begin(), offers_.begin() + (offers_.size() - kMaxOffers));
    ++version_;
  }
  changed.notify_all();
}

std::vector<Offer> Desktop::offers() const {
  std::lock_guard<std::mutex> l(mutex);
  return offers_;
}

bool Desktop::findOffer(const std::string& id, Offer& out) const {
  std::lock_guard<std::mutex> l(mutex);
  for (const auto& o : offers_)
    if (o.id == id) {
      out = o;
      return true;
    }
  return false;
}

}  // namespace zade
