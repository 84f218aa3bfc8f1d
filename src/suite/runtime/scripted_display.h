// A display driven by a script instead of a person: tests start procedures, type into
// controls, press buttons, choose rows and answer message boxes, then read any control's
// state. Every action goes through the desktop's checks, as the browser's do, and waits
// until the procedure's thread waits again. An action on a window that shows a message the
// script did not expect fails with the message's text.
#pragma once
#include <stdexcept>
#include <string>

#include "suite/runtime/session.h"

namespace zade {

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptedDisplay {
 public:
  explicit ScriptedDisplay(Session& s, int timeoutMs = 20000) : session_(s), timeoutMs_(timeoutMs) {}
  ~ScriptedDisplay();

  void start(const std::string& procedure, const std::vector<std::string>& args = {});
  // Waits until every thread of the session waits for its next event, its lists' footers
  // counted: a script reads what a clerk sees once the window has settled.
  bool waitIdle();
  // Off, an action waits for its window to take the next event and not for a footer counted
  // on its own (as a clerk goes on before the footer comes); waitIdle() still waits for it.
  void waitForCountsAfterActions(bool on) { countsAfterActions_ = on; }

  Window& top();                                 // the topmost window
  Window* find(const std::string& procedure);    // topmost window of a procedure, or null
  bool isOpen(const std::string& procedure) { return find(procedure) != nullptr; }
  Control& control(const std::string& name) { return top()[name]; }
  std::string value(const std::string& name) { return top()[name].value; }

  void type(const std::string& control, const std::string& text);  // typed and accepted
  void press(const std::string& control);
  void check(const std::string& control, bool on);
  void choose(const std::string& list, long long row);
  void header(const std::string& list, int column);
  void scroll(const std::string& list, long long first);
  void key(const std::string& key);
  void close();

  bool hasDialog();
  std::string dialogText();
  std::string dialogCaption();
  // Answers the open message box; fails when none is open.
  void answer(Button b);
  // Checks that a message containing `text` is open, answers it with `b` and returns its text.
  std::string expectMessage(const std::string& text, Button b = Button::Ok);

  // False when the action was refused (with the reason kept in lastRefusal()).
  bool post(const Event& e);
  Refusal lastRefusal() const { return refusal_; }
  // Closes every window (answering cancel) so the session's threads end.
  void closeAll();

 private:
  void act(const Event& e);
  bool settled(bool counts);
  Session& session_;
  bool countsAfterActions_ = true;
  int timeoutMs_;
  Refusal refusal_ = Refusal::None;
};

}  // namespace zade
