// Zade:WinColectivas, "Seleccion Para Ahorros Colectivos": one savings class programmed for
// many employees at once. The user gives the class, instalment, deposit date and kind of
// instalment and the classification ranges; "Continuar" finds the candidates and hands them to
// the selection window, where the plans are created.
#include <algorithm>
#include <memory>

#include "collective/collective.h"
#include "collective/procedures.h"
#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/list_model.h"

namespace zade {

namespace {

// Collects the terms of a collective savings run and starts the search for its candidates. Entries
// go straight into shared variables through the controls' load and store functions; the ranges
// live in GLO:QCL, and the list shows a copy that reloadRanges must renew after a change. Editing
// a range hands a copy and its position to the range form through ZGLO. The last step runs in a
// fixed order: load the class into CHE, check the fields, build the condition, search, and open
// the selection window over QAHE if entries were found.
class WinColectivas : public ProcedureWindow {
 public:
  WinColectivas() : ProcedureWindow("Zade:WinColectivas") {
    protectedControls = {"?glo:claseahe", "?CallLookup", "?GLO:F_I", "?Button5", "?Button2", "?Button3", "?Cancel"};
  }

  void build() override {
    window.caption = "Seleccion Para Ahorros Colectivos";
    Control& klass = window.add(ControlKind::Entry, "?GLO:CLASEAHE");
    klass.picture = "@s12";
    klass.load = [] { return ZGLO.CLASEAHE.get(); };
    klass.store = [](const std::string& s) { ZGLO.CLASEAHE = utf8Clip(s, 12); };
    prompt("?GLO:CLASEAHE:PROMPT", "Clase de Ahorro :", "?GLO:CLASEAHE");
    button("?CallLookup", "...");
    Control& value = window.add(ControlKind::Entry, "?GLO:VALORAHE");
    value.picture = "@n14.2";
    value.load = [] { return numberText(ZGLO.VALORAHE.get()); };
    value.store = [](const std::string& s) { ZGLO.VALORAHE = storedNumber(s); };
    prompt("?GLO:VALORAHE:PROMPT", "Valor :", "?GLO:VALORAHE");
    Control& date = window.add(ControlKind::Entry, "?GLO:F_I");
    date.picture = "@d6.";
    date.load = [] { return std::to_string(GLO.F_I.get()); };
    // The date passes between control and variable as the text of its number; atoi turns text
    // without leading digits into 0, which continuar refuses.
    date.store = [](const std::string& s) { GLO.F_I = std::atoi(s.c_str()); };
    button("?Button5", "").icon = "calendar.ico";
    Control& kind = window.add(ControlKind::DropList, "?GLO:TIPO_CUOTA");
    // The variable keeps the first character of the chosen text.
    kind.choices = {{"P", "Periodica"},
                    {"E", "Exporadica"},
                    {"C", "Concepto Asociado"},
                    {"%", "% Salario Basico"},
                    {"D", "Dias de Salario Basico"}};
    kind.load = [] { return ZGLO.TIPO_CUOTA.get(); };
    kind.store = [](const std::string& s) { ZGLO.TIPO_CUOTA = clip(s, 1); };
    prompt("?GLO:TIPO_CUOTA:PROMPT", "Tipo Cuota :", "?GLO:TIPO_CUOTA");
    prompt("?PROMPT3", "Fecha Deposito :", "?GLO:F_I");
    window.add(ControlKind::Sheet, "?SHEET1");
    window.add(ControlKind::Tab, "?TAB1", "Indicar Forma de Clasificacion", "?SHEET1");
    // The model is given the addresses of qcl and current, so both must live as long as it is
    // used; the column functions read current.
    ranges = std::make_shared<QueueListModel<QclEntry>>(&qcl, &current);
    ranges->pageSize = 20;
    ranges->columns = {{"Prioridad", "@n3", [this] { return std::to_string(current.CNS); }},
                       {"Clasificacion", "@s20", [this] { return current.CLASIFICA; }},
                       {"Desde", "@s20", [this] { return current.DESDE; }},
                       {"Hasta", "@s20", [this] { return current.HASTA; }},
                       {"", "@s40", [this] { return current.CAMPO; }}};
    window.add(ControlKind::List, "?LIST1", "", "?TAB1").list = ranges;
    button("?Button2", "Indicar Clasificacion", "?TAB1");
    button("?Button3", "Continuar ");
    button("?Cancel", "Salir").icon = "Exits.ico";
    window.add(ControlKind::Progress, "?GLO:TREG");
    Control& name = window.add(ControlKind::Entry, "?GLO:NMBEMP");
    name.picture = "@s40";
    name.load = [] { return GLO.NMBEMP.get(); };
    name.readOnly = true;
  }

  Level openHook() override {
    // Ranges, kind and date start afresh on opening; class and instalment are not reset, so they
    // show what the shared variables already hold.
    GLO.QCL = std::vector<QclEntry>{};
    ZGLO.TIPO_CUOTA = "P";
    GLO.F_I = today();
    O_CREARQCL("EMP");
    reloadRanges();
    ranges->reset();
    display();
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    const std::string& n = c.name;
    if (n == "?GLO:CLASEAHE") {
      if (!isBlank(ZGLO.CLASEAHE.get()) || c.required) acceptClass();
    } else if (n == "?CallLookup") {
      CHE.CLASE_AHE = trim(ZGLO.CLASEAHE.get());
      if (callLookup("TNHE:BRWCHE") == RequestCompleted) ZGLO.CLASEAHE = CHE.CLASE_AHE;
    } else if (n == "?Button5") {
      display();
      GLO.F_I = O_CALENDAR(GLO.F_I.get());
    } else if (n == "?Button2") {
      editRange();
    } else if (n == "?Button3") {
      continuar();
    }
    display();
    return Level::Benign;
  }

