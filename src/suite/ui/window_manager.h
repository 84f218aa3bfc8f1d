// The window controller: a procedure builds its window model, then run() opens it and
// waits for events on the procedure's thread, dispatching each to the controller's
// operations (take accepted, take new selection, take window event), until the window
// closes. Called windows run the same way on the same thread, modal over the caller.
#pragma once
#include <memory>
#include <string>

#include "suite/ui/window.h"

namespace zade {

enum class Level { Benign = 0, Notify, Program, Fatal };

enum Request { InsertRecord = 1, ChangeRecord = 2, DeleteRecord = 3, SelectRecord = 4, ViewRecord = 6 };
enum Response { RequestCompleted = 1, RequestCancelled = 2 };

// The thread's window-to-window protocol.
int& GLOBALREQUEST();
int& GLOBALRESPONSE();
long& VCRREQUEST();

class WindowManager {
 public:
  WindowManager();
  virtual ~WindowManager();
  Window window;
  int request = 0;
  int response = 0;

  // Opens the window and serves it until it closes; returns the response.
  int run();
  void postClose() { closing_ = true; }
  bool closing() const { return closing_; }

  // Overridable operations.
  virtual Level init();   // build and prime; Fatal or Program: the window does not open
  virtual Level takeAccepted(Control& c);
  virtual Level takeNewSelection(Control& c);
  virtual Level takeWindowEvent(const Event& e);  // keys, close
  virtual Level takeHeader(Control& c, int column);
  virtual Level kill();

  // Binding helpers: the control shows and stores the given value.
  Control& entry(const std::string& name, const std::string& picture, std::string& v, const std::string& parent = "");
  Control& entry(const std::string& name, const std::string& picture, double& v, const std::string& parent = "");
  Control& entry(const std::string& name, const std::string& picture, int32_t& v, const std::string& parent = "");
  void bind(Control& c, std::string& v);
  void bind(Control& c, double& v);
  void bind(Control& c, int32_t& v);
  void bindField(Control& c, const struct TableDef& t, const char* field);
  Control& prompt(const std::string& name, const std::string& text, const std::string& forControl, const std::string& parent = "");
  Control& button(const std::string& name, const std::string& text, const std::string& parent = "");

  void display() { window.display(); }
  // Fields required but left blank; empty when none.
  std::string missingRequired() const;
  // A usable entry still showing a text its picture refused; nullptr when none.
  Control* firstRejected();
  // Says why the entry's text was refused (the picture's message) and puts the cursor there.
  void reportRejected(Control& c);
  // The name users know a field by: its prompt's text without the closing ':' ("Cuota Valor"),
  // else its tip, else the control's name.
  std::string fieldLabel(const Control& c) const;

 protected:
  // Runs the accepted event of an entry: reads the typed text back through the picture.
  bool storeTyped(Control& c, const std::string& typed);
  void dispatch(const Event& e);
  bool opened_ = false;
  bool closing_ = false;
};

}  // namespace zade
