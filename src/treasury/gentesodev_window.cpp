// "Devoluciones a Tesoreria": the window of the refund generation run, with its parameters,
// the bank lookup, the two calendars and "Generar".
#include <filesystem>

#include "module/frame.h"
#include "module/module_vars.h"
#include "treasury/procedures.h"
#include "records.h"
#include "suite/core/money.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/data/prepared.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/security.h"
#include "suite/ui/dialogs.h"
#include "treasury/bank_file.h"
#include "treasury/refund_run.h"

namespace zade {

using treasury::GenTesoDevLocals;

// Collects the parameters of a refund run, checks and confirms them, then hands control to
// treasury::RefundRun. openHook loads settings into loc and the GLO and ZGLO globals, and the
// entries built by build edit those variables directly through their load and store closures.
// accepted routes each button or typed bank to its handler and repaints. Payment is reached only
// through generar, which needs complete fields and then a yes from confirmPayment.
class Zade_GenTesoDevWindow : public ProcedureWindow {
 public:
  Zade_GenTesoDevWindow() : ProcedureWindow("Zade:GenTesoDev") {
    // These strings repeat control names given in build, so renaming a control there means
    // renaming it here too.
    protectedControls = {"?GLO:F_I",       "?Button5",     "?GLO:F_F",         "?Button6",      "?loc:formapago",
                         "?loc:imputacion:2", "?loc:banco_cp", "?CallLookup",   "?loc:sucursal_cp", "?loc:cta_bco_cp",
                         "?glo:arhTmp",    "?loc:tp_cuenta", "?loc:secuencia", "?loc:empresa",   "?loc:nit",
                         "?loc:descripcion", "?loc:clase_tran", "?loc:debug",  "?Button4",       "?Close"};
  }

  // Shared by the entries, bankLookup and the run. RefundRun receives it by reference, so a second
  // "Generar" in the same window starts from the values left on the screen.
  GenTesoDevLocals loc;

  // A run whose process died between its commit and the rename of its bank file: the file is
  // put in place and handed to this user before anything is generated again.
  void offerRecoveredBankFiles() {
    for (const auto& target : treasury::completePendingBankFiles()) {
      // The prefix keeps the user's copy apart from the bank file itself: a target ending in
      // Ach.txt is copied as Recuperado_Ach.txt.
      std::string name = "Recuperado_" + std::filesystem::path(target).filename().string();
      std::string copy = currentSession().outputPath(name);
      std::error_code ec;
      // With an error_code a failed copy does not throw, so the window still opens and the
      // remaining recovered files are still handled. The download is offered only when the copy
      // succeeded.
      std::filesystem::copy_file(target, copy, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) currentSession().desktop.offer(Offer{"download", "", name, copy, ""});
      message("El archivo del banco de una generacion anterior no quedo en su lugar y se recupero: " + name +
                  "|Descarguelo antes de generar de nuevo.",
              "Atencion", Icon::Exclamation);
    }
  }

