// The services' own windows: version information, security definition and the calendar.
#include <memory>

#include "suite_records.h"
#include "suite/core/log.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/runtime/session.h"
#include "suite/services/audit.h"
#include "suite/services/security.h"
#include "suite/ui/dialog_window.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/list_model.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

// Shows five lines fixed at construction, as the controls ?String1 to ?String5. None is bound to a
// value, so closing the window carries nothing back.
class VersionWindow : public WindowManager {
 public:
  VersionWindow(const std::string& key, const std::string& app, const std::string& module, const std::string& proc) {
    window.procedure = "O_TRAERTF";
    window.caption = "Información de la Versión";
    window.modal = true;
    lines = {"Procedimiento : " + trim(proc), "Clave : " + trim(key), "Aplicación : " + trim(app),
             "Módulo : " + trim(module), std::string("Versión : ") + kZadeVersion};
    int i = 1;
    for (const auto& l : lines) window.add(ControlKind::String, "?String" + std::to_string(i++), l);
    button("?Close", "&Salir");
  }
  Level takeAccepted(Control& c) override {
    if (c.name == "?Close") postClose();
    return Level::Benign;
  }
  std::vector<std::string> lines;
};

class CalendarWindow : public DialogWindow {
 public:
  // A zero date opens the calendar on today. Only the window's copy changes: after a cancel,
  // O_CALENDAR still answers the caller's zero.
  explicit CalendarWindow(Date d) : DialogWindow("O_CALENDAR", "Calendario"), date(d ? d : today()) {
    Control& e = entry("?Fecha", "@d6.", date);
    e.layout = "calendar";
    prompt("?Fecha:Prompt", "Fecha :", "?Fecha");
    button("?OK", "&Aceptar");
    button("?Cancel", "&Cancelar");
  }
  int32_t date;
};

// An empty table marks a control, whose code is kept in ZSYSCC by application and procedure;
// otherwise the row is a field of that table, kept in ZSYSFC for every procedure alike. The code
// is the one of the group now shown.
struct SecurityRow {
  std::string control, table, code;
};

