#include "module/frame.h"

#include "module/module.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"

namespace zade {

ProcedureWindow::ProcedureWindow(std::string name) : procedureName(std::move(name)) {
  window.procedure = upper(procedureName);
}

std::string FormWindow::formActionText() const {
  switch (request) {
    case ViewRecord: return "View Record";
    case InsertRecord: return "Record will be Added";
    case ChangeRecord: return "Record will be Changed";
    case DeleteRecord: return "Record will be Deleted";
    default: return "";
  }
}

Level ProcedureWindow::init() {
  // 1. The current procedure of the error manager.
  currentErrors().setProcedureName(procedureName);
  // 2-3. The request, then the thread's protocol variables are cleared for the next window.
  request = GLOBALREQUEST();
  GLOBALREQUEST() = 0;
  GLOBALRESPONSE() = 0;
  // 4.
  KRF.PROCESO = fixed(procedureName, 25);
  // 5. No access: the window never shows and says nothing.
  if (!O_VERIFI(KRF.USUARIO.get(), KRF.APLICACION.get(), procedureName)) return Level::Fatal;
  // 6.
  rightsSum = KRF.A_ADI.get() + KRF.A_MOD.get() + KRF.A_BOR.get() + KRF.A_VERONLY.get();
  Level l = afterAccessCheck();
  if (l != Level::Benign) return l;
  // 7. Forms: the change-log name, the image before the change, the record primed.
  openRecord();
  // 8. The window and its tables.
  build();
  window.alertedKeys.insert("Alt+F12");
  // 9. Lists: the update buttons follow the rights; forms that show a record are read-only.
  afterBuild();
  // 10.
  l = openHook();
  if (l != Level::Benign) return l;
  // 11-12. Forms: per-field security; then per-control security.
  l = secureFields();
  if (l != Level::Benign) return l;
  applyControlSecurity();
  // 13.
  window.alertedKeys.insert("Alt+F11");
  // 14.
  initRest();
  // 15. Lists: actions follow the rights and the buttons.
  finishOpening();
  return Level::Benign;
}

void FormWindow::openRecord() {
  if (!updatedTable) return;
  logName = rtrim(sub(LEERSFL(updatedTable->code), 1, 18));
  FileManager& f = fileManager(*updatedTable, updatedTable->threadBuffer());
  if (request == InsertRecord) {
    f.clear();
    primeRecord();
    savedImage = "";
  } else {
    // The row as it is now, which later saves are checked against.
    f.fetch();
    savedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
  }
  window.status = formActionText();
}

void ListWindow::afterBuild() {
  if (rightsSum == 0) return;
  if (Control* c = window.find("?Insert")) c->visible = KRF.A_ADI.get() != 0;
  if (Control* c = window.find("?Change")) c->visible = KRF.A_MOD.get() != 0;
  if (Control* c = window.find("?Delete")) c->visible = KRF.A_BOR.get() != 0;
}

void FormWindow::afterBuild() {
  if (request != ViewRecord) return;
  // A shown record has nothing to accept but closing.
  for (const auto& c : window.controls())
    if (c->kind != ControlKind::Button && c->kind != ControlKind::Sheet && c->kind != ControlKind::Tab &&
        c->kind != ControlKind::Group && c->kind != ControlKind::List)
      c->readOnly = true;
}

Level FormWindow::secureFields() {
  if (!fieldSecurity || !updatedTable) return Level::Benign;
  fieldFlags = sub(LEERSFL(updatedTable->code), 19, 21);
  if (fieldFlags.size() >= 3 && fieldFlags[2] == '1') return Level::Program;
  if (fieldFlags[0] == '1') applyFieldSecurity();
  return Level::Benign;
}

void ListWindow::finishOpening() {
  if (rightsSum != 0) {
    actInsert = actInsert && KRF.A_ADI.get();
    actChange = actChange && KRF.A_MOD.get();
    actDelete = actDelete && KRF.A_BOR.get();
  }
  auto hiddenButton = [&](const char* n) {
    const Control* c = window.find(n);
    return c && !c->visible;
  };
  if (hiddenButton("?Insert")) actInsert = false;
  if (hiddenButton("?Change")) actChange = false;
  if (hiddenButton("?Delete")) actDelete = false;
  if (hiddenButton("?Insert") || hiddenButton("?Change") || hiddenButton("?Delete") || !KRF.A_ADI.get() ||
      !KRF.A_MOD.get() || !KRF.A_BOR.get())
    popupMenu = false;
  if (list) {
    if (!list->hasSelection()) list->reset();
    if (Control* c = window.find(listControl)) c->layout = popupMenu ? "popup" : "";
    // Displays send what the user types on the list to its locator.
    if (Control* c = locatorControl.empty() ? nullptr : window.find(locatorControl))
      c->layout += c->layout.empty() ? "locator" : " locator";
  }
  if (request != SelectRecord)
    if (Control* c = window.find("?Select")) c->visible = false;
}

void FormWindow::applyFieldSecurity() {
  std::string group = (fieldFlags.size() > 1 && fieldFlags[1] != '0' && fieldFlags[1] != ' ') ? KRF.GRUPO.get() : "";
  for (const auto& [control, table] : protectedFields) {
    Control* c = window.find(control);
    if (!c) continue;
    std::string code = fixed(LEERSFC(table, control, group), 25);
    if (!trim(code.substr(0, 20)).empty() && !c->prompt.empty())
      if (Control* p = window.find(c->prompt)) p->text = trim(code.substr(0, 20));
    if (request == ChangeRecord && code[24] == '1') c->enabled = false;
    if (code[23] == '1') c->visible = false;
    else if (code[20] == '1') c->enabled = false;
    else if (code[21] == '1') c->required = false;
    else if (code[22] == '1') c->required = true;
  }
}

void ProcedureWindow::applyControlSecurity() {
  controlSecurityOn = LEERSPR(KRF.APLICACION.get(), procedureName);
  // The list is kept even without security, so the security definition always gets it.
  std::vector<std::string> names = protectedControls;
  protectedControls.clear();
  for (const auto& name : names) {
    protectedControls.push_back(name);
    if (trim(controlSecurityOn) != "1") continue;
    std::string code = fixed(LEERSCC(KRF.APLICACION.get(), procedureName, name, KRF.GRUPO.get(), 1), 2);
    Control* c = window.find(name);
    if (!c) continue;
    char second = upperCaseControlCode ? upper(code.substr(1, 1))[0] : code[1];
    if (code[0] == '1') {
      if (second == 'D') c->enabled = false;
      else c->visible = false;
    } else if (code[0] == '2' && request == ChangeRecord && code[1] != ' ') {
      c->enabled = false;
    }
  }
}

void ProcedureWindow::hotKeyVersion() {
  std::string key(255, ' ');
  key.replace(0, std::min<size_t>(procedureName.size(), 255), procedureName.substr(0, 255));
  size_t last = key.find_last_not_of(' ');
  if (last == std::string::npos) return;
  for (size_t i = 0; i <= last; ++i)
    if (key[i] == ':') key[i] = '_';
  O_TRAERTF(trim(key), KRF.APLICACION.get(), "ZADE", procedureName);
}

void ProcedureWindow::hotKeySecurity() {
  Button b = message("Define Seguridad en ZADE| para el Procedimiento :| ? " + procedureName,
                     "ZADE VERSION " + trim(KRF.CNFOPCION.get()), Icon::Information, {Button::Yes, Button::Cancel},
                     Button::Cancel);
  if (b != Button::Yes) return;
  KRF.PROCESO = fixed(procedureName, 25);
  // Asking keeps the flags of this window: the check is for the security window only.
  int a = KRF.A_ADI.get(), m = KRF.A_MOD.get(), d = KRF.A_BOR.get(), v = KRF.A_VERONLY.get();
  bool may = O_VERIFI(KRF.USUARIO.get(), KRF.APLICACION.get(), "KRF045");
  KRF.A_ADI = a;
  KRF.A_MOD = m;
  KRF.A_BOR = d;
  KRF.A_VERONLY = v;
  if (!may) return;
  KRF045(protectedControls, securedFields());
}

std::vector<std::pair<std::string, std::string>> FormWindow::securedFields() const {
  return fieldSecurity ? protectedFields : std::vector<std::pair<std::string, std::string>>{};
}

bool ListWindow::frameKey(const Event& e) {
  if (e.type != EventType::Key || !list) return false;
  if (e.key == "Insert" && actInsert) {
    askRecord(InsertRecord);
    return true;
  }
  if (e.key == "Delete" && actDelete) {
    askRecord(DeleteRecord);
    return true;
  }
  if (e.key == "Enter") {
    if (request == SelectRecord) answerSelected();
    else if (actChange) askRecord(ChangeRecord);
    return true;
  }
  return false;
}

Level ProcedureWindow::takeWindowEvent(const Event& e) {
  if (frameKey(e)) return Level::Benign;
  Level l = windowEvent(e);
  if (e.type == EventType::Key && e.key == "Alt+F11") hotKeyVersion();
  if (e.type == EventType::Key && e.key == "Alt+F12") hotKeySecurity();
  return l;
}

Level ProcedureWindow::takeAccepted(Control& c) {
  Level l = accepted(c);
  if (l != Level::Benign) return l;
  frameAccepted(c);
  return Level::Benign;
}

void ProcedureWindow::frameAccepted(Control& c) {
  if (c.name == "?Close" || c.name == "?Cancel") {
    if (response == 0) response = RequestCancelled;
    postClose();
  }
}

void ListWindow::frameAccepted(Control& c) {
  if (c.name == "?Insert" && actInsert) askRecord(InsertRecord);
  else if (c.name == "?Change" && actChange) askRecord(ChangeRecord);
  else if (c.name == "?Delete" && actDelete) askRecord(DeleteRecord);
  else if (c.name == "?Select") answerSelected();
  else if (c.name == "?Close") {
    if (response == 0) response = RequestCancelled;
    postClose();
  } else if (!locatorControl.empty() && c.name == locatorControl && list) {
    list->locate(c.load ? c.load() : c.value);
  }
}

void FormWindow::frameAccepted(Control& c) {
  if (c.name == "?OK") {
    if (request == ViewRecord) {
      response = RequestCancelled;
      postClose();
    } else {
      std::string missing = missingRequired();
      if (!missing.empty()) {
        message("Debe ingresar un valor en el campo requerido " + missing, "Revise", Icon::Exclamation);
        window.select(missing);
      } else if (completion() && saveRecord()) {
        response = RequestCompleted;
        postClose();
      }
    }
  } else if (c.name == "?Cancel") {
    response = RequestCancelled;
    postClose();
  }
}

Level ProcedureWindow::takeNewSelection(Control& c) { return Level::Benign; }

Level ProcedureWindow::takeHeader(Control& c, int column) {
  if (c.list) c.list->sortBy(column);
  return Level::Benign;
}

void ListWindow::answerSelected() {
  if (!list || !list->hasSelection()) return;
  list->select(list->selected);  // the chosen row's values stay in the buffers
  response = RequestCompleted;
  postClose();
}

int ListWindow::askRecord(int requested) {
  if (request == ViewRecord) return RequestCancelled;
  if (requested != InsertRecord && (!list || !list->hasSelection())) return RequestCancelled;
  if (!beforeAsk(requested)) return RequestCancelled;
  if (requested != InsertRecord) list->select(list->selected);
  GLOBALREQUEST() = rightsSum != 0 ? requested : ViewRecord;
  int r = RequestCancelled;
  if (!formProcedure.empty()) {
    GLOBALRESPONSE() = 0;
    callProcedure(formProcedure);
    r = GLOBALRESPONSE();
  }
  afterAsk(requested, r);
  return r;
}

void ListWindow::afterAsk(int, int) {
  if (list) list->refresh();
}

int ProcedureWindow::callLookup(const std::string& procedure) {
  if (request == ViewRecord) return RequestCancelled;
  GLOBALREQUEST() = rightsSum == 0 ? ViewRecord : SelectRecord;
  GLOBALRESPONSE() = 0;
  callProcedure(procedure);
  int r = GLOBALRESPONSE();
  return r == 0 ? RequestCancelled : r;
}

void FormWindow::writeLog(int action) {
  Time now = clockNow();
  Date day = today();
  MAKELOG(logName, updatedTable->code, savedImage, 9, KRF.USUARIO.get(), now, day);
  MAKELOG(logName, updatedTable->code, changedImage, action, KRF.USUARIO.get(), now, day);
}

bool FormWindow::saveRecord() {
  if (!updatedTable) return true;
  FileManager& f = fileManager(*updatedTable, updatedTable->threadBuffer());
  try {
    Transaction tr;
    if (request == InsertRecord) f.insert();
    else if (request == ChangeRecord) f.update();
    else if (request == DeleteRecord) f.remove();
    // The change log goes with the change: both are written or neither.
    if (!trim(logName).empty()) {
      changedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
      if (request == DeleteRecord || changedImage != savedImage) writeLog(request);
    }
    tr.commit();
  } catch (const ConcurrencyError& e) {
    message(std::string(e.what()) + "|Se leyó de nuevo el registro; revise los datos y grabe otra vez.", "Atencion",
            Icon::Exclamation);
    if (f.fetch()) savedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
    display();
    return false;
  } catch (const DbError& e) {
    // A refused row comes as a ConstraintError whose text names the record ("Ya existe una
    // clase de ahorro con el código A1").
    message(e.what(), "Atencion", Icon::Exclamation);
    return false;
  }
  return true;
}

Level ProcedureWindow::kill() {
  // The change log was written with the save (same transaction); only the procedure
  // name is left to clear.
  currentErrors().setProcedureName("");
  return Level::Benign;
}

}  // namespace zade