  // Control names are the link to the rest of the code: accepted compares them, and RefundRun
  // finds "?Progress" and "?Resumen" by name, silently skipping one that is absent.
  void build() override {
    window.caption = "Devoluciones a Tesoreria";
    window.add(ControlKind::Sheet, "?Sheet1");
    window.add(ControlKind::Tab, "?Tab1", "Parametros", "?Sheet1");

    window.add(ControlKind::Group, "?Group1", "Devoluciones Aprobadas ", "?Tab1");
    dateEntry("?GLO:F_I", GLO.F_I, "?Group1");
    prompt("?GLO:F_I:Prompt", "Del : ", "?GLO:F_I", "?Group1");
    button("?Button5", "", "?Group1").icon = "calendar";
    dateEntry("?GLO:F_F", GLO.F_F, "?Group1");
    prompt("?GLO:F_F:Prompt", "Al :", "?GLO:F_F", "?Group1");
    button("?Button6", "", "?Group1").icon = "calendar";

    textEntry("?loc:formapago", "@s30", loc.formapago, 30, "?Tab1");
    prompt("?loc:formapago:Prompt", "Forma de Pago :", "?loc:formapago", "?Tab1");
    textEntry("?loc:imputacion:2", "@s30", loc.imputacion, 30, "?Tab1");
    prompt("?loc:imputacion:Prompt", "Imputacion :", "?loc:imputacion:2", "?Tab1");

    window.add(ControlKind::Group, "?Group2", "Indique datos del Banco", "?Tab1");
    textEntry("?loc:banco_cp", "@s20", loc.banco_cp, 20, "?Group2");
    prompt("?loc:banco_cp:Prompt", "Banco :", "?loc:banco_cp", "?Group2");
    button("?CallLookup", "...", "?Group2");
    textEntry("?loc:sucursal_cp", "@s20", loc.sucursal_cp, 20, "?Group2");
    prompt("?loc:sucursal_cp:Prompt", "Sucursal :", "?loc:sucursal_cp", "?Group2");
    textEntry("?loc:cta_bco_cp", "@s20", loc.cta_bco_cp, 20, "?Group2");
    prompt("?loc:cta_bco_cp:Prompt", "Cuenta :", "?loc:cta_bco_cp", "?Group2");

    window.add(ControlKind::Group, "?Group3", "Parametros de la Transferecia", "?Tab1");
    Control& file = window.add(ControlKind::Entry, "?glo:arhTmp", "", "?Group3");
    file.picture = "@s255";
    // ARHTMP is reached through get() and assignment and is not a plain string in loc, so
    // textEntry cannot bind it and the closures are written out here. The 255 limit matches the
    // picture above and the clip in openHook.
    file.load = [] { return ZGLO.ARHTMP.get(); };
    file.store = [](const std::string& s) { ZGLO.ARHTMP = utf8Clip(s, 255); };
    prompt("?glo:arhTmp:Prompt", "Archivo :", "?glo:arhTmp", "?Group3");
    textEntry("?loc:tp_cuenta", "@s1", loc.tp_cuenta, 1, "?Group3");
    prompt("?loc:tp_cuenta:Prompt", "Tipo de Cuenta :", "?loc:tp_cuenta", "?Group3");
    textEntry("?loc:secuencia", "@s1", loc.secuencia, 1, "?Group3");
    prompt("?loc:secuencia:Prompt", "Secuencia :", "?loc:secuencia", "?Group3");
    textEntry("?loc:empresa", "@s30", loc.empresa, 16, "?Group3");
    prompt("?loc:empresa:Prompt", "Empresa :", "?loc:empresa", "?Group3");
    textEntry("?loc:nit", "@s10", loc.nit, 10, "?Group3");
    prompt("?loc:nit:Prompt", "Nit :", "?loc:nit", "?Group3");
    textEntry("?loc:descripcion", "@s10", loc.descripcion, 10, "?Group3");
    prompt("?loc:descripcion:Prompt", "Descripcion :", "?loc:descripcion", "?Group3");
    textEntry("?loc:clase_tran", "@s3", loc.clase_tran, 3, "?Group3");
    prompt("?loc:clase_tran:Prompt", "Clase Transaccion :", "?loc:clase_tran", "?Group3");

    window.add(ControlKind::Tab, "?Tab2", "Variables", "?Sheet1");
    window.add(ControlKind::String, "?String1",
               "Visualizar la Generacion de Dvoluciones de Ahorros ===> Zade:Gentesodebug", "?Tab2");
    entry("?loc:debug", "@n1", loc.debug, "?Tab2");
    window.add(ControlKind::String, "?String2", "Tipo de Nativa - B/C Genera Mbc ===> 'Zade:TpNativa", "?Tab2");
    textEntry("?loc:tpnativa", "@s4", loc.tpnativa, 4, "?Tab2");

    // The run's progress (GLO:TREG), repainted while it works.
    window.add(ControlKind::Progress, "?Progress");
    // What the last run did (plans paid, total, movements, bank file).
    window.add(ControlKind::String, "?Resumen");
    button("?Button4", "Generar");
    button("?Close", "Salir");
  }

