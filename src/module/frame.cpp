#include "module/frame.h"

#include <cstdlib>

#include "module/module.h"
#include "suite/core/text.h"
#include "suite/core/pictures.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/ui/paged_list.h"
#include "suite/data/file_manager.h"
#include "suite/data/query.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"
#include "suite/services/audit.h"

namespace zade {

// The window gets the name in upper case, while procedureName keeps its own spelling for the
// access checks, the security lookups and the error manager.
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
  if (!O_VERIFI(KRF.USUARIO.get(), KRF.APLICACION.get(), procedureName)) {
    noteAudit({audit::kRightRefused, trim(KRF.USUARIO.get()), procedureName, "negado",
               {{"motivo", "No tiene derecho a ejecutar " + procedureName}}});
    return Level::Fatal;
  }
  // 6.
  rightsSum = KRF.A_ADI.get() + KRF.A_MOD.get() + KRF.A_BOR.get() + KRF.A_VERONLY.get();
  Level l = afterAccessCheck();
  if (l != Level::Benign) return l;
  // 7. Forms: the change-log name, the image before the change, the record primed.
  l = openRecord();
  if (l != Level::Benign) return l;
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

// Prepares the buffer before build() creates the controls. An insert starts from a cleared, primed
// record; other requests fetch the row whose key the caller left in the thread's buffer. A form
// without a table opens with nothing to fetch or save.
Level FormWindow::openRecord() {
  if (!updatedTable) return Level::Benign;
  // The first 18 characters of the answer name the change log; a blank name makes saveRecord()
  // write none. secureFields() reads its flags from position 19 of the same answer.
  logName = rtrim(sub(LEERSFL(updatedTable->code), 1, 18));
  FileManager& f = fileManager(*updatedTable, updatedTable->threadBuffer());
  if (request == InsertRecord) {
    f.clear();
    primeRecord();
    // A new record has no earlier state, so its log entry is compared with an empty image.
    savedImage = "";
  } else {
    // The row as it is now, which later saves are checked against. The list showed it a
    // moment ago; someone may have deleted it since.
    if (!f.fetch()) {
      recordGone("; ya no existe.");
      return Level::Fatal;
    }
    savedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
    // Refused before the window shows, so the user is not asked to confirm a delete that cannot
    // happen. saveRecord() counts again, since rows may be added in between.
    if (request == DeleteRecord) {
      std::string refusal = deleteRefusal();
      if (!refusal.empty()) {
        message(refusal, "Atencion", Icon::Exclamation);
        return Level::Fatal;
      }
    }
  }
  window.status = formActionText();
  return Level::Benign;
}

namespace {
// Raises only a to z; an accented first letter, or an empty text, comes back as it was.
std::string capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}
}  // namespace

// Names the record in the buffer for messages: the table's phrase with its article made definite,
// then the key values separated by spaces. It needs updatedTable to be set.
std::string FormWindow::recordName() const {
  const void* rec = updatedTable->threadBuffer();
  std::string key;
  for (const auto& c : updatedTable->primaryKey().columns)
    if (const FieldDef* fd = updatedTable->field(c)) key += (key.empty() ? "" : " ") + trim(fieldText(*fd, rec));
  if (!updatedTable->names.record) return "el registro " + key + " de " + updatedTable->label;
  // "una clase de ahorro" -> "la clase de ahorro A3"
  std::string r = updatedTable->names.record;
  if (r.rfind("una ", 0) == 0) r = "la " + r.substr(4);
  else if (r.rfind("un ", 0) == 0) r = "el " + r.substr(3);
  return r + " " + key;
}

