// The procedure frame every window of the module runs: access check, rights, per-control
// security, the version and security hot keys. A window declares its procedure name, its
// protected controls and what differs. Lists (ListWindow) add their update actions on a list
// and forms (FormWindow) the record they update, its per-field security and its change log;
// other windows (the menu tree, selections, reports) take the frame as it is.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "suite/data/table_def.h"
#include "suite/ui/list_model.h"
#include "suite/ui/window_manager.h"

namespace zade {

class ProcedureWindow : public WindowManager {
 public:
  explicit ProcedureWindow(std::string procedureName);

  std::string procedureName;  // "Tnhe:BrwCHE"
  int rightsSum = 0;
  std::vector<std::string> protectedControls;
  std::string controlSecurityOn;
  // Lists compare the second character of a control code upper-cased; one list does not.
  bool upperCaseControlCode = true;

  // What a window declares or adds.
  virtual void build() {}                                   // its controls (step 8)
  virtual Level afterAccessCheck() { return Level::Benign; } // after the rights are known
  virtual Level openHook() { return Level::Benign; }         // the window's own opening
  virtual void initRest() {}                                 // sort orders, locators
  virtual Level windowEvent(const Event& e) { return WindowManager::takeWindowEvent(e); }
  virtual Level accepted(Control& c) { return Level::Benign; }

  Level init() override;
  Level takeAccepted(Control& c) override;
  Level takeWindowEvent(const Event& e) override;
  Level takeNewSelection(Control& c) override;
  Level takeHeader(Control& c, int column) override;
  Level kill() override;

  // Runs a lookup list in this thread: select request, or view when the rights sum is 0;
  // cancelled without opening when this window only shows its record.
  int callLookup(const std::string& procedure);

 protected:
  // The steps of the opening and of the events where lists and forms differ from the rest.
  virtual Level openRecord() { return Level::Benign; }      // step 7, before the controls
  virtual void afterBuild() {}                               // step 9
  virtual Level secureFields() { return Level::Benign; }     // steps 11-12, before control security
  virtual void finishOpening() {}                            // step 15
  // A key the frame answers before the window's own handling; true when it did.
  virtual bool frameKey(const Event& e) { return false; }
  // The frame's part of an accepted control, after the window's own: ?Close and ?Cancel close.
  virtual void frameAccepted(Control& c);
  // The fields the security definition (Alt+F12) is given.
  virtual std::vector<std::pair<std::string, std::string>> securedFields() const { return {}; }

  void applyControlSecurity();
  void hotKeyVersion();
  void hotKeySecurity();
};

// A list over a table: Insert, Change and Delete run its update form with the frame's rule for
// the rights, and a select request answers with the chosen row.
class ListWindow : public ProcedureWindow {
 public:
  // Orders (a name column's sort expression) in which the locator finds rows by the name
  // typed, in the list's own Spanish order, instead of by its code.
  std::set<std::string> nameLocatorOrders;
  // The columns (SQL expressions of the list's view) that its search by name looks into: the
  // list shows the rows where any of them holds the text typed, anywhere in it, case and
  // accents aside. None: the list has no such search.
  std::vector<std::string> nameSearchColumns;
  std::string nameSearchControl = "?Buscar";
  // The search's entry and its prompt, on `parent` (a tab).
  void addNameSearch(const std::string& parent);
  using ProcedureWindow::ProcedureWindow;

  std::shared_ptr<ListModel> list;     // the list's model
  std::string listControl = "?List";
  std::string locatorControl;          // entry that locates in the list
  std::string formProcedure;           // update form started by Insert, Change, Delete
  bool actInsert = true, actChange = true, actDelete = true, popupMenu = true;
  // The locator finds rows by the order the list opened in; ordered by another column it is
  // off (it would put the user on a row other than the one typed) until that order is back.
  Level takeHeader(Control& c, int column) override;
  // Starts the update form in this thread with the frame's rule for the request; returns its response.
  int askRecord(int requested);
  // Hooks: false refuses the press (a guard said no).
  virtual bool beforeAsk(int requested) { return true; }
  virtual void afterAsk(int requested, int response);
  // Selects the list's current row as the answer (select request).
  void answerSelected();

 protected:
  void afterBuild() override;
  void finishOpening() override;
  bool frameKey(const Event& e) override;
  void frameAccepted(Control& c) override;
  // Set by a list whose locator first puts the list back in the locator's own order: its
  // locator then stays on whatever the heading clicked (it can never land on another row).
  bool locatorRestoresOrder = false;

 private:
  void followOrder();
  bool locatorLocates() const;
  std::string locatorOrder_;
  std::string locatorTip_;
  bool locatorOn_ = true;
  // The search by name: its text, and the filter the list had before it (kept under it).
  void searchByName(const std::string& typed);
  std::string searched_;
  std::string filterBeforeSearch_;
  bool searching_ = false;
};

// A form over one record: it reads the record (or primes a new one), applies per-field
// security, and writes the record with its change log in one transaction.
class FormWindow : public ProcedureWindow {
 public:
  using ProcedureWindow::ProcedureWindow;

  // The table the form updates, and its record image size for the change log.
  const TableDef* updatedTable = nullptr;
  int imageSize = 0;
  bool fieldSecurity = false;  // the form applies per-field security
  std::vector<std::pair<std::string, std::string>> protectedFields;  // (control, table code)
  std::string logName, fieldFlags, savedImage, changedImage;

  // Rows of another table that name this record by its key: the record is not deleted while
  // any is left, and the user is told how many.
  struct Reference {
    const TableDef* table;  // the table that refers
    std::string column;     // its column holding this record's key
    std::string one, many;  // what its rows are: "ahorro", "ahorros"
  };
  std::vector<Reference> referredBy;
  // The record as users know it, for the delete question and the messages about it:
  // "la clase de ahorro A3 (Ahorro navideño)". By default the table's record name and key.
  virtual std::string recordName() const;

  virtual void primeRecord() {}  // insert defaults
  // Last checks and changes before the record is written; false keeps the form open.
  virtual bool completion() { return true; }
  // Writes the record and its change log in one transaction; false (with the message shown)
  // when it could not be written.
  bool saveRecord();
  std::string formActionText() const;  // "Registro a Insertar" ...

 protected:
  Level openRecord() override;
  void afterBuild() override;
  Level secureFields() override;
  void frameAccepted(Control& c) override;
  std::vector<std::pair<std::string, std::string>> securedFields() const override;

  void applyFieldSecurity();
  void writeLog(int action);
  // Why the record may not be deleted (rows still refer to it, with their count); empty when it may.
  std::string deleteRefusal();
  // The record is gone: someone deleted it since the form read it.
  void recordGone(const std::string& what);
};

}  // namespace zade