 private:
  std::vector<QclEntry> qcl;  // what the list shows: GLO:QCL as last read
  QclEntry current;
  std::shared_ptr<QueueListModel<QclEntry>> ranges;

  void reloadRanges() {
    // The copy is assigned into the same vector, so the address given to the model stays good, and
    // it must be complete before refresh.
    qcl = GLO.QCL.get();
    ranges->refresh();
  }

  bool fetchClass() {
    // The key is set after clear, which would blank it. A found row stays in CHE, the record the
    // selection window's class fields are bound to; a failed fetch empties it, so acceptClass puts
    // the typed code back before the lookup.
    fm(CHE).clear();
    CHE.CLASE_AHE = trim(ZGLO.CLASEAHE.get());
    if (fm(CHE).fetch()) return true;
    fm(CHE).clear();
    return false;
  }

  void acceptClass() {
    if (fetchClass()) return;
    CHE.CLASE_AHE = trim(ZGLO.CLASEAHE.get());
    if (callLookup("TNHE:BRWCHE") == RequestCompleted) {
      ZGLO.CLASEAHE = CHE.CLASE_AHE;
    } else {
      window.select("?GLO:CLASEAHE");
    }
  }

  void editRange() {
    long long i = ranges->selectedIndex();
    if (i < 0) return;
    // The sort can move the range, so its classification is kept to find it again. With sort
    // numbers 1, 2, 3, giving the third priority 1 leaves 1, 2, 1; the stable sort places it after
    // the other 1, and the highlight goes from index 2 to 1.
    std::string edited = qcl[static_cast<size_t>(i)].CLASIFICA;
    ZGLO.QCLBUF = qcl[static_cast<size_t>(i)];
    ZGLO.QCLPOS = static_cast<int>(i);
    display();
    GLOBALREQUEST() = 0;
    GLOBALRESPONSE() = 0;
    callProcedure("ZADE:FRMQCL");
    // The queue in the order of its sort numbers, the edited range in its place.
    GLO.QCL.with([](std::vector<QclEntry>& q) {
      std::stable_sort(q.begin(), q.end(), [](const QclEntry& a, const QclEntry& b) { return a.ORDEN < b.ORDEN; });
    });
    reloadRanges();
    // The highlight follows the range just edited to its new place.
    for (size_t k = 0; k < qcl.size(); ++k)
      if (qcl[k].CLASIFICA == edited) ranges->select(static_cast<long long>(k));
  }

  void repaint(long done, long of) {
    // Widening to long long before multiplying keeps large counts from overflowing: 250 of 1200
    // gives 25000 / 1200 = 20. A total of 0 gives 0 rather than a division by zero.
    GLO.TREG = of > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / of) : 0;
    // Tested for each row, ahead of the hundredth-row check, so a closing session ends the search
    // at the next employee; as the exception leaves the loop, the search's OpenStatement closes
    // the query.
    if (currentSession().closing()) throw ProcedureAbort{"cierre"};
    if (done % 100 != 0) return;
    if (Control* c = window.find("?GLO:TREG")) c->progress = GLO.TREG.get();
    display();
    currentSession().desktop.touch();
  }

  void continuar() {
    display();
    if (!fetchClass()) {
      message("Clase de Ahorro No Encontrado ", "Revise", Icon::Exclamation);
      window.select("?GLO:CLASEAHE");
      return;
    }
    if (isBlank(ZGLO.CLASEAHE.get()) || ZGLO.VALORAHE.get() <= 0 || GLO.F_I.get() <= 0) {
      message("Diligencie campos ", "Revise", Icon::Exclamation);
      window.select("?GLO:CLASEAHE");
      return;
    }
    std::vector<QclEntry> q = GLO.QCL.get();
    // This is only a notice: without ranges the search still runs, over every employee whose
    // ESTADO is blank.
    if (collective::noClassification(q)) message("No Indico Clasificacion", "Continue", Icon::Exclamation);
    collective::buildCondition(q);
    ODRIVERPEGAR("");
    long found = 0;
    try {
      found = collective::searchCandidates([this](long done, long of) { repaint(done, of); });
    } catch (const DbError& e) {
      stopMessage(std::string(e.what()) + " " + e.driver);
    }
    // repaint updates the bar only on each hundredth row, so the last percentage is put in here.
    if (Control* c = window.find("?GLO:TREG")) c->progress = GLO.TREG.get();
    if (found > 0) {
      display();
      GLOBALREQUEST() = 0;
      GLOBALRESPONSE() = 0;
      callProcedure("ZADE:WINSLCEMP");
      // The selection window works from QAHE and not from these texts; the next "Continuar" builds
      // them again.
      GLO.ORDEN = "";
      GLO.FILTRADO = "";
      GLO.NMBEMP = "";
      GLO.TREG = 0;
      if (Control* c = window.find("?GLO:TREG")) c->progress = 0;
      display();
    } else {
      message("No hay Registros Para Programacion Colectiva", "Revise", Icon::Hand);
    }
  }
};

}  // namespace

void Zade_WinColectivas() { WinColectivas().run(); }

}  // namespace zade