// Gives the reason why the record must stay, or an empty text when it may go. The first referring
// table with rows decides and the rest are not counted: 3 rows give "La clase de ahorro A3 tiene 3
// ...", with the plural wording, and 1 row takes the singular. Only a key of a single column can
// be matched against the referring column; with a longer key nothing is counted.
std::string FormWindow::deleteRefusal() {
  if (referredBy.empty()) return "";
  const KeyDef& k = updatedTable->primaryKey();
  const FieldDef* keyField = k.columns.size() == 1 ? updatedTable->field(k.columns[0]) : nullptr;
  if (!keyField) return "";
  std::string key = fieldText(*keyField, updatedTable->threadBuffer());
  for (const auto& r : referredBy) {
    std::vector<std::string> row;
    // Table and column come from the form's declaration, never from input; the key is bound.
    queryRow("SELECT COUNT(*) FROM " + r.table->code + " WHERE " + r.column + " = :k", {key}, row);
    long long n = row.empty() ? 0 : std::atoll(row[0].c_str());
    if (n > 0)
      return capitalised(recordName()) + " tiene " + std::to_string(n) + " " + (n == 1 ? r.one : r.many) +
             "; no se puede borrar.";
  }
  return "";
}

// The argument ends the sentence and brings its own punctuation, as in "; ya no existe.", because
// nothing is put between it and the key.
void FormWindow::recordGone(const std::string& what) {
  message("Otro usuario borró " + recordName() + what, "Atencion", Icon::Exclamation);
}

void ListWindow::afterBuild() {
  if (rightsSum == 0) {
    // No right to add, change or delete: the forms open for viewing only. "Insertar" and
    // "Borrar" could only show a form that does nothing, so they are off and say which right
    // is missing; "Cambiar" still shows the record, and says it is for viewing.
    const std::pair<const char*, const char*> missing[] = {{"?Insert", "adicionar"}, {"?Delete", "borrar"}};
    for (const auto& [name, right] : missing)
      if (Control* c = window.find(name)) {
        c->enabled = false;
        c->tip = std::string("No tiene el derecho de ") + right + " en este procedimiento";
      }
    if (Control* c = window.find("?Change"))
      c->tip = "Solo para ver: no tiene el derecho de modificar en este procedimiento";
    return;
  }
  if (Control* c = window.find("?Insert")) c->visible = KRF.A_ADI.get() != 0;
  if (Control* c = window.find("?Change")) c->visible = KRF.A_MOD.get() != 0;
  if (Control* c = window.find("?Delete")) c->visible = KRF.A_BOR.get() != 0;
}

void FormWindow::afterBuild() {
  if (request != ViewRecord && request != DeleteRecord) return;
  // A record shown, or about to be deleted, takes no changes: only its answer and closing.
  for (const auto& c : window.controls()) {
    // Buttons are disabled, because they could start a lookup or another change; entry controls
    // become read-only, so their values can still be read. Sheets, tabs, groups and lists are left
    // usable for looking through the record.
    if (c->kind == ControlKind::Button) {
      const std::string& n = c->name;
      if (n != "?OK" && n != "?Cancel" && n != "?Close" && n != "?Help") c->enabled = false;
    } else if (c->kind != ControlKind::Sheet && c->kind != ControlKind::Tab && c->kind != ControlKind::Group &&
               c->kind != ControlKind::List) {
      c->readOnly = true;
    }
  }
}

// Reads three flags. The third refuses the window, the first turns the field security on, and the
// second tells applyFieldSecurity() whether to ask by group. So "100" applies the rules without a
// group, "110" applies those of KRF.GRUPO, and "001" makes init() return Program.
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
    locatorOrder_ = list->leadingOrder();
    if (Control* c = locatorControl.empty() ? nullptr : window.find(locatorControl)) {
      locatorOn_ = c->enabled;
      locatorTip_ = c->tip;
    }
    if (Control* c = window.find(listControl)) c->layout = popupMenu ? "popup" : "";
    // Displays send what the user types on the list to its locator.
    if (Control* c = locatorControl.empty() ? nullptr : window.find(locatorControl))
      c->layout += c->layout.empty() ? "locator" : " locator";
  }
  if (request != SelectRecord)
    if (Control* c = window.find("?Select")) c->visible = false;
}

