// ZADE:WININTERESES, where the clerk chooses the payroll period, the savings classes, an
// employee range and classification ranges; previews the interest of the period's plans;
// sends it to the payroll (asking first, with the count and the total); and undoes an
// earlier sending of the period while the payroll has not accumulated it.
#include <algorithm>

#include "interest/interest_run.h"
#include "interest/interest_send.h"
#include "interest/interest_texts.h"
#include "interest/procedures.h"
#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/classification_window.h"
#include "suite/core/dates.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/list_model.h"

namespace zade {

namespace {

using namespace interest;

// The classifications of the employee a period's plans may be chosen by; the payroll is the
// period's own and the class has its list.
const std::vector<std::pair<const char*, const char*>> kClassifications = {
    {"Area", "Emp:Area"},       {"Departamento", "Emp:Dpto"}, {"Centro Costo", "Emp:CCosto"},
    {"Oficio", "Emp:Oficio"},   {"Ubicacion", "Emp:Ubicacion"}, {"Grupo", "Emp:Grupo"},
    {"Subgrupo", "Emp:SubGrupo"},
};

// One row of the savings class list. MARCA is 1 for a marked class and 0 for an unmarked one;
// toggleClass() flips it and chooseSelection() passes on the codes of the rows where it is 1.
struct ClassEntry {
  std::string CLASE_AHE;
  long MARCA = 0;
  std::string DESCRIPCION;
};

// Preview, sending and undoing all start with chooseSelection(), which checks the typed period and
// rebuilds the session's selection. They go on only if it returns true, so each works on what the
// window shows at that moment and not on an earlier choice.
class WinIntereses : public ClassifiedSelectionWindow {
 public:
  WinIntereses() : ClassifiedSelectionWindow("Zade:WinIntereses", kClassifications) {
    protectedControls = {"?Button1", "?Button2", "?VistaPrevia", "?Enviar", "?Deshacer", "?Cancelar"};
  }

  // The frame calls this once access is granted, and applies per-control security afterwards, so
  // the protected buttons must be created here. The classes are read first because the list model
  // below shows them.
  void build() override {
    readClasses();
    startQueue();

    window.caption = "Intereses de Ahorros a Nómina";
    prompt("?PROMPT:NOMINA", "Nómina (Tipo / Clase) :", "?CPR:TIPO_NOM");
    entry("?CPR:TIPO_NOM", "@s4", tipo_);
    entry("?CPR:CLASE_NOM", "@s4", clase_);
    button("?BUTTON1", "...");
    prompt("?PROMPT:PERIODO", "Año / Mes / Periodo :", "?CPR:ANO");
    entry("?CPR:ANO", "@s4", ano_);
    entry("?CPR:MES", "@s2", mes_);
    entry("?CPR:PERIODO", "@s2", periodo_);
    window.add(ControlKind::String, "?LOC:FECHAS", "");
    prompt("?PROMPT:EMPLEADO", "Empleado Desde :", "?LOC:EMP_D");
    entry("?LOC:EMP_D", "@s20", empFrom_);
    prompt("?PROMPT:HASTA", "Hasta :", "?LOC:EMP_H");
    entry("?LOC:EMP_H", "@s20", empTo_);

    window.add(ControlKind::Sheet, "?SHEET1");
    window.add(ControlKind::Tab, "?TAB1", "Clases de Ahorro", "?SHEET1");
    // The model is given the addresses of classList_ and classCurrent_, and the columns read
    // classCurrent_ rather than the vector. Both members must therefore live as long as the model.
    classes_ = std::make_shared<QueueListModel<ClassEntry>>(&classList_, &classCurrent_);
    classes_->pageSize = 10;
    // A marked class shows the mark; none marked means every class.
    classes_->columns = {{"", "@s1", [this] { return std::string(classCurrent_.MARCA == 1 ? "✔" : ""); }},
                         {"Clase", "@s4", [this] { return classCurrent_.CLASE_AHE; }},
                         {"Descripción", "@s30", [this] { return classCurrent_.DESCRIPCION; }}};
    classes_->reset();
    window.add(ControlKind::List, "?LISTCHE", "", "?TAB1").list = classes_;
    window.add(ControlKind::Tab, "?TAB2", "Indicar Forma de Clasificacion", "?SHEET1");
    addClassificationListOn("?TAB2", 10, "?BUTTON2", false);

    button("?VISTAPREVIA", "Vista Previa").icon = "imprimir.ico";
    button("?ENVIAR", "Enviar a Nómina").icon = "Aceptar.ICO";
    button("?DESHACER", "Deshacer Envío");
    button("?CANCELAR", "Cancelar").icon = "cancelar.ico";
    window.select("?CPR:TIPO_NOM");
  }

