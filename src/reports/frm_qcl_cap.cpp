// TNHE:FRMQCLCAP, "Asignar Clasificacion": edits one row of the classification queue GLO:QCL,
// its priority and its range. The caller leaves the row and its place in the queue in
// ZGLO.QCLBUF and ZGLO.QCLPOS; "Aceptar" writes it back there, "Cancelar" leaves the queue as
// it was. A typed code of a coded classification is checked against its table and, when it
// does not exist, the matching list opens; the "..." buttons open the list (or, for the date
// classifications, the calendar) directly. Nothing here belongs to one report, so every window
// that ranges by classifications calls it by name.
#include <cstdlib>
#include <string>

#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/procedures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/shared_vars.h"
#include "suite/services/security.h"

namespace zade {

namespace {

enum class Kind { Payroll, Job, Structure, Employee, Concept, SavingsClass, Date, Plain, Other };

Kind kindOf(const std::string& classification) {
  std::string c = upper(trim(classification));
  if (c == "NOMINA") return Kind::Payroll;
  if (c == "OFICIO") return Kind::Job;
  for (const char* s : {"AREA", "DEPTO", "CCOSTO", "UBICACION", "GRUPO", "SUBGRUPO", "NIVEL", "CLASEEMPLEADO",
                        "DIVISION", "SUBDIVISION", "PROYECTO", "SUCURSAL", "SECCION"})
    if (c == s) return Kind::Structure;
  if (c == "EMPLEADO") return Kind::Employee;
  if (c == "CONCEPTO") return Kind::Concept;
  if (c == "CLASE DE AHORRO") return Kind::SavingsClass;
  if (c == "FECHA DEL DEPOSITO" || c == "FECHA DEL ULT AHORRO") return Kind::Date;
  if (c == "NRO DEL AHORRO" || c == "TIPO DE CUOTA" || c == "VLR DE LA CUOTA" || c == "ACUMULADO") return Kind::Plain;
  return Kind::Other;
}

// The value as a day number when it is one (the digits the calendar writes), else 0.
Date dayNumberIn(const std::string& v) {
  std::string t = trim(v);
  if (t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<Date>(std::atol(t.c_str()));
}

class FrmQCLCap : public ProcedureWindow {
 public:
  FrmQCLCap() : ProcedureWindow("Tnhe:FrmQCLCap") {
    protectedControls = {"?QCL:DESDE", "?Button3", "?QCL:HASTA", "?Button4", "?Button2", "?Cancel"};
    row = ZGLO.QCLBUF.get();
    position = ZGLO.QCLPOS.get();
    kind = kindOf(row.CLASIFICA);
  }

  void build() override {
    window.caption = "Asignar Clasificacion";
    window.add(ControlKind::String, "?STRING1", "Clasificacion :");
    display("?QCL:CLASIFICA", "@s20", [this] { return row.CLASIFICA; });
    prompt("?GLO:QCL:CNS:PROMPT", "Prioridad", "?QCL:CNS");
    Control& cns = window.add(ControlKind::Spin, "?QCL:CNS");
    cns.picture = "@n3";
    cns.prompt = "?GLO:QCL:CNS:PROMPT";
    bind(cns, row.CNS);
    display("?QCL:CAMPO", "@s40", [this] { return row.CAMPO; });
    window.add(ControlKind::String, "?STRING4", "Desde");
    window.add(ControlKind::String, "?STRING5", "Hasta");
    entry("?QCL:DESDE", "@s20", row.DESDE);
    button("?Button3", "...");
    display("?GLO:F_DESDE", "@D6.", [] { return std::to_string(ZGLO.F_DESDE.get()); });
    entry("?QCL:HASTA", "@s20", row.HASTA);
    button("?Button4", "...");
    display("?GLO:F_HASTA", "@D6.", [] { return trim(ZGLO.F_HASTA.get()); });
    button("?Button2", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
    window.select("?QCL:CNS");
  }

  Level openHook() override {
    window["?GLO:F_DESDE"].visible = false;
    window["?GLO:F_HASTA"].visible = false;
    showButtons(true);
    if (kind == Kind::Structure) {
      showButtons(false);
      if (!trim(VERDTR(row.CLASIFICA)).empty()) {
        row.POR_COMPANIA = DTR.POR_COMPANIA;
        showButtons(true);
      }
    } else if (kind == Kind::Date) {
      showButtons(true);
      window["?GLO:F_DESDE"].visible = true;
      window["?GLO:F_HASTA"].visible = true;
    } else if (kind == Kind::Plain) {
      showButtons(false);
    }
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    const std::string& n = c.name;
    if (n == "?QCL:DESDE") {
      if (checkTyped(row.DESDE, n)) correctHasta();
    } else if (n == "?QCL:HASTA") {
      checkTyped(row.HASTA, n);
    } else if (n == "?Button3") {
      if (choose(row.DESDE, &ZGLO.F_DESDE, nullptr)) correctHasta();
    } else if (n == "?Button4") {
      choose(row.HASTA, nullptr, &ZGLO.F_HASTA);
    } else if (n == "?Button2") {
      row.ORDEN = row.CNS;
      row.ORDEN_TEXTO = clip(row.CLASIFICA, 20);
      if (trim(row.HASTA).empty()) row.HASTA = std::string(20, '9');
      GLO.QCL.with([this](std::vector<QclEntry>& q) {
        if (position >= 0 && position < static_cast<int>(q.size())) q[position] = row;
      });
      ZGLO.QCLBUF = row;
      response = RequestCompleted;
      postClose();
    } else if (n == "?Cancel") {
      response = RequestCancelled;
    }
    window.display();
    return Level::Benign;
  }

 private:
  QclEntry row;
  int position = -1;
  Kind kind = Kind::Other;

  void display(const std::string& name, const std::string& picture, std::function<std::string()> v) {
    Control& c = window.add(ControlKind::Text, name);
    c.picture = picture;
    c.load = std::move(v);
    c.readOnly = true;
  }

  void showButtons(bool on) {
    window["?Button3"].visible = on;
    window["?Button4"].visible = on;
  }

  // "Hasta" never stays below "Desde".
  void correctHasta() {
    if (row.HASTA < row.DESDE) row.HASTA = row.DESDE;
  }

  // A selection list in this thread with the select request; true when a row was chosen.
  static bool selected(const std::string& list) {
    GLOBALREQUEST() = SelectRecord;
    GLOBALRESPONSE() = 0;
    callProcedure(list);
    return GLOBALRESPONSE() == RequestCompleted;
  }

  // Puts the value in the buffer of the classification's table; true when that row exists.
  bool exists(const std::string& v) {
    switch (kind) {
      case Kind::Payroll:
        NOM.TIPO_NOM = rtrim(sub(v, 1, 2));
        NOM.CLASE_NOM = rtrim(sub(v, 3, 4));
        return fm(NOM).fetch();
      case Kind::Job:
        OFI.OFICIO = v;
        return fm(OFI).fetch();
      case Kind::Structure:
        GLO.INDICE = clip(trim(row.CLASIFICA), 20);
        if (row.POR_COMPANIA) {
          DTX.INDICE = GLO.INDICE.get();
          DTX.CODIGO = v;
          DTX.COMPANIA = GLO.CIAUSR.get();
          return fm(DTX).fetch();
        }
        DTS.INDICE = GLO.INDICE.get();
        DTS.CODIGO = v;
        return fm(DTS).fetch();
      case Kind::Employee:
        EMP.EMPLEADO = v;
        return fm(EMP).fetch();
      case Kind::Concept:
        CPT.CONCEPTO = v;
        return fm(CPT).fetch();
      case Kind::SavingsClass:
        CHE.CLASE_AHE = v;
        return fm(CHE).fetch();
      default:
        return true;
    }
  }

  std::string listOf() const {
    switch (kind) {
      case Kind::Payroll: return "NOM:SLCNOM";
      case Kind::Job: return "COMUN:BRWOFI";
      case Kind::Structure: return row.POR_COMPANIA ? "ERLC0:BRWDTX" : "ERLC0:BRWDTS";
      case Kind::Employee: return "CO2:SLCEMP";
      case Kind::Concept: return "CO2:SLCCPT";
      case Kind::SavingsClass: return "TNHE:BRWCHE";
      default: return "";
    }
  }

  // The code of the row the list left in its table's buffer.
  std::string chosenValue() const {
    switch (kind) {
      case Kind::Payroll: return trim(NOM.TIPO_NOM) + trim(NOM.CLASE_NOM);
      case Kind::Job: return trim(OFI.OFICIO);
      case Kind::Structure: return trim(row.POR_COMPANIA ? DTX.CODIGO : DTS.CODIGO);
      case Kind::Employee: return trim(EMP.EMPLEADO);
      case Kind::Concept: return trim(CPT.CONCEPTO);
      case Kind::SavingsClass: return trim(CHE.CLASE_AHE);
      default: return "";
    }
  }

  // Opens the list on the value (its key fields in the list's buffer); true when a row was
  // chosen, its code then in the value.
  bool listFor(std::string& value) {
    std::string list = listOf();
    if (list.empty()) return false;
    exists(trim(value));
    if (!selected(list)) return false;
    value = chosenValue();
    return true;
  }

  // "Desde" or "Hasta" accepted: an unknown code opens the list; a cancelled list keeps the
  // text and brings the cursor back. True when the value stands.
  bool checkTyped(std::string& value, const std::string& control) {
    std::string v = trim(value);
    if (v.empty() || listOf().empty() || exists(v)) return true;
    if (listFor(value)) return true;
    window.select(control);
    return false;
  }

  // The "..." buttons: the calendar for dates (its day number written as digits), the list
  // for coded classifications, nothing for the rest.
  bool choose(std::string& value, SInt* fromDate, SText* toDate) {
    if (kind == Kind::Date) {
      Date d = O_CALENDAR(dayNumberIn(value));
      if (d <= 0) return false;
      value = std::to_string(d);
      if (fromDate) *fromDate = d;
      if (toDate) *toDate = std::to_string(d);
      return true;
    }
    if (kind == Kind::Structure) GLO.INDICE = clip(trim(row.CLASIFICA), 20);
    return listFor(value);
  }
};

}  // namespace

void Tnhe_FrmQCLCap() { FrmQCLCap().run(); }

}  // namespace zade
