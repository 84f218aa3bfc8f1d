// Zade:WinSlcEmp, "Empleados A Ahorros Colectivos": the candidates the collective programming
// found (QAHE), their marks and instalments, and the runs that delete the earlier plans or
// create the new ones; and Zade:FrmQAHE, "Cambiar Valor", the instalment of one candidate.
#include <algorithm>
#include <memory>

#include "collective/collective.h"
#include "collective/procedures.h"
#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/procedure_abort.h"
#include "suite/ui/list_model.h"

namespace zade {

namespace {

// Lets the clerk mark, adjust and process the candidates of a collective run. The shared queue
// QAHE is the one source of truth: marks, changed instalments and processing results are written
// there, and the selection window then reloads the copy its list shows. A run is first counted and
// confirmed, then carried out by processEntries, whose outcome decides the closing message and
// whether the window may close. The instalment form receives one entry and its position through
// ZGLO and writes the entry back to that position. Deposit date and class are shown read-only from
// GLO:F_I and the CHE record.
Control& dateShown(WindowManager& w, const std::string& name, const std::string& parent = "") {
  Control& c = w.window.add(ControlKind::Entry, name, "", parent);
  c.picture = "@d6.";
  c.load = [] { return std::to_string(GLO.F_I.get()); };
  c.readOnly = true;
  return c;
}

// Binds a read-only field to a column of CHE. It fetches nothing itself, so the class row must
// already be loaded, as continuar does before it opens the selection window.
Control& classShown(WindowManager& w, const std::string& name, const char* column, const std::string& picture) {
  Control& c = w.window.add(ControlKind::Entry, name);
  c.picture = picture;
  w.bindField(c, CHE.def(), column);
  c.readOnly = true;
  return c;
}

// Shows the candidates and runs the create and delete actions. Row indexes taken from the list are
// used directly on QAHE, so the copy in queue must keep the same order, which is why each change
// to QAHE here is followed by reload.
class WinSlcEmp : public ProcedureWindow {
 public:
  WinSlcEmp() : ProcedureWindow("Zade:WinSlcEmp") {
    protectedControls = {"?Button2", "?Button7", "?Button3", "?Button4", "?Button5", "?Cancel", "?Button6"};
  }

  void build() override {
    window.caption = "Empleados A Ahorros Colectivos";
    window.modal = true;
    window.alertedKeys.insert("Space");  // marks the highlighted row, as Enter does
    queue = ZGLO.QAHE.get();
    window.add(ControlKind::String, "?STRING1", "Fecha de Deposito :");
    dateShown(*this, "?GLO:F_I");
    classShown(*this, "?CHE:CLASE_AHE", "CLASE_AHE", "@s4");
    classShown(*this, "?CHE:DESCRIPCION", "DESCRIPCION", "@s30");
    window.add(ControlKind::Sheet, "?SHEET1");
    window.add(ControlKind::Tab, "?TAB1", "Empleados", "?SHEET1");
    model = std::make_shared<QueueListModel<QaheEntry>>(&queue, &current);
    model->pageSize = 20;
    // "Actual" is the instalment a new plan would get and "Anterior" that of the earlier plan.
    // Once a plan is created, processEntries sets both to the new instalment and fills in the new
    // plan number.
    model->columns = {{"Empleado", "@s20", [this] { return current.EMPLEADO; }},
                      {"Apellidos y Nombre", "@s35", [this] { return current.NOMBRE; }},
                      {"Mark", "@n3", [this] { return std::to_string(current.MARCA); }},
                      {"Actual", "@n14.2", [this] { return numberText(current.VALOR); }, "", "Valores"},
                      {"Anterior", "@n14.2", [this] { return numberText(current.VALORO); }, "", "Valores"},
                      {"Nro Ahorro", "@s12", [this] { return current.N_AHORRO; }, "", "Valores"}};
    window.add(ControlKind::List, "?LIST1", "", "?TAB1").list = model;
    button("?Button2", "Cambiar Valor").icon = "c.ico";
    button("?Button7", "Borrar Anteriores").icon = "b.ico";
    button("?Button3", "Desmarcar").icon = "MARK4.ICO";
    button("?Button4", "Invertir Marcas").icon = "MARK.ico";
    button("?Button5", "Procesar Marcados");
    button("?Cancel", "Salir").icon = "Exits.ico";
    button("?Button6", "Todos");
    window.add(ControlKind::Progress, "?GLO:TREG");
  }