// Each field's code is padded to 25 characters so that every index below exists. The first 20
// replace the prompt's text unless blank; the last five are switches. The switches at 20 to 23
// form a chain where the first match wins, starting with 23: a code with '1' at both 23 and 22
// hides the field and leaves its required mark alone.
void FormWindow::applyFieldSecurity() {
  std::string group = (fieldFlags.size() > 1 && fieldFlags[1] != '0' && fieldFlags[1] != ' ') ? KRF.GRUPO.get() : "";
  for (const auto& [control, table] : protectedFields) {
    Control* c = window.find(control);
    if (!c) continue;
    std::string code = fixed(LEERSFC(table, control, group), 25);
    if (!trim(code.substr(0, 20)).empty() && !c->prompt.empty())
      if (Control* p = window.find(c->prompt)) p->text = trim(code.substr(0, 20));
    // Outside the chain, so a field can be locked for changes only and still be made required or
    // hidden by the switches below.
    if (request == ChangeRecord && code[24] == '1') c->enabled = false;
    if (code[23] == '1') c->visible = false;
    else if (code[20] == '1') c->enabled = false;
    else if (code[21] == '1') c->required = false;
    else if (code[22] == '1') c->required = true;
  }
}

// Applies a two-character code to each protected control. "1D" disables it, and '1' with another
// second character hides it; '2' with a non-blank second character disables it, but only while a
// record is being changed. A code of blanks leaves the control as it is.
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
    // With upperCaseControlCode set, "1d" counts as "1D" and disables; without it, "1d" hides.
    char second = upperCaseControlCode ? upper(code.substr(1, 1))[0] : code[1];
    if (code[0] == '1') {
      if (second == 'D') c->enabled = false;
      else c->visible = false;
    } else if (code[0] == '2' && request == ChangeRecord && code[1] != ' ') {
      c->enabled = false;
    }
  }
}

// Builds a key in which each ':' becomes '_', for instance "ERLC0:BRWDTS" gives "ERLC0_BRWDTS",
// and passes it along with the unchanged name. A blank name does nothing.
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
  if (!may) {
    noteAudit({audit::kRightRefused, trim(KRF.USUARIO.get()), "KRF045", "negado",
               {{"procedimiento", procedureName}, {"motivo", "No tiene derecho a definir la seguridad"}}});
    return;
  }
  KRF045(protectedControls, securedFields());
}

std::vector<std::pair<std::string, std::string>> FormWindow::securedFields() const {
  return fieldSecurity ? protectedFields : std::vector<std::pair<std::string, std::string>>{};
}

// Answers true when the key is used up, so that windowEvent() does not see it. Enter is used up
// even if no action is allowed, while Insert and Delete pass on when theirs is off.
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

// The hot keys run after windowEvent() and whatever level it returns, so a window can react to
// them but not suppress them.
Level ProcedureWindow::takeWindowEvent(const Event& e) {
  if (frameKey(e)) return Level::Benign;
  Level l = windowEvent(e);
  if (e.type == EventType::Key && e.key == "Alt+F11") hotKeyVersion();
  if (e.type == EventType::Key && e.key == "Alt+F12") hotKeySecurity();
  return l;
}

// The window's own handler goes first; by returning another level than Benign it keeps the frame's
// standard action from running.
Level ProcedureWindow::takeAccepted(Control& c) {
  Level l = accepted(c);
  if (l != Level::Benign) return l;
  frameAccepted(c);
  return Level::Benign;
}

void ProcedureWindow::frameAccepted(Control& c) {
  if (c.name == "?Close" || c.name == "?Cancel") {
    // An answer already set by the window is kept; closing counts as a cancel only when there is
    // none.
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
  } else if (!locatorControl.empty() && c.name == locatorControl && list && locatorLocates()) {
    list->locate(c.load ? c.load() : c.value);
  } else if (!nameSearchColumns.empty() && c.name == nameSearchControl) {
    searchByName(c.load ? c.load() : c.value);
  }
}

