// The procedure frame every window of the module runs: access check, rights, per-control
// and per-field security, the version and security hot keys, and the change log of forms.
// A window declares its procedure name, its protected controls and fields, and what differs.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "suite/data/table_def.h"
#include "suite/ui/list_model.h"
#include "suite/ui/window_manager.h"

namespace zade {

enum class WindowKind { List, Form, Other };

class ProcedureWindow : public WindowManager {
 public:
  ProcedureWindow(std::string procedureName, WindowKind kind);

  std::string procedureName;  // "Tnhe:BrwCHE"
  WindowKind kind;
  int rightsSum = 0;
  std::vector<std::string> protectedControls;
  std::vector<std::pair<std::string, std::string>> protectedFields;  // (control, table code)
  std::string controlSecurityOn, logName, fieldFlags, savedImage, changedImage;
  // Lists compare the second character of a control code upper-cased; one list does not.
  bool upperCaseControlCode = true;

  // Forms: the table the form updates, and its record image size for the change log.
  const TableDef* updatedTable = nullptr;
  int imageSize = 0;
  bool fieldSecurity = false;  // the form applies per-field security

  // What a window declares or adds.
  virtual void build() {}                                   // its controls (step 8)
  virtual Level afterAccessCheck() { return Level::Benign; } // after the rights are known
  virtual void primeRecord() {}                              // forms: insert defaults
  virtual Level openHook() { return Level::Benign; }         // the window's own opening
  virtual void initRest() {}                                 // sort orders, locators
  virtual Level windowEvent(const Event& e) { return WindowManager::takeWindowEvent(e); }
  virtual Level accepted(Control& c) { return Level::Benign; }
  // Forms: last checks and changes before the record is written; false keeps the form open.
  virtual bool completion() { return true; }

  Level init() override;
  Level takeAccepted(Control& c) override;
  Level takeWindowEvent(const Event& e) override;
  Level takeNewSelection(Control& c) override;
  Level takeHeader(Control& c, int column) override;
  Level kill() override;

  // ---- Lists -----------------------------------------------------------------------------
  std::shared_ptr<ListModel> list;     // the list's model
  std::string listControl = "?List";
  std::string locatorControl;          // entry that locates in the list
  std::string formProcedure;           // update form started by Insert, Change, Delete
  bool actInsert = true, actChange = true, actDelete = true, popupMenu = true;
  // Starts the update form in this thread with the frame's rule for the request; returns its response.
  int askRecord(int requested);
  // Hooks for lists: false refuses the press (a guard said no).
  virtual bool beforeAsk(int requested) { return true; }
  virtual void afterAsk(int requested, int response);
  // Selects the list's current row as the answer (select request).
  void answerSelected();

  // ---- Forms -----------------------------------------------------------------------------
  // Runs a lookup list in this thread: select request, or view when the rights sum is 0;
  // cancelled without opening when this form only shows its record.
  int callLookup(const std::string& procedure);
  // Writes the record and its change log in one transaction; false (with the message shown)
  // when it could not be written.
  bool saveRecord();
  std::string formActionText() const;  // "Registro a Insertar" ...

 protected:
  void applyFieldSecurity();
  void applyControlSecurity();
  void hotKeyVersion();
  void hotKeySecurity();
  void writeLog(int action);
};

}  // namespace zade
