// Zade:FrmQCL, "Asignar Clasificacion": the priority and the range of values of the current
// classification range of GLO:QCL. The values are checked against the classification's values,
// common (DTS) or of the user's company (DTX), and offered in their list when unknown.
#include <algorithm>

#include "collective/procedures.h"
#include "module/frame.h"
#include "module/module_vars.h"
#include "records.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

namespace {

class FrmQCL : public ProcedureWindow {
 public:
  FrmQCL() : ProcedureWindow("Zade:FrmQCL") {
    protectedControls = {"?QCL:DESDE", "?Button3", "?QCL:HASTA", "?Button4", "?Button2", "?Cancel"};
  }

  void build() override {
    qcl = ZGLO.QCLBUF.get();
    window.caption = "Asignar Clasificacion";
    window.modal = true;
    window.add(ControlKind::String, "?STRING1", "Clasificacion :");
    textEntry("?QCL:CLASIFICA", "@s20", qcl.CLASIFICA, 60).readOnly = true;
    window.add(ControlKind::Prompt, "?GLO:QCL:CNS:PROMPT", "Prioridad").layout = "for:?QCL:CNS";
    Control& cns = entry("?QCL:CNS", "@n3", qcl.CNS);
    cns.tip = "Prioridad";
    textEntry("?QCL:CAMPO", "@s40", qcl.CAMPO, 40).readOnly = true;
    window.add(ControlKind::String, "?STRING4", "Desde");
    window.add(ControlKind::String, "?STRING5", "Hasta");
    textEntry("?QCL:DESDE", "@s20", qcl.DESDE, 20).tip = "Desde";
    button("?Button3", "...");
    textEntry("?QCL:HASTA", "@s20", qcl.HASTA, 20).tip = "Hasta";
    button("?Button4", "...");
    button("?Button2", "Aceptar").icon = "Aceptar.ICO";
    button("?Cancel", "Cancelar").icon = "cancelar.ico";
  }

  Level accepted(Control& c) override {
    const std::string& n = c.name;
    if (n == "?QCL:DESDE") {
      if ((!isBlank(qcl.DESDE) || c.required) && checkValue(qcl.DESDE, "?QCL:DESDE")) keepOrder();
    } else if (n == "?QCL:HASTA") {
      if ((!isBlank(qcl.HASTA) || c.required) && checkValue(qcl.HASTA, "?QCL:HASTA")) keepOrder();
    } else if (n == "?Button3") {
      display();
      if (chooseValue(qcl.DESDE)) keepOrder();
    } else if (n == "?Button4") {
      display();
      if (chooseValue(qcl.HASTA)) keepOrder();
    } else if (n == "?Button2") {
      display();
      // A "Hasta" left below "Desde" would select nobody: it is the single value "Desde".
      if (!isBlank(qcl.DESDE)) keepOrder();
      writeBack();
      response = RequestCompleted;
      postClose();
    }
    display();
    return Level::Benign;
  }

 private:
  QclEntry qcl;

  Control& textEntry(const std::string& name, const std::string& picture, std::string& v, size_t width) {
    Control& c = window.add(ControlKind::Entry, name);
    c.picture = picture;
    c.load = [&v] { return v; };
    c.store = [&v, width](const std::string& s) { v = utf8Clip(s, width); };
    return c;
  }

  // The value exists among the classification's values, or the user chose one from their
  // list; false (the cursor back on the field) when the list was cancelled.
  bool checkValue(std::string& value, const std::string& control) {
    GLO.INDICE = qcl.CLASIFICA;
    bool known;
    if (qcl.POR_COMPANIA) {
      fm(DTX).clear();
      DTX.INDICE = qcl.CLASIFICA;
      DTX.CODIGO = value;
      DTX.COMPANIA = GLO.CIAUSR.get();
      known = fm(DTX).fetch("DTXLLAVE");
    } else {
      fm(DTS).clear();
      DTS.INDICE = qcl.CLASIFICA;
      DTS.CODIGO = value;
      known = fm(DTS).fetch("DTSLLAVE");
    }
    if (known || chooseValue(value)) return true;
    window.select(control);
    return false;
  }

  // The matching value list, positioned on the field's value; the chosen value replaces it.
  bool chooseValue(std::string& value) {
    GLO.INDICE = qcl.CLASIFICA;
    const char* list;
    if (qcl.POR_COMPANIA) {
      fm(DTX).clear();
      DTX.INDICE = qcl.CLASIFICA;
      DTX.CODIGO = value;
      DTX.COMPANIA = GLO.CIAUSR.get();
      list = "ERLC0:BRWDTX";
    } else {
      fm(DTS).clear();
      DTS.INDICE = qcl.CLASIFICA;
      DTS.CODIGO = value;
      list = "ERLC0:BRWDTS";
    }
    if (callLookup(list) != RequestCompleted) return false;
    value = utf8Clip(qcl.POR_COMPANIA ? DTX.CODIGO : DTS.CODIGO, 20);
    return true;
  }

  // A range never ends before it starts: "Hasta" follows "Desde" when it is lower, whichever
  // of the two was set last (a "Hasta" typed below "Desde" becomes "Desde").
  void keepOrder() {
    if (rtrim(qcl.HASTA) < rtrim(qcl.DESDE)) qcl.HASTA = qcl.DESDE;
  }

  void writeBack() {
    qcl.ORDEN = qcl.CNS;
    qcl.ORDEN_TEXTO = fixed(qcl.CLASIFICA, 20);
    long pos = ZGLO.QCLPOS.get();
    GLO.QCL.with([&](std::vector<QclEntry>& q) {
      if (pos < 0 || pos >= static_cast<long>(q.size())) return;
      q[static_cast<size_t>(pos)] = qcl;
      // The entry takes the place its sort number gives.
      std::stable_sort(q.begin(), q.end(), [](const QclEntry& a, const QclEntry& b) { return a.ORDEN < b.ORDEN; });
    });
  }
};

}  // namespace

void Zade_FrmQCL() { FrmQCL().run(); }

}  // namespace zade