  // Names are compared in upper case, so the case a control was declared with does not matter. The
  // frame's own closing answers to "?Cancel" and "?Close", not to "?CANCELAR", which is why that
  // button posts the close itself.
  Level accepted(Control& c) override {
    std::string n = upper(c.name);
    if (n == "?CPR:TIPO_NOM" || n == "?CPR:CLASE_NOM" || n == "?CPR:ANO" || n == "?CPR:MES" ||
        n == "?CPR:PERIODO") {
      showPeriod();
    } else if (n == "?BUTTON1") {
      lookUpPayroll();
    } else if (n == "?LISTCHE") {
      toggleClass();
    } else if (n == "?BUTTON2") {
      editClassification();
    } else if (n == "?VISTAPREVIA") {
      // The preview is called by name without arguments; what it needs is in the session's
      // selection, which chooseSelection() has just filled.
      if (chooseSelection()) callProcedure("ZADE:RPTINTERESES");
      display();
    } else if (n == "?ENVIAR") {
      send();
    } else if (n == "?DESHACER") {
      undo();
    } else if (n == "?CANCELAR") {
      postClose();
    }
    return Level::Benign;
  }

  // A class is marked with Enter or a double click on its row.
  Level windowEvent(const Event& e) override {
    if (e.type == EventType::Key && e.key == "Enter" && upper(e.control) == "?LISTCHE") {
      toggleClass();
      return Level::Benign;
    }
    return ProcedureWindow::windowEvent(e);
  }

 private:
  // The query is closed on both paths, and on a failure before the message is shown. Each class
  // starts unmarked.
  void readClasses() {
    FileManager& f = fm(CHE);
    try {
      f.sqlText("SELECT * FROM CHE ORDER BY CHE.CLASE_AHE");
      while (f.next()) classList_.push_back({trim(CHE.CLASE_AHE), 0, trim(CHE.DESCRIPCION)});
      f.closeSql();
    } catch (const DbError& e) {
      f.closeSql();
      stopMessage(std::string(e.what()) + " " + e.driver);
    }
  }

  // Builds the period from the entries without checking it. A month typed as "5" becomes "05" and
  // "12" stays as it is; an empty one stays empty, so the callers can still tell that it is
  // missing.
  Period typedPeriod() const {
    Period p;
    p.tipo = upper(trim(tipo_));
    p.clase = upper(trim(clase_));
    p.ano = trim(ano_);
    p.mes = trim(mes_);
    p.periodo = trim(periodo_);
    // Months and periods are kept with two digits.
    if (p.mes.size() == 1) p.mes = "0" + p.mes;
    if (p.periodo.size() == 1) p.periodo = "0" + p.periodo;
    return p;
  }

  // The dates stay blank until type, year, month and period are all typed; the payroll class may
  // be empty. readPeriod() runs as the condition, so it has filled start and end before they are
  // formatted.
  void showPeriod() {
    Period p = typedPeriod();
    std::string text;
    if (!p.tipo.empty() && !p.ano.empty() && !p.mes.empty() && !p.periodo.empty())
      text = readPeriod(p) ? "Del " + formatNumber(p.start, "@d6.") + " al " + formatNumber(p.end, "@d6.")
                           : "Periodo no existe";
    window["?LOC:FECHAS"].text = text;
    display();
  }