  Level openHook() override {
    // Comes before the settings are read, so a file left by an earlier run is dealt with before
    // the user can press "Generar".
    offerRecoveredBankFiles();
    // Settings, read each time the window opens; what the user changes is for this run only.
    loc.formapago = utf8Clip(LEERVSV("ZADE:FormaPago", 0, "Forma de de Pago para DEVOLUCIONES DE AHORROS - ",
                                     "Alfanumerica", ""),
                             30);
    // Each setting is clipped to the same width its entry enforces when the user types, so a long
    // stored value cannot enter loc by this path.
    loc.imputacion = utf8Clip(
        trim(LEERVSV("ZADE:Imputacion", 0, "Imputacion para DEVOLUCIONES DE AHORROS", "Alfanumerica", "")), 30);
    // "C" in either case makes RefundRun look up payment groups by the employee's cost centre as
    // well as by the paying account.
    loc.tpnativa = utf8Clip(trim(LEERVSV("Zade:TpNativa", 0, "Tipo de Nativa - B Genera Mbc ", "Alfanumerica", "C")), 4);
    loc.debug = std::atoi(
        LEERVSV("Zade:Gentesodebug", 0, "Visualizar la Generacion de Dvoluciones de Ahorros", "Numerica", "0").c_str());
    ZGLO.ARHTMP = utf8Clip(
        LEERVSV("Zade:GentesoArh", 0, "Archivo de Exportacion para Bancolombia DE Ahorros", "Alfanumerica", "a:\\Ach.txt"),
        255);
    loc.empresa = utf8Clip(LEERVSV("ZADE:GentesoEmpresa", 0, "Empresa", "Alfanumerica", trim(GLO.EMPRESA.get())), 16);
    loc.nit = utf8Clip(LEERVSV("Zade:GentesoNit", 0, "Nit", "Alfanumerica", GLO.NIT.get()), 10);
    loc.tp_cuenta = utf8Clip(LEERVSV("Zade:GentesoTpcuenta", 0, "Tipo cuenta", "Alfanumerica", "D"), 1);
    loc.clase_tran = utf8Clip(LEERVSV("Zade:GentesoClasetran", 0, "Clase de transaccion", "Alfanumerica", "225"), 3);

    // Both ends of the range are inclusive, so an untouched window selects only plans whose
    // deposit date is today.
    GLO.F_I = today();
    GLO.F_F = today();
    loc.descripcion = "NOMINA";
    loc.secuencia = "A";
    // RefundRun::generate reads this flag: "S" makes it open the bank file writer with emptyFirst
    // set.
    GLO.BORRA = "S";
    // No account has been chosen yet: the branch and account the lookup fills start blank.
    fm(BCO).clear();
    fm(BCT).clear();
    return Level::Benign;
  }

  Level accepted(Control& c) override {
    if (c.name == "?loc:banco_cp") {
      // A blank bank that is not required triggers no lookup, so branch and account keep their
      // values.
      if (!isBlank(loc.banco_cp) || c.required) bankLookup(false);
    } else if (c.name == "?CallLookup") {
      bankLookup(true);
    } else if (c.name == "?Button5") {
      GLO.F_I = O_CALENDAR(GLO.F_I.get());
    } else if (c.name == "?Button6") {
      GLO.F_F = O_CALENDAR(GLO.F_F.get());
    } else if (c.name == "?Button4") {
      generar();
    }
    // The handlers change loc and GLO, not the controls. This repaint brings the new values to the
    // screen through the load closures.
    display();
    return Level::Benign;
  }

 private:
  // Binds an entry to a string by reference, so v must outlive the control; the members of loc do.
  // The width is captured by value and limits what is stored, whatever the picture allows.
  Control& textEntry(const std::string& name, const std::string& picture, std::string& v, size_t width,
                     const std::string& parent) {
    Control& c = window.add(ControlKind::Entry, name, "", parent);
    c.picture = picture;
    c.load = [&v] { return v; };
    c.store = [&v, width](const std::string& s) { v = utf8Clip(s, width); };
    return c;
  }

  // Dates travel as day numbers in text form, and the picture handles their display. Empty text is
  // stored as 0, which generar refuses.
  Control& dateEntry(const std::string& name, SInt& var, const std::string& parent) {
    Control& c = window.add(ControlKind::Entry, name, "", parent);
    c.picture = "@d6.";
    c.load = [&var] { return std::to_string(var.get()); };
    c.store = [&var](const std::string& s) { var = std::atoi(s.c_str()); };
    return c;
  }

  // The bank of the paying account: typed (and looked up when unknown) or chosen in the bank
  // list; the branch and account follow the account chosen in the list.
  void bankLookup(bool fromButton) {
    // The lookups work on the global record buffers, so both are saved whole to be put back if the
    // user cancels.
    BCORecord keepBco = BCO;
    BCTRecord keepBct = BCT;
    bool chosen = false;
    if (!fromButton) {
      // Bank codes hold four characters: " 00712 " is trimmed and cut to "0071" before the key is
      // read.
      BCO.BANCO = clip(trim(loc.banco_cp), 4);
      if (fm(BCO).fetch("BCOLLAVE")) {
        BCT = keepBct;
        chosen = true;
      }
    } else {
      BCO.BANCO = clip(trim(loc.banco_cp), 4);  // where the list starts
    }
    if (!chosen) {
      if (callLookup("ERLC2:BRWBCO") == RequestCompleted) {
        loc.banco_cp = BCO.BANCO;
      } else {
        // A cancelled list leaves the buffers as they were before it.
        BCO = keepBco;
        BCT = keepBct;
        // After a cancelled list, a typed unknown bank sends the user back to the field and leaves
        // branch and account alone. From the button, the flow continues with the restored buffers.
        if (!fromButton) {
          window.select("?loc:banco_cp");
          return;
        }
      }
    }
    // Both values come from the BCT buffer, not from the typed bank. openHook clears that buffer,
    // so they are blank until an account has been chosen.
    loc.sucursal_cp = BCT.SUCURSAL;
    loc.cta_bco_cp = BCT.CTA_BCO;
  }