  void initRest() override {
    model->reset();
    // The search leaves its last percentage in this shared variable, so it is cleared before the
    // bar is first shown.
    GLO.TREG = 0;
    showProgress();
    display();
  }

  Level accepted(Control& c) override {
    const std::string& n = c.name;
    if (n == "?LIST1") {
      toggleSelected();
    } else if (n == "?Button3" || n == "?Button4") {
      bool invert = n == "?Button4";
      ZGLO.QAHE.with([&](std::vector<QaheEntry>& q) {
        // Inverting turns 1 into 0 and anything else into 1; "Desmarcar" sets 0 throughout.
        // Entries already given a plan can be marked too, but a create run skips them.
        for (auto& e : q) e.MARCA = invert ? (e.MARCA == 1 ? 0 : 1) : 0;
      });
      reload();
    } else if (n == "?Button2") {
      changeValue();
    } else if (n == "?Button5") {
      // A marked run leaves the window open so that further groups can be marked and processed;
      // processEntries clears the marks it handled.
      if (confirmCreate(true)) processRun(false, true);
    } else if (n == "?Button6") {
      // The window closes only after a completed run; declining the question or a failed run keeps
      // it open with the queue intact.
      if (confirmCreate(false) && processRun(false, false)) postClose();
    } else if (n == "?Button7") {
      // Marks play no part in deleting: the run handles each entry that shows a plan number.
      if (confirmDelete()) processRun(true, false);
    }
    display();
    return Level::Benign;
  }

  Level windowEvent(const Event& e) override {
    // Enter on the list (a double click in the browser) is the list's accepted event; Space
    // toggles the mark as Enter does.
    if (e.type == EventType::Key && (e.key == "Enter" || e.key == "Space")) {
      toggleSelected();
      display();
      return Level::Benign;
    }
    return ProcedureWindow::windowEvent(e);
  }

 private:
  std::vector<QaheEntry> queue;  // what the list shows: QAHE as last read
  QaheEntry current;
  std::shared_ptr<QueueListModel<QaheEntry>> model;

  void reload() {
    queue = ZGLO.QAHE.get();
    model->refresh();
    // A delete run shortens the queue, so a highlight past the end goes back to the first row:
    // index 5 with three entries left becomes 0, and an empty queue gives -1, no selection.
    if (model->selected >= static_cast<long long>(queue.size())) model->selected = queue.empty() ? -1 : 0;
  }

  void toggleSelected() {
    long long i = model->selectedIndex();
    if (i < 0) return;
    ZGLO.QAHE.with([&](std::vector<QaheEntry>& q) {
      // The mark is changed in QAHE and not in the displayed copy, because entriesToCreate and
      // processEntries read it there. The bound check guards against an index beyond the shared
      // queue.
      if (i < static_cast<long long>(q.size())) q[static_cast<size_t>(i)].MARCA = q[static_cast<size_t>(i)].MARCA == 1 ? 0 : 1;
    });
    reload();
  }

  void changeValue() {
    long long i = model->selectedIndex();
    if (i < 0) return;
    // The form gets a copy of the entry and its position. Reloading afterwards needs no look at
    // the response, since a cancelled form has left QAHE unchanged.
    ZGLO.QAHE_ACTUAL = queue[static_cast<size_t>(i)];
    ZGLO.QAHE_PUNTERO = static_cast<int>(i);
    display();
    GLOBALREQUEST() = 0;
    GLOBALRESPONSE() = 0;
    callProcedure("ZADE:FRMQAHE");
    reload();
  }