  // The typed values go into the NOM buffer before the lookup opens. The entries take the buffer's
  // values back only when the result is 1, so a cancelled lookup leaves them as typed.
  void lookUpPayroll() {
    NOM.TIPO_NOM = tipo_;
    NOM.CLASE_NOM = clase_;
    if (callLookup("NOM:SLCNOM") == 1) {
      tipo_ = trim(NOM.TIPO_NOM);
      clase_ = trim(NOM.CLASE_NOM);
    }
    showPeriod();
  }

  void toggleClass() {
    long long at = classes_->selectedIndex();
    // A negative index means no row is selected; it must be stopped here, before the cast to
    // size_t turns it into a huge position.
    if (at < 0) return;
    // A reference, so the flip changes the row in the vector itself. The list's index is used
    // directly, so classList_ must keep the order the list shows.
    long& mark = classList_[static_cast<size_t>(at)].MARCA;
    mark = mark == 1 ? 0 : 1;
    classes_->refresh();
  }

  // The selection of the window into the session's, for the preview and the sending; false,
  // with the user told why, when the period cannot be used.
  bool chooseSelection() {
    Selection& s = currentSelection();
    // Emptied first because classes and classifications are appended below; without this, a second
    // preview would add to the first one's choices. On a false return the selection may be half
    // filled, so callers must not use it.
    s = Selection{};
    s.period = typedPeriod();
    if (s.period.tipo.empty() || s.period.ano.empty() || s.period.mes.empty() || s.period.periodo.empty()) {
      message("Indique la nómina y el periodo", "Revise", Icon::Exclamation);
      return false;
    }
    if (!readPeriod(s.period)) {
      message("El periodo " + s.period.text() + " no existe", "Revise", Icon::Exclamation);
      return false;
    }
    // The dates come from the readPeriod() call above, so this check cannot go before it. A start
    // of zero or less counts as no date; a period that starts and ends on the same day passes.
    if (s.period.start <= 0 || s.period.end < s.period.start) {
      message("El periodo " + s.period.text() + " no tiene fechas válidas", "Revise", Icon::Exclamation);
      return false;
    }
    for (const ClassEntry& e : classList_)
      if (e.MARCA == 1) s.classes.push_back(e.CLASE_AHE);
    s.employeeFrom = trim(empFrom_);
    s.employeeTo = trim(empTo_);
    for (const QclEntry& row : queue())
      if (row.CNS > 0) s.classifications.push_back(row);
    return true;
  }

  // The interest's sending must be its own: the savings' sending code means to the register
  // that the period's plans may no longer change.
  bool sendingUsable(const Settings& settings) {
    // Tested before the comparison below, since two empty codes would compare equal and the user
    // would get the wrong explanation.
    if (settings.sending.empty()) {
      message("Envio de intereses no definido", "Atencion", Icon::Exclamation);
      return false;
    }
    // Both codes are put in upper case, so "abc" and "ABC" count as the same sending.
    if (upper(settings.sending) == upper(trim(GLO.ENVIO.get()))) {
      message("El envio de intereses (" + settings.sending + ") no puede ser el mismo de los ahorros", "Atencion",
              Icon::Exclamation);
      return false;
    }
    return true;
  }