void ListWindow::addNameSearch(const std::string& parent) {
  Control& e = entry(nameSearchControl, "@s30", searched_, parent);
  e.layout = "search";
  e.tip = "Muestra los registros cuyo apellido o nombre contiene el texto escrito (en cualquier parte, sin "
          "distinguir mayúsculas ni acentos); vacío, todos";
  prompt(nameSearchControl + ":Prompt", "Buscar nombre :", nameSearchControl, parent);
}

void ListWindow::searchByName(const std::string& typed) {
  auto* paged = dynamic_cast<PagedListModel*>(list.get());
  if (!paged) return;
  View& view = *paged->view;
  if (!searching_) {
    filterBeforeSearch_ = view.filter();
    searching_ = true;
  }
  std::string cond = containsFolded(database().dialect(), nameSearchColumns, typed);
  std::string filter = filterBeforeSearch_;
  if (!cond.empty()) filter = trim(filter).empty() ? cond : "(" + filter + ") AND " + cond;
  view.setFilter(filter);
  paged->reset();
  // The footer says how many the search found (one count of the filtered view, as paging would).
  if (cond.empty()) {
    list->searchNote.clear();
  } else {
    long long found = view.count();
    list->searchNote = trim(formatNumber(static_cast<double>(found), "@n15")) + (found == 1 ? " encontrado" : " encontrados") +
                       " con \"" + trim(typed) + "\"";
  }
}

bool ListWindow::locatorLocates() const {
  std::string leading = list ? list->leadingOrder() : "";
  return leading == locatorOrder_ || nameLocatorOrders.count(leading) > 0;
}

Level ListWindow::takeHeader(Control& c, int column) {
  ProcedureWindow::takeHeader(c, column);
  // The sort has to come first, because followOrder() looks at the order the list has now.
  if (c.list == list) followOrder();
  return Level::Benign;
}

void ListWindow::followOrder() {
  Control* loc = locatorControl.empty() ? nullptr : window.find(locatorControl);
  if (!loc || !list || locatorRestoresOrder) return;
  bool own = list->leadingOrder() == locatorOrder_;
  bool byName = !own && nameLocatorOrders.count(list->leadingOrder()) > 0;
  loc->enabled = (own || byName) && locatorOn_;
  if (Control* p = loc->prompt.empty() ? nullptr : window.find(loc->prompt)) p->enabled = loc->enabled;
  // The tip says what the locator finds, or why it finds nothing in this order.
  std::string sortedBy;
  if (list->sortColumn >= 0 && list->sortColumn < static_cast<int>(list->columns.size()))
    sortedBy = list->columns[static_cast<size_t>(list->sortColumn)].header;
  if (own) loc->tip = locatorTip_;
  else if (byName) loc->tip = "Localiza por nombre: escriba el apellido (o su comienzo)";
  else
    loc->tip = "La lista está ordenada por " + (sortedBy.empty() ? std::string("otra columna") : "\"" + sortedBy + "\"") +
               ": el localizador no puede buscar en ese orden; ordénela por la primera columna para usarlo";
  // What was typed located in the other order; it says nothing about the rows shown now.
  if (!own && loc->store) loc->store("");
}