  // One click acts on hundreds of employees: the clerk is told how many plans of which class
  // and instalment before anything is written. False when there is nothing to create or the
  // clerk declines.
  bool confirmCreate(bool markedOnly) {
    // Entries already given a plan in this window are not counted, so repeating a finished run
    // ends with a notice instead of a question about 0 plans.
    long n = collective::entriesToCreate(markedOnly);
    if (n == 0) {
      message(markedOnly ? "No hay empleados marcados sin ahorro creado en esta ventana."
                         : "Todos los empleados ya tienen su ahorro creado en esta ventana.",
              "Ahorros Colectivos", Icon::Information);
      return false;
    }
    std::string text = "¿Crear " + countText(n, "ahorro", "ahorros") + " de la clase " + trim(ZGLO.CLASEAHE.get()) +
                       ", " + instalmentsText(markedOnly) + "?";
    return message(text, "Ahorros Colectivos", Icon::Question, {Button::Yes, Button::No}, Button::No) == Button::Yes;
  }

  bool confirmDelete() {
    long n = collective::entriesToDelete();
    if (n == 0) {
      message("No hay ahorros anteriores por borrar.", "Ahorros Colectivos", Icon::Information);
      return false;
    }
    std::string text = "¿Borrar " + countText(n, "ahorro anterior", "ahorros anteriores") + " de la clase " +
                       trim(ZGLO.CLASEAHE.get()) + "?";
    return message(text, "Ahorros Colectivos", Icon::Question, {Button::Yes, Button::No}, Button::No) == Button::Yes;
  }

  static std::string countText(long n, const char* one, const char* many) {
    // A count of 0 takes the plural. The closing messages pass an empty singular because they word
    // the case of 1 as a whole sentence, where the verb changes as well.
    return trim(formatNumber(static_cast<double>(n), "@n14")) + " " + (n == 1 ? one : many);
  }

  static std::string amountText(double v) {
    // Decimals appear only when there are some: 25000.0 survives the trip through long long
    // unchanged and uses "@n18", while 25000.5 comes back as 25000, differs, and uses "@n18.2".
    // The amount must fit in a long long.
    return trim(formatNumber(v, v == static_cast<double>(static_cast<long long>(v)) ? "@n18" : "@n18.2"));
  }

  // "cuota 25,000", or the lowest and highest when "Cambiar Valor" made them differ.
  std::string instalmentsText(bool markedOnly) const {
    double low = 0, high = 0;
    bool any = false;
    for (const auto& e : ZGLO.QAHE.get()) {
      // This is the same choice of entries as in entriesToCreate, so the amounts and the count in
      // the question describe the same plans; change both together.
      if (e.PROCESADO || (markedOnly && e.MARCA != 1)) continue;
      // The first chosen entry sets both bounds, otherwise the starting 0 would always be the
      // lowest. Instalments 25000, 30000 and 20000 give low 25000, 25000, 20000 and high 25000,
      // 30000, 30000, so the text names 20000 and 30000.
      low = any ? std::min(low, e.VALOR) : e.VALOR;
      high = any ? std::max(high, e.VALOR) : e.VALOR;
      any = true;
    }
    if (low == high) return "cuota " + amountText(low);
    return "cuotas de " + amountText(low) + " a " + amountText(high);
  }

  void showProgress() {
    if (Control* c = window.find("?GLO:TREG")) c->progress = GLO.TREG.get();
  }

