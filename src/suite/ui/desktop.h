// The desktop of a session: its open windows, topmost last, with a version that changes on
// every change a user could see. Displays (the browser, a test script) read it and post
// events to it; the procedure threads wait on it.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "suite/ui/window.h"

namespace zade {

// Why the desktop refused a display's event. Displays show refusalText; the host answers
// with a status chosen by the reason.
enum class Refusal {
  None,
  NoWindow,            // the window does not exist (any more)
  Working,             // the window's thread is working and does not poll
  CoveredWindow,       // another window of its thread is open on it
  DialogOpen,          // a message box waits for its answer
  ButtonNotOffered,    // the answer is no button of the message box
  NoDialog,            // an answer with no message box open
  KeyNotHandled,       // a key the window does not attend
  ControlUnavailable,  // a key on a control that is missing, hidden or disabled
  NoControl,           // the control does not exist
  ControlNotUsable,    // the control is hidden or disabled
  ReadOnly,            // a value for a read-only control
  ValueNotOffered,     // a value the drop list or options do not offer
  NotAList,            // a list event on a control that is no list
  UnknownEvent,        // an event of a type the desktop does not take from displays
};
// The Spanish text users see for a refusal.
const char* refusalText(Refusal r);

class Desktop {
 public:
  // Set by the desktop's owner (the session): once it is true, waiting windows end their
  // procedures.
  const std::atomic<bool>* closing = nullptr;

  void open(Window* w);
  void close(Window* w);
  void closeThreadWindows();  // windows of the calling thread (its procedure ended)
  void touch();               // the model changed: bump the version and wake watchers
  // How a window is written for displays (set once by the host). With one set, each window's
  // thread refreshes Window::snapshot on every touch and before it waits, each piece stamped
  // with the version at which it last changed.
  static void setSnapshotter(std::function<WindowSnapshot(const Window&)> f);
  long long version() const;
  // Waits until the version passes `since`, up to the timeout; returns the version.
  long long waitVersion(long long since, std::chrono::milliseconds timeout);
  // Waiting without a thread (a display's long poll on an event loop): `wake` runs once when
  // the version passes `since`, at once when it already has. It runs under the desktop's lock,
  // so it must only hand the news on (post it to the display's own loop). The watch holds while
  // the returned handle lives; dropping the handle disarms it.
  using Watch = std::shared_ptr<std::function<void()>>;
  [[nodiscard]] Watch watch(long long since, std::function<void()> wake);

  // Runs f with the desktop locked and the windows in z-order.
  void withWindows(const std::function<void(const std::vector<Window*>&)>& f) const;
  Window* findLocked(int id) const;
  // Runs f with the desktop locked and returns what it returns: the windows' models are read
  // by displays under this lock, so a thread changes or reads them inside it.
  template <class F> decltype(auto) locked(F&& f) const {
    std::lock_guard<std::mutex> l(mutex_);
    return f();
  }
  // Runs f locked, then touches: a change users should see at once.
  template <class F> void change(F&& f) {
    locked(std::forward<F>(f));
    touch();
  }
  // Queues an event for a window's thread without the display's checks: notifications come
  // from the host, not from a user. False when the window does not exist.
  bool push(int windowId, const Event& e);

  // Posts an event from a display. The server is the authority: an event on a window that is
  // not the top window of its thread, on a hidden or disabled control, a value for a
  // read-only control, or anything but an answer while a message box is open is refused
  // (false, with the reason). With wait, returns once the window's thread waits again (or
  // the timeout passes: `stillWorking` is then set).
  bool post(int windowId, const Event& e, Refusal& refusal, bool wait = true,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(20000), bool* stillWorking = nullptr);
  // True when a procedure thread waits for its next event on its topmost window, or has no
  // window left: what post() waits for, for a display that waits without a thread. `version`
  // gets the desktop's version read under the same lock: a watch from it cannot miss the
  // change that ends the wait.
  bool threadWaits(std::thread::id thread, long long* version = nullptr) const;

  // Called by a procedure thread: marks the window idle and waits for its next event.
  Event waitEvent(Window& w);
  // Called by a working thread between rows: takes a waiting event without blocking.
  bool pollEvent(Window& w, Event& out);

  // Files and pages offered to the session.
  void offer(Offer o);
  std::vector<Offer> offers() const;
  // Runs f with the desktop locked and the offers, oldest first (no copy of them).
  void withOffers(const std::function<void(const std::vector<Offer>&)>& f) const;
  bool findOffer(const std::string& id, Offer& out) const;

 private:
  Refusal validate(Window& w, const Event& e) const;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  void snapshotOwnLocked();
  bool threadWaitsLocked(std::thread::id thread) const;
  void wakeThreadLocked(std::thread::id thread);
  // One step of a list's idle work (counting) while the window waits; true when it did one.
  bool idleStep(Window& w, std::unique_lock<std::mutex>& l);
  // A list of the window ended work it ran on its own (its count): its thread takes a step.
  void wakeForIdle(int windowId);
  std::vector<Window*> windows_;
  static constexpr size_t kMaxOffers = 5000;
  std::vector<Offer> offers_;
  long long version_ = 1;
  int nextOffer_ = 1;
  // Every change goes through here: the version moves and the watches it passes fire.
  void bumpLocked();
  std::vector<std::pair<long long, std::weak_ptr<std::function<void()>>>> watches_;
};

// Runs f under the lock of the desktop the window is open on, or as it is when it is open on none.
template <class F> decltype(auto) lockedWindow(const Window& w, F&& f) {
  if (w.desktop) return w.desktop->locked(std::forward<F>(f));
  return f();
}

// The calling thread's desktop. Sessions own desktops and live above this layer, so the
// runtime says once how a thread finds its own (its session's).
Desktop& currentDesktop();
void setCurrentDesktopSource(Desktop& (*source)());

}  // namespace zade
