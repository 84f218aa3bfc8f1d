// The sibling modules' windows that the menu tree starts (general tools, payroll sendings,
// help, user-defined entries). Those modules live elsewhere in the suite; here each opens a
// window that says what it is, with what the tree handed it, and closes with "Salir".
#include <memory>

#include "module/menu_tree.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/runtime/shared_vars.h"
#include "suite/ui/list_model.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

// Used in a fixed order by open: constructor, addQueue if there is a queue, finish, then run. The
// controls are added in that same order, with the button last.
class SiblingWindow : public WindowManager {
 public:
  SiblingWindow(const std::string& procedure, const std::string& caption, const std::string& library,
                const std::vector<std::string>& lines) {
    window.procedure = procedure;
    window.caption = caption;
    window.add(ControlKind::String, "?Titulo", caption).layout = "title";
    window.add(ControlKind::String, "?Biblioteca",
               "Esta ventana pertenece a " + library + " de la suite; el Módulo de Ahorros solo la abre.");
    // Numbers the line controls from 1, so two lines become ?Linea1 and ?Linea2 and their names do
    // not collide.
    int i = 1;
    for (const auto& l : lines) window.add(ControlKind::String, "?Linea" + std::to_string(i++), l);
  }
  void addQueue(const std::vector<QprcEntry>& q) {
    // The list model gets pointers to items and current, and its columns capture this. The queue
    // is therefore copied into the window first, and the window must not be copied or moved
    // afterwards.
    items = q;
    auto list = std::make_shared<QueueListModel<QprcEntry>>(&items, &current);
    list->pageSize = 40;
    list->columns = {{"Orden", "@s3", [this] { return current.ORDEN; }},
                     {"Texto", "@s100", [this] { return current.TEXTO; }},
                     {"Procedimiento", "@s40", [this] { return current.PROCEDIMIENTO; }}};
    // Comes after the columns and page size are set, so the list is read with its final layout.
    list->reset();
    window.add(ControlKind::List, "?List").list = list;
  }
  void finish() { button("?Close", "Salir").icon = "salir"; }
  Level takeAccepted(Control& c) override {
    // Compared exactly as finish spells it; renaming the button in one place only would leave it
    // without effect.
    if (c.name == "?Close") {
      response = RequestCancelled;
      postClose();
    }
    return Level::Benign;
  }
  std::vector<QprcEntry> items;
  QprcEntry current;
};

// An index past the end gives an empty text, so a call with fewer arguments still opens the
// window, with nothing after the label.
std::string arg(const std::vector<std::string>& a, size_t i) { return i < a.size() ? trim(a[i]) : ""; }

// The window lives on the stack for the length of run. The queue is read only in addQueue, which
// copies it; nullptr leaves the window without a list.
void open(const std::string& procedure, const std::string& caption, const std::string& library,
          std::vector<std::string> lines, const std::vector<QprcEntry>* queue = nullptr) {
  SiblingWindow w(procedure, caption, library, lines);
  if (queue) w.addQueue(*queue);
  w.finish();
  w.run();
}

}  // namespace

// The arguments are not shown: the lines come from the shared variables GLO.MODULO and GLO.ENVIO,
// which must be set before the call.
void Tlgen_WinNovedades(const std::vector<std::string>& a) {
  open("TLGEN:WINNOVEDADES", "Generación a Nómina", "la biblioteca de herramientas generales",
       {"Módulo que envía : " + trim(GLO.MODULO.get()), "Envío : " + trim(GLO.ENVIO.get())});
}

void Tlgen_EnvioModulo() {
  open("TLGEN:ENVIOMODULO", "Definición de Envios", "la biblioteca de herramientas generales",
       {"Módulo : " + trim(GLO.MODULO.get()), "Envío de ahorros definido : " + trim(GLO.ENVIO.get())});
}

void Nom_BrwENV() {
  open("NOM:BRWENV", "Registro de Envios", "la biblioteca de nómina", {"Envío de ahorros : " + trim(GLO.ENVIO.get())});
}

void Tha_BrwTHY(const std::vector<std::string>& a) {
  open("THA:BRWTHY", "Registro de Ayudas", "la biblioteca de ayudas", {"Llamada desde : " + arg(a, 0)});
}

void Tha_TreeAyuda(const std::vector<std::string>& a) {
  open("THA:TREEAYUDA", "Buscar Ayuda sobre...", "la biblioteca de ayudas", {"Llamada desde : " + arg(a, 0)});
}

void Tha_GenAyuda(const std::vector<std::string>& a) {
  // Takes a copy of the session's queue, so the list shows it as it stood at the call. The slot
  // has to be filled under the same name and with this same vector type.
  std::vector<QprcEntry> q = currentSession().slot<std::vector<QprcEntry>>(kHelpQueueSlot);
  open("THA:GENAYUDA", "Generar Ayuda sobre...", "la biblioteca de ayudas",
       {"Llamada desde : " + arg(a, 0), "Módulo : " + arg(a, 1)}, &q);
}

// Shows the session's user from KRF, not an argument.
void Xkcsg_BrwBAT() {
  open("XKCSG:BRWBAT", "Definidos Por Usuario", "la biblioteca de herramientas por lotes",
       {"Usuario : " + trim(KRF.USUARIO.get())});
}

// These statics register the functions at load under the names the menu tree starts them by. Each
// lambda has the registry's signature and drops the arguments where the function takes none. The
// name is repeated in the matching open call, so change both together.
static ProcedureRegistration r1("TLGEN:WINNOVEDADES", [](const std::vector<std::string>& a) { Tlgen_WinNovedades(a); });
static ProcedureRegistration r2("TLGEN:ENVIOMODULO", [](const std::vector<std::string>&) { Tlgen_EnvioModulo(); });
static ProcedureRegistration r3("NOM:BRWENV", [](const std::vector<std::string>&) { Nom_BrwENV(); });
static ProcedureRegistration r4("THA:BRWTHY", [](const std::vector<std::string>& a) { Tha_BrwTHY(a); });
static ProcedureRegistration r5("THA:TREEAYUDA", [](const std::vector<std::string>& a) { Tha_TreeAyuda(a); });
static ProcedureRegistration r6("THA:GENAYUDA", [](const std::vector<std::string>& a) { Tha_GenAyuda(a); });
static ProcedureRegistration r7("XKCSG:BRWBAT", [](const std::vector<std::string>&) { Xkcsg_BrwBAT(); });

}  // namespace zade
