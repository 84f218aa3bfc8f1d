// The desktop of a session: its open windows, topmost last, with a version that changes on
// every change a user could see. Displays (the browser, a test script) read it and post
// events to it; the procedure threads wait on it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "suite/ui/window.h"

namespace zade {

class Session;

class Desktop {
 public:
  Session* session = nullptr;
  mutable std::mutex mutex;
  std::condition_variable changed;

  void open(Window* w);
  void close(Window* w);
  void closeThreadWindows();  // windows of the calling thread (its procedure ended)
  void touch();               // the model changed: bump the version and wake watchers
  // How a window is written for displays (set once by the host). With one set, each window's
  // thread refreshes Window::snapshot on every touch and before it waits.
  static void setSnapshotter(std::function<std::string(const Window&)> f);
  long long version() const;
  // Waits until the version passes `since`, up to the timeout; returns the version.
  long long waitVersion(long long since, std::chrono::milliseconds timeout);

  // Runs f with the desktop locked and the windows in z-order.
  void withWindows(const std::function<void(const std::vector<Window*>&)>& f) const;
  Window* findLocked(int id) const;

  // Posts an event from a display. The server is the authority: an event on a window that is
  // not the top window of its thread, on a hidden or disabled control, a value for a
  // read-only control, or anything but an answer while a message box is open is refused
  // (false, with the reason). With wait, returns once the window's thread waits again (or
  // the timeout passes: `stillWorking` is then set).
  bool post(int windowId, const Event& e, std::string& refusal, bool wait = true,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(20000), bool* stillWorking = nullptr);

  // Called by a procedure thread: marks the window idle and waits for its next event.
  Event waitEvent(Window& w);
  // Called by a working thread between rows: takes a waiting event without blocking.
  bool pollEvent(Window& w, Event& out);

  // Files and pages offered to the session.
  void offer(Offer o);
  std::vector<Offer> offers() const;
  bool findOffer(const std::string& id, Offer& out) const;

 private:
  bool validate(Window& w, const Event& e, std::string& refusal) const;
  void snapshotOwnLocked();
  std::vector<Window*> windows_;
  static constexpr size_t kMaxOffers = 5000;
  std::vector<Offer> offers_;
  long long version_ = 1;
  int nextOffer_ = 1;
};

}  // namespace zade