// Edits the codes of the controls and fields of KRF.PROCESO for a group (blank: everyone).
class SecurityWindow : public WindowManager {
 public:
  SecurityWindow(const std::vector<std::string>& controls, const std::vector<std::pair<std::string, std::string>>& fields) {
    window.procedure = "KRF045";
    window.caption = "Definición de Seguridad : " + trim(KRF.PROCESO.get());
    window.modal = true;
    proc = trim(KRF.PROCESO.get());
    app = upper(trim(KRF.APLICACION.get()));
    on = LEERSPR(app, proc) == "1" ? "1" : "0";
    for (const auto& c : controls) rows.push_back({c, "", ""});
    for (const auto& f : fields) rows.push_back({f.first, f.second, ""});
    Control& chk = window.add(ControlKind::Check, "?Activa", "Seguridad por control activa");
    bind(chk, on);
    entry("?Grupo", "@s4", group);
    prompt("?Grupo:Prompt", "Grupo :", "?Grupo");
    // The model works on the window's own rows and on current, which the columns read; the code
    // entry is filled from current after a selection.
    auto list = std::make_shared<QueueListModel<SecurityRow>>(&rows, &current);
    list->columns = {{"Control", "@s40", [this] { return current.control; }},
                     {"Tabla", "@s8", [this] { return current.table; }},
                     {"Código", "@s25", [this] { return current.code; }}};
    Control& l = window.add(ControlKind::List, "?List", "");
    l.list = list;
    entry("?Codigo", "@s25", code);
    prompt("?Codigo:Prompt", "Código :", "?Codigo");
    // Those who may only look see the codes; the save checks the right again in any case.
    button("?Grabar", "&Grabar").enabled = maySecure(KRF.USUARIO.get(), app);
    button("?Close", "&Salir");
    // Loaded before the list is reset and its first row selected, so that the row and the code
    // entry start with the stored code.
    loadCodes();
    list->reset();
    if (!rows.empty()) list->select(0);
    code = current.code;
  }
  // Reads the codes of exactly the group typed, without the fallback to the blank group that
  // LEERSCC makes. A blank code here therefore means that the group has no code of its own, not
  // that no code applies to it.
  void loadCodes() {
    for (auto& r : rows) {
      std::vector<std::string> v;
      if (r.table.empty())
        r.code = queryRow("SELECT CODIGO FROM ZSYSCC WHERE APLICACION=:a AND PROCEDIMIENTO=:p AND CONTROL=:c AND GRUPO=:g",
                          {app, upper(proc), upper(r.control), trim(group)}, v) ? v[0] : "";
      else
        r.code = queryRow("SELECT CODIGO FROM ZSYSFC WHERE TABLA=:t AND CONTROL=:c AND GRUPO=:g",
                          {upper(r.table), upper(r.control), trim(group)}, v) ? v[0] : "";
    }
  }
  // The entry takes the code of the row now selected, so a code typed for the previous row and not
  // saved with ?Grabar is dropped.
  Level takeNewSelection(Control& c) override {
    code = current.code;
    return Level::Benign;
  }
  Level takeAccepted(Control& c) override {
    auto* list = static_cast<QueueListModel<SecurityRow>*>(window["?List"].list.get());
    if (c.name == "?Grupo") {
      loadCodes();
      list->refresh();
    } else if (c.name == "?Grabar") {
      // Asked at every save: the right may have been taken away since the window opened, and
      // the window may have been reached without asking.
      if (!maySecure(KRF.USUARIO.get(), app)) {
        noteAudit({audit::kRightRefused, trim(KRF.USUARIO.get()), "KRF045", "negado",
                   {{"procedimiento", proc}, {"motivo", "No tiene derecho a definir la seguridad"}}});
        message("No tiene derecho a definir la seguridad", "Definición de Seguridad", Icon::Exclamation);
        return Level::Benign;
      }
      long long i = list->selectedIndex();
      // The procedure's switch, the selected row's code and the audit entry are all written before
      // the one commit at the end.
      Transaction tr;
      execute("DELETE FROM ZSYSPR WHERE APLICACION=:a AND PROCEDIMIENTO=:p", {app, upper(proc)});
      execute("INSERT INTO ZSYSPR (APLICACION, PROCEDIMIENTO, SEGURIDAD) VALUES (:a,:p,:s)", {app, upper(proc), on});
      AuditDetails saved = {{"aplicacion", app}, {"activa", on}, {"grupo", trim(group)}};
      // The index is negative when no row is selected; then only the switch is saved, and the
      // audit entry names no control or code.
      if (i >= 0) {
        SecurityRow& r = rows[i];
        r.code = code;
        saved.push_back({"control", r.control});
        if (!r.table.empty()) saved.push_back({"tabla", r.table});
        saved.push_back({"codigo", trim(code)});
        if (r.table.empty()) {
          execute("DELETE FROM ZSYSCC WHERE APLICACION=:a AND PROCEDIMIENTO=:p AND CONTROL=:c AND GRUPO=:g",
                  {app, upper(proc), upper(r.control), trim(group)});
          // A blank code removes the row instead of storing blanks, because LEERSCC takes a
          // group's own row first. If everyone has "1 " and a group's code is blanked, the group
          // gets "1 " again; a stored blank row would answer two blanks and hide it.
          if (!trim(code).empty())
            execute("INSERT INTO ZSYSCC (APLICACION, PROCEDIMIENTO, CONTROL, GRUPO, CODIGO) VALUES (:a,:p,:c,:g,:k)",
                    {app, upper(proc), upper(r.control), trim(group), clip(code, 2)});
        } else {
          execute("DELETE FROM ZSYSFC WHERE TABLA=:t AND CONTROL=:c AND GRUPO=:g",
                  {upper(r.table), upper(r.control), trim(group)});
          // Without a row LEERSFC answers 25 blanks, so removing the row is enough to clear a
          // field's code.
          if (!trim(code).empty())
            execute("INSERT INTO ZSYSFC (TABLA, CONTROL, GRUPO, CODIGO) VALUES (:t,:c,:g,:k)",
                    {upper(r.table), upper(r.control), trim(group), clip(code, 25)});
        }
      }
      // Written before the commit: if this throws, the commit is not reached and the change is not
      // confirmed without its audit entry.
      writeAudit({audit::kSecuritySave, trim(KRF.USUARIO.get()), upper(proc), "ok", saved});
      tr.commit();
      list->refresh();
    } else if (c.name == "?Close") {
      postClose();
    }
    return Level::Benign;
  }
  std::vector<SecurityRow> rows;
  SecurityRow current;
  // app is already in upper case, while proc keeps its case for messages and is raised in each
  // statement; on holds "1" or "0", as the check box and ZSYSPR store it.
  std::string proc, app, on, group, code;
};

}  // namespace

void O_TRAERTF(const std::string& key, const std::string& application, const std::string& module,
               const std::string& procedure) {
  VersionWindow w(key, application, module, procedure);
  w.run();
}

// The window copies KRF.PROCESO and KRF.APLICACION when it is built, so every save goes to the
// procedure it was opened for; KRF.USUARIO is read again at each save.
void KRF045(const std::vector<std::string>& protectedControls,
            const std::vector<std::pair<std::string, std::string>>& protectedFields) {
  SecurityWindow w(protectedControls, protectedFields);
  w.run();
}

// Any end other than RequestCompleted gives back the caller's date untouched.
Date O_CALENDAR(Date date) {
  CalendarWindow w(date);
  int r = w.run();
  return r == RequestCompleted ? w.date : date;
}

}  // namespace zade