  // One processing run; true when it completed.
  bool processRun(bool deleteMode, bool markedOnly) {
    // Stays at zero counts and an empty notFound list if the run throws, so the code after the
    // handlers can use it either way.
    collective::RunOutcome out;
    bool done = false;
    try {
      out = collective::processEntries(deleteMode, markedOnly, [this](long visited, long of) {
        GLO.TREG = of > 0 ? static_cast<int>(static_cast<long long>(visited) * 100 / of) : 0;
        // Throwing here leaves processEntries before its commit and before it stores the queue
        // back, so a closing session does not leave half a run behind.
        if (currentSession().closing()) throw ProcedureAbort{"cierre"};
        // Repaints on each fiftieth entry and on the last one: 120 entries repaint at 50, 100 and
        // 120.
        if (visited % 50 != 0 && visited != of) return;
        showProgress();
        display();
        currentSession().desktop.touch();
      });
      done = true;
    } catch (const ConcurrencyError& e) {
      message(e.what(), "Atencion", Icon::Exclamation);
    } catch (const DbError& e) {
      // Nothing of the run was written: the transaction was undone and QAHE kept.
      logWarning(std::string("Proceso de ahorros colectivos deshecho: ") + e.what() + " " + e.driver);
      message(e.what(), "Atencion", Icon::Exclamation);
    }
    GLO.TREG = 0;
    showProgress();
    // The plans no longer there, told once the run is written: no message waits inside it.
    for (size_t k = 0; k < out.notFound.size(); ++k) message("NO UBICADO", "REVISE", Icon::Hand);
    // Must follow the run and precede the result message, so that the list behind it shows new
    // plan numbers, cleared marks and removed entries. After a failure it reads the unchanged
    // queue.
    reload();
    if (done) {
      display();
      if (deleteMode)
        message(out.deleted == 1 ? "Se borró 1 ahorro anterior." : "Se borraron " + countText(out.deleted, "", "ahorros anteriores."),
                "Ahorros Colectivos", Icon::Information);
      else
        message(out.created == 1 ? "Se creó 1 ahorro de la clase " + trim(ZGLO.CLASEAHE.get()) + "."
                                 : "Se crearon " + countText(out.created, "", "ahorros") + " de la clase " +
                                       trim(ZGLO.CLASEAHE.get()) + ".",
                "Ahorros Colectivos", Icon::Information);
    }
    return done;
  }
};

// Edits the instalment in a private copy of the entry, so leaving without "Aceptar" changes
// nothing. Accepting replaces the whole entry at the given position, which therefore must still
// hold the same employee; the modal window and the caller's reload afterwards keep the two in
// step.
class FrmQAHE : public ProcedureWindow {
 public:
  FrmQAHE() : ProcedureWindow("Zade:FrmQAHE") { protectedControls = {"?QAHE:VALOR", "?Button2", "?Cancel"}; }

  void build() override {
    entryNow = ZGLO.QAHE_ACTUAL.get();
    // Keeps the instalment as it was on opening, shown read-only beside the field that edits
    // entryNow.
    valor = entryNow.VALOR;
    window.caption = "Cambiar Valor";
    window.modal = true;
    window.add(ControlKind::String, "?STRING1", "Empleado :");
    entry("?QAHE:EMPLEADO", "@s20", entryNow.EMPLEADO).readOnly = true;
    entry("?QAHE:NOMBRE", "@s35", entryNow.NOMBRE).readOnly = true;
    classShown(*this, "?CHE:CLASE_AHE", "CLASE_AHE", "@s4");
    classShown(*this, "?CHE:DESCRIPCION", "DESCRIPCION", "@s30");
    dateShown(*this, "?GLO:F_I");
    window.add(ControlKind::String, "?STRING12", "Valor :");
    entry("?LOC:VALOR", "@n14.2", valor).readOnly = true;
    prompt("?PROMPT1", "Cuota :", "?QAHE:VALOR");
    entry("?QAHE:VALOR", "@n14.2", entryNow.VALOR);
    window.add(ControlKind::String, "?STRING13", "De ");
    button("?Button2", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
  }

  Level accepted(Control& c) override {
    if (c.name == "?Button2") {
      display();
      long pos = ZGLO.QAHE_PUNTERO.get();
      ZGLO.QAHE.with([&](std::vector<QaheEntry>& q) {
        // A position outside the queue is ignored, and the form still closes as completed.
        if (pos >= 0 && pos < static_cast<long>(q.size())) q[static_cast<size_t>(pos)] = entryNow;
      });
      response = RequestCompleted;
      postClose();
    }
    return Level::Benign;
  }

 private:
  QaheEntry entryNow;
  double valor = 0;
};

}  // namespace

void Zade_WinSlcEmp() { WinSlcEmp().run(); }
void Zade_FrmQAHE() { FrmQAHE().run(); }

}  // namespace zade