// OK closes the form only when its work succeeded; in the other cases the form stays open for the
// user to correct or cancel. Viewing answers as cancelled, since nothing was changed.
void FormWindow::frameAccepted(Control& c) {
  if (c.name == "?OK") {
    if (request == ViewRecord) {
      response = RequestCancelled;
      postClose();
    } else if (request == DeleteRecord) {
      Button b = message("¿Desea borrar " + recordName() + "?", "Atencion", Icon::Question, {Button::Yes, Button::No},
                         Button::No);
      // The order matters: completion() can still stop the save, and nothing is written unless the
      // user said yes.
      if (b == Button::Yes && completion() && saveRecord()) {
        response = RequestCompleted;
        postClose();
      }
    } else {
      std::string missing = missingRequired();
      if (!missing.empty()) {
        message("Debe ingresar un valor en el campo requerido " + fieldLabel(window[missing]), "Revise",
                Icon::Exclamation);
        // Takes the user to the field named in the message.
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

// Without a selected row the list stays open and gives no answer.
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
  if (requested != InsertRecord) {
    // The wheel may have moved the view off the highlighted row: the form opens on that row,
    // shown again first.
    list->bringSelectionIntoView();
    list->select(list->selected);
  }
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

// Refreshes even after a cancel, since the form may have found that the row was deleted by someone
// else.
void ListWindow::afterAsk(int, int) {
  if (list) list->refresh();
}

// Starts a list to choose a value, or only to view when the rights sum is 0. A procedure that
// leaves no answer counts as cancelled, so callers need not test for 0.
int ProcedureWindow::callLookup(const std::string& procedure) {
  if (request == ViewRecord) return RequestCancelled;
  GLOBALREQUEST() = rightsSum == 0 ? ViewRecord : SelectRecord;
  GLOBALRESPONSE() = 0;
  callProcedure(procedure);
  int r = GLOBALRESPONSE();
  return r == 0 ? RequestCancelled : r;
}

void FormWindow::writeLog(int action) {
  // Read once, so the entries for the image before and the image after carry the same time and
  // date.
  Time now = clockNow();
  Date day = today();
  MAKELOG(logName, updatedTable->code, savedImage, 9, KRF.USUARIO.get(), now, day);
  MAKELOG(logName, updatedTable->code, changedImage, action, KRF.USUARIO.get(), now, day);
}

// True lets the form close; false keeps it open, except where the row is gone and the form closes
// itself as cancelled. The refusal text is declared outside the transaction's block so that it can
// be shown after it.
bool FormWindow::saveRecord() {
  if (!updatedTable) return true;
  FileManager& f = fileManager(*updatedTable, updatedTable->threadBuffer());
  std::string refusal;
  try {
    Transaction tr;
    // Counted again with the delete: a row added since the form opened also keeps the record.
    if (request == DeleteRecord) refusal = deleteRefusal();
    // With a refusal the block ends without a commit, and neither the delete nor its log is
    // written.
    if (refusal.empty()) {
      if (request == InsertRecord) f.insert();
      else if (request == ChangeRecord) f.update();
      else if (request == DeleteRecord) f.remove();
      // The change log goes with the change: both are written or neither.
      if (!trim(logName).empty()) {
        // Taken after the write, so it shows the buffer as the operation left it. A change that
        // altered nothing logs nothing, but a delete is logged even when both images are equal.
        changedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
        if (request == DeleteRecord || changedImage != savedImage) writeLog(request);
      }
      tr.commit();
    }
  } catch (const ConcurrencyError& e) {
    if (e.removed) {
      // Nothing is left to write over or to delete: reading it again would only fail again.
      recordGone(request == DeleteRecord ? "." : " mientras se editaba; el cambio no se grabó.");
      response = RequestCancelled;
      postClose();
      return false;
    }
    message(std::string(e.what()) + "|Se leyó de nuevo el registro; revise los datos y grabe otra vez.", "Atencion",
            Icon::Exclamation);
    // Replaces the buffer with the row as the other user left it, and makes that row the image
    // before for the next attempt; display() then shows it in place of what was typed.
    if (f.fetch()) savedImage = recordImage(*updatedTable, updatedTable->threadBuffer(), imageSize);
    display();
    return false;
  } catch (const DbError& e) {
    // A refused row comes as a ConstraintError whose text names the record ("Ya existe una
    // clase de ahorro con el código A1").
    message(e.what(), "Atencion", Icon::Exclamation);
    return false;
  }
  // Shown once the transaction is over: the user's reading time holds no connection.
  if (!refusal.empty()) {
    message(refusal, "Atencion", Icon::Exclamation);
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