  // Nothing is sent until the period, the sending code, the earlier sending and the totals have
  // been checked and the user has answered yes.
  void send() {
    if (!chooseSelection()) return;
    Settings settings = Settings::read();
    if (!sendingUsable(settings)) return;
    const Selection& s = currentSelection();
    if (periodSent(s.period, settings.sending)) {
      message("Los intereses del periodo " + s.period.text() +
                  " ya fueron enviados a nómina. Deshaga el envío para enviarlos de nuevo",
              "Atencion", Icon::Hand);
      return;
    }
    // These are the figures the user is asked to accept. They are also handed to sendToPayroll(),
    // whose Changed outcome reports that the savings moved while the question was open.
    Totals t = computeTotals(s, settings);
    if (t.plans == 0) {
      message("No hay intereses por enviar en el periodo " + s.period.text(), "Atencion", Icon::Exclamation);
      return;
    }
    std::string question = "¿Enviar a nómina los intereses de " + std::to_string(t.plans) +
                           (t.plans == 1 ? " ahorro" : " ahorros") + " por " + amountText(t.interest);
    if (t.withholding > 0) question += " con retención de " + amountText(t.withholding);
    question += " en el periodo " + s.period.text() + "?";
    // No is the default button, and any answer but Yes leaves before sendToPayroll() is called.
    if (message(question, "Enviar a Nómina", Icon::Question, {Button::Yes, Button::No}, Button::No) != Button::Yes)
      return;
    Totals sent;
    // AlreadySent and Nothing are handled again although both were checked above, because another
    // user may act while the question waits. The success message uses the totals in sent, not the
    // ones in t.
    switch (sendToPayroll(s, settings, t, sent)) {
      case SendOutcome::Sent:
        message("Se enviaron a nómina los intereses de " + std::to_string(sent.plans) +
                    (sent.plans == 1 ? " ahorro" : " ahorros") + " por " + amountText(sent.interest),
                "Enviar a Nómina", Icon::Information);
        break;
      case SendOutcome::AlreadySent:
        message("Los intereses del periodo " + s.period.text() + " ya fueron enviados a nómina", "Atencion",
                Icon::Hand);
        break;
      case SendOutcome::Nothing:
        message("No hay intereses por enviar en el periodo " + s.period.text(), "Atencion", Icon::Exclamation);
        break;
      case SendOutcome::Changed:
        message("Los ahorros o sus acumulados cambiaron mientras se preguntaba; no se envio nada. Revise la vista "
                "previa y envie de nuevo",
                "Atencion", Icon::Exclamation);
        break;
    }
    display();
  }

  void undo() {
    if (!chooseSelection()) return;
    Settings settings = Settings::read();
    // A reference into the session's selection, not a copy. Only this period and the settings go
    // to undoSending(); the marked classes and the employee range are not passed.
    const Period& p = currentSelection().period;
    if (!periodSent(p, settings.sending)) {
      message("Los intereses del periodo " + p.text() + " no han sido enviados a nómina", "Atencion",
              Icon::Exclamation);
      return;
    }
    if (message("¿Deshacer el envío de intereses del periodo " + p.text() + "? Se borran sus novedades",
                "Deshacer Envío", Icon::Question, {Button::Yes, Button::No}, Button::No) != Button::Yes)
      return;
    long removed = 0;
    // NotSent can still come back after the check above if someone else undid the sending during
    // the question. On success, removed gives the count shown, with the singular wording for 1.
    switch (undoSending(p, settings, removed)) {
      case UndoOutcome::Undone:
        message("Se deshizo el envío de intereses del periodo " + p.text() + ": " + std::to_string(removed) +
                    (removed == 1 ? " novedad borrada" : " novedades borradas"),
                "Deshacer Envío", Icon::Information);
        break;
      case UndoOutcome::NotSent:
        message("Los intereses del periodo " + p.text() + " no han sido enviados a nómina", "Atencion",
                Icon::Exclamation);
        break;
      case UndoOutcome::Accumulated:
        message("La nómina ya acumuló los intereses del periodo " + p.text() + "; el envío no se puede deshacer",
                "Atencion", Icon::Hand);
        break;
    }
    display();
  }

  // The entries are bound to these strings and they hold the text as typed; trimming, upper case
  // and the two digits are applied only when they are read.
  std::string tipo_, clase_, ano_, mes_, periodo_, empFrom_, empTo_;
  std::vector<ClassEntry> classList_;
  ClassEntry classCurrent_;
  std::shared_ptr<QueueListModel<ClassEntry>> classes_;
};

}  // namespace

// The window is a temporary that lasts until run() returns, so typed values and marks go with it,
// while the session's selection stays.
void Zade_WinIntereses() { WinIntereses().run(); }

}  // namespace zade
