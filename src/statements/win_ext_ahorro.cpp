// ZADE:WINEXTAHORRO, where the user chooses the plans that get a statement (classifications
// with a priority and a range), their order, the date they start from, and whether they are
// set against the employee's loans of the marked loan classes; it then starts the statement.
#include <algorithm>
#include <stdexcept>

#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/classification_window.h"
#include "statements/procedures.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/errors.h"
#include "suite/runtime/procedures.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/list_model.h"

namespace zade {

namespace {

const std::vector<std::pair<const char*, const char*>> kClassifications = {
    {"Nomina", "Emp:tipo_nom,Emp:clase_nom"},
    {"Empleado", "Emp:Empleado"},
    {"Area", "Emp:Area"},
    {"Departamento", "Emp:Dpto"},
    {"Centro Costo", "Emp:CCosto"},
    {"Oficio", "Emp:Oficio"},
    {"Ubicacion", "Emp:Ubicacion"},
    {"Grupo", "Emp:Grupo"},
    {"Subgrupo", "Emp:SubGrupo"},
    {"Clase de Ahorro", "ahe:clase_ahe"},
    {"Nro del Ahorro", "ahe:n_ahorro"},
};

struct LoanClassEntry {
  std::string CLASE_PRE;
  long MARCA = 0;
  std::string DESCRIPCION;
};

class WinExtAhorro : public ClassifiedSelectionWindow {
 public:
  WinExtAhorro() : ClassifiedSelectionWindow("Zade:WinExtAhorro", kClassifications) {
    protectedControls = {"?GLO:F_I", "?Button4", "?Button2", "?Procesar", "?Cancelar"};
  }

  void build() override {
    // The loan classes, once, all unmarked.
    try {
      FileManager& f = fm(CMP);
      f.sqlText(" SELECT CLASE_PRE,DESCRIPCION FROM CMP ");
      while (f.next()) loanClasses_.push_back({CMP.CLASE_PRE, 0, CMP.DESCRIPCION});
      f.closeSql();
    } catch (const DbError& e) {
      fm(CMP).closeSql();
      stopMessage(e.driver);
    }
    fI_ = today();
    startQueue();

    window.caption = "Seleccion de Campos Para Extractos Ahorros";
    window.alertedKeys.insert("Space");  // marks a loan class, as Enter does
    addPageBreakCheck();
    Control& rango = window.add(ControlKind::Check, "?GLO:RANGOF", "En rango de Fechas");
    rango.load = [] { return std::string(ZGLO.RANGOF.get() == 1 ? "1" : "0"); };
    rango.store = [](const std::string& v) { ZGLO.RANGOF = v == "1" ? 1 : 0; };
    Control& inc = window.add(ControlKind::Check, "?LOC:INC_MSP", "Incluir Préstamos");
    inc.load = [this] { return std::string(incMsp_ ? "1" : "0"); };
    inc.store = [this](const std::string& v) { incMsp_ = v == "1"; };
    Control& res = window.add(ControlKind::Check, "?LOC:RESUMIDO", "Resumido");
    res.load = [this] { return std::string(resumido_ ? "1" : "0"); };
    res.store = [this](const std::string& v) { resumido_ = v == "1"; };
    prompt("?PROMPT1", "A partir Del :", "?GLO:F_I");
    entry("?GLO:F_I", "@d6.", fI_);
    button("?BUTTON4", "...");
    addClassificationList(15, "?BUTTON2");
    window.add(ControlKind::Sheet, "?SHEET2");
    window.add(ControlKind::Tab, "?TAB2", "Préstamos", "?SHEET2");
    loans_ = std::make_shared<QueueListModel<LoanClassEntry>>(&loanClasses_, &loanCurrent_);
    loans_->pageSize = 10;
    // The mark shows as the list's icon 1, "~aceptar.ico", beside the class.
    loans_->columns = {{"", "@s1", [this] { return std::string(loanCurrent_.MARCA == 1 ? "✔" : ""); }},
                       {"Clase", "@s4", [this] { return loanCurrent_.CLASE_PRE; }},
                       {"Descripción", "@s30", [this] { return loanCurrent_.DESCRIPCION; }}};
    loans_->reset();
    window.add(ControlKind::List, "?LISTCMP", "", "?TAB2").list = loans_;
    button("?PROCESAR", "Continuar con Informe").icon = "imprimir.ico";
    button("?CANCELAR", "Cancelar").icon = "cancelar.ico";
    window.select("?LIST1");
  }

  Level openHook() override {
    showDates();
    showLoans();
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    std::string n = upper(c.name);
    if (n == "?GLO:RANGOF") {
      showDates();
    } else if (n == "?LOC:INC_MSP") {
      showLoans();
    } else if (n == "?BUTTON4") {
      Date d = O_CALENDAR(fI_);
      if (d > 0) fI_ = d;
      window.display();
    } else if (n == "?BUTTON2") {
      editClassification();
    } else if (n == "?LISTCMP") {
      toggleMark();
    } else if (n == "?PROCESAR") {
      runReport();
    } else if (n == "?CANCELAR") {
      postClose();
    }
    return Level::Benign;
  }

  // A loan class is accepted (its mark toggled) with Enter, Space or a double click on its row.
  Level windowEvent(const Event& e) override {
    if (e.type == EventType::Key && (e.key == "Enter" || e.key == "Space") && upper(e.control) == "?LISTCMP") {
      toggleMark();
      return Level::Benign;
    }
    return ProcedureWindow::windowEvent(e);
  }

 private:
  void toggleMark() {
    long long at = loans_->selectedIndex();
    if (at < 0) return;
    long& mark = loanClasses_[static_cast<size_t>(at)].MARCA;
    mark = mark == 1 ? 0 : 1;
    loans_->refresh();
  }

  void showDates() {
    bool on = ZGLO.RANGOF.get() == 1;
    for (const char* name : {"?PROMPT1", "?GLO:F_I", "?BUTTON4"}) window[name].visible = on;
  }
  // The loans' own choices show only while loans are included; the window grows for them.
  void showLoans() {
    window["?LOC:RESUMIDO"].visible = incMsp_;
    window["?SHEET2"].visible = incMsp_;
    window["?SHEET2"].layout = incMsp_ ? "height:320" : "height:220";
  }

  void runReport() {
    std::optional<bool> any = takeSelection("Atencion Todos");
    if (!any) return;
    if (!*any) {
      // The statement then covers every plan, in the employees' order.
      GLO.FILTRADO = "";
      GLO.ORDEN = "Emp:Apellido,Emp:Nombre";
    }
    GLO.F_I = fI_;
    if (!incMsp_) {
      callProcedure("ZADE:RPTEXTAHE");
    } else {
      std::string list;
      for (const LoanClassEntry& e : loanClasses_)
        if (e.MARCA == 1) list += FNSQLFMT(e.CLASE_PRE) + ",";
      if (!list.empty()) list.pop_back();
      callProcedure(resumido_ ? "ZADE:RPTEXTAHE_TIPO_NOM" : "ZADE:RPTEXTAHE_MSP", {trim(list)});
    }
    reportDone();
  }

  std::vector<LoanClassEntry> loanClasses_;
  LoanClassEntry loanCurrent_;
  std::shared_ptr<QueueListModel<LoanClassEntry>> loans_;
  int32_t fI_ = 0;
  bool incMsp_ = false, resumido_ = false;
};

}  // namespace

void Zade_WinExtAhorro() { WinExtAhorro().run(); }

}  // namespace zade