  // Gathers every problem before refusing, so one message covers them all and nothing is paid or
  // asked until the fields are complete.
  void generar() {
    bool refuse = false;
    if (GLO.F_I.get() <= 0) refuse = true;
    if (GLO.F_F.get() <= 0) refuse = true;
    // A reversed range is corrected but still refused, so the user sees the new date before
    // paying. With F_I 80010 and F_F 80000, F_F becomes 80010 and "Generar" must be pressed again.
    if (GLO.F_F.get() < GLO.F_I.get()) {
      GLO.F_F = GLO.F_I.get();
      refuse = true;
    }
    for (const std::string* v : {&loc.banco_cp, &loc.sucursal_cp, &loc.cta_bco_cp, &loc.formapago, &loc.imputacion})
      if (isBlank(*v)) refuse = true;
    if (refuse) {
      display();
      message("Diligencie Campos de la Pantalla", " Atencion ", Icon::Hand, {Button::Ok});
      return;
    }
    if (!confirmPayment()) return;
    // The dates, the file name and the BORRA flag are not passed: generate reads them from the
    // globals the window has filled.
    treasury::RefundRun(loc, window).generate();
  }

  // One click pays every plan of the range: the clerk sees how many plans, for how much and
  // from which account before anything is paid. A range with nothing to pay goes straight to
  // the run, which says so (and still offers to delete an earlier run of the range).
  bool confirmPayment() {
    // Uses the same state, date and balance conditions as the run's own selection; a change to one
    // must be made in both. It is only a preview: the run selects again inside its transaction, so
    // plans changed in between can alter the figures.
    long plans = 0;
    MoneySum total;
    {
      PreparedSelect select(AHE.def(), &AHE,
                            "SELECT AHE.ACUMULADO FROM AHE WHERE AHE.ESTADO = :v0 AND AHE.F_DEPOSITO >= :v1 AND "
                            "AHE.F_DEPOSITO <= :v2 AND AHE.ACUMULADO > 0",
                            3, {"ACUMULADO"});
      select.run({"D", formatNumber(GLO.F_I.get(), "@D12"), formatNumber(GLO.F_F.get(), "@D12")});
      while (select.next()) {
        ++plans;
        total += AHE.ACUMULADO;
      }
    }
    // The loop leaves the last plan's balance in the shared AHE buffer, so it is blanked before
    // going on.
    fm(AHE).clear();
    if (plans == 0) return true;
    std::vector<std::string> bank;
    std::string bankCode = trim(clip(trim(loc.banco_cp), 4));
    // A bank missing from the table does not stop the payment; the question shows it as "(no
    // registrado)" and leaves the decision to the user.
    std::string bankName = queryRow("SELECT NOMBRE FROM BCO WHERE BANCO = :b", {bankCode}, bank) ? trim(bank[0]) : "";
    std::string text = "Se pagaran " + trim(formatNumber(static_cast<double>(plans), "@n14")) +
                       (plans == 1 ? " ahorro" : " ahorros") + " por un total de " +
                       trim(formatNumber(total.rounded(0), "@n25")) + " del " + formatNumber(GLO.F_I.get(), "@d6.") +
                       " al " + formatNumber(GLO.F_F.get(), "@d6.") + "|desde la cuenta " + trim(loc.cta_bco_cp) +
                       " (sucursal " + trim(loc.sucursal_cp) + ") del banco " + bankCode +
                       (bankName.empty() ? std::string(" (no registrado)") : " " + bankName) + ".|¿Continuar?";
    // "No" is the default here because a yes leads to payment. Any answer other than "Yes" returns
    // false, and generar then ends without creating a run.
    return message(text, "Devoluciones a Tesoreria", Icon::Question, {Button::Yes, Button::No}, Button::No) ==
           Button::Yes;
  }
};

// Each call builds a fresh window, so loc does not carry over between openings, while GLO and ZGLO
// are shared and are set again by openHook.
void Zade_GenTesoDev() { Zade_GenTesoDevWindow().run(); }

}  // namespace zade
