// Xkhem:TreeApp, the module's entry window: the tree of the module's functions, from which
// the user starts each procedure on a thread of its own.
#include "module/menu_tree.h"
#include "module/procedures.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "module/frame.h"
#include "module/procedures.h"
#include "records.h"
#include "suite/core/numbers.h"
#include "suite/core/search_text.h"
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

constexpr size_t kTreeStack = 25000;

// The menu lives in one flat queue, QPRC, in tree order: an item's children follow it with a
// greater depth. The absolute value of LEVEL is the depth and its sign the state, negative for a
// closed branch. openHook fills the queue, changes to it go through changeModel so that shownRows
// and both lists stay in step, and choose starts the selected item by its MODULO. Methods here
// pass queue indexes; only selectIndex turns one into a visible row.
class TreeApp : public ProcedureWindow {
 public:
  TreeApp() : ProcedureWindow("Xkhem:TreeApp") {
    protectedControls = {"?loc:find", "?Button7", "?Button4", "?Button8", "?Button3"};
  }

  std::vector<QprcEntry> QPRC;
  QprcEntry current, flatCurrent;
  std::shared_ptr<QueueListModel<QprcEntry>> tree, flat;
  std::vector<bool> shownRows;  // by queue index: every ancestor shows its children
  // treeSecurity "1" makes add check a right for each item; hideTree starting with "1" hides the
  // tree once an item has started.
  std::string treeSecurity, hideTree;
  struct {
    std::string FIND;
    std::string EXACT = "0";
  } LOC;

  void build() override {
    window.caption = "Ahorros";
    Control& find = entry("?LOC:FIND", "@s255", LOC.FIND);
    find.tip = "Buscar";
    prompt("?LOC:FIND:Prompt", "Buscar", "?LOC:FIND");
    Control& exact = window.add(ControlKind::Check, "?LOC:EXACT", "Exactamente");
    exact.tip = "Buscar Exactamente";
    bind(exact, LOC.EXACT);
    button("?Button7", "&Expandir Todo").icon = "expandir";
    button("?Button8", "Contraer Todo").icon = "contraer";
    button("?Button4", "Ocultar").icon = "ocultar";
    button("?Button3", "&Definidos Por Usuario").icon = "usuario";

    // Both lists read the same QPRC, each with a row buffer of its own, which its column functions
    // read. The models keep the queue's address, so QPRC is refilled in place and never replaced
    // by another vector.
    tree = std::make_shared<QueueListModel<QprcEntry>>(&QPRC, &current);
    tree->tree = true;
    tree->pageSize = 60;
    tree->columns = {{"Nombre del Procedimiento", "@s100", [this] { return current.TEXTO; }},
                     {"Icono", "", [this] { return std::string(menuIconName(current.ICONO)); }}};
    tree->columns[1].hidden = true;
    tree->level = [](const QprcEntry& e) { return static_cast<int>(e.LEVEL); };
    tree->visibleRow = [this](const QprcEntry& e) {
      // ORDEN is the 1-based position as text, so "012" gives index 11. A row without a number
      // wraps to a huge index, fails the range test and counts as shown.
      size_t i = static_cast<size_t>(std::atoi(e.ORDEN.c_str())) - 1;
      return i < shownRows.size() ? static_cast<bool>(shownRows[i]) : true;
    };
    Control& l1 = window.add(ControlKind::List, "?List1");
    l1.list = tree;
    // The alternative style of the suite: taller lines and a larger font.
    l1.layout = trim(upper(GLO.BOTON.get())) == "S" ? "tree alt" : "tree";

    flat = std::make_shared<QueueListModel<QprcEntry>>(&QPRC, &flatCurrent);
    flat->pageSize = 60;
    flat->columns = {{"Procedimientos", "@s100", [this] { return flatCurrent.TEXTO; }}};
    Control& l2 = window.add(ControlKind::List, "?List2");
    l2.list = flat;
    l2.layout = "flat";

    // Keyboard of the tree: Right shows an item's children, Left hides them.
    window.alertedKeys.insert("Right");
    window.alertedKeys.insert("Left");
  }

  // The security flag must be read before buildQueue, because add tests it for each item. Treasury
  // items enter only when the first setting parses to 1 and the first five characters of the
  // second trim to "S", in either case. The tree then opens collapsed.
  Level openHook() override {
    treeSecurity = LEERSPR(KRF.APLICACION.get(), procedureName);
    hideTree = KRF.OCULTAARBOL.get();
    std::string native = LEERVSV("Xklg:NativaMCH", 0, "Nativa", "Numerica", "");
    std::string gen = LEERVSV("ZADE:GenTesoDev", 0, "Generar Devoluciones a Tesoreria", "Alfanumerica", "S");
    bool treasury = !trim(native).empty() && parseNumber(native) == 1.0 && upper(trim(clip(gen, 5))) == "S";
    buildQueue(treasury);
    collapseAll();
    return Level::Benign;
  }

  // ---- the queue ---------------------------------------------------------------------------

  std::vector<MenuIcon> icons;  // by queue index

  void add(const MenuItem& m, const char* module, const char* process) {
    if (trim(treeSecurity) == "1") {
      // Asking for each item must not change the tree's own rights.
      int a = KRF.A_ADI.get(), md = KRF.A_MOD.get(), d = KRF.A_BOR.get(), v = KRF.A_VERONLY.get();
      bool may = O_VERIFI(KRF.USUARIO.get(), KRF.APLICACION.get(), m.procedure);
      // The four rights go back before the refusal returns, so a refused item leaves them
      // unchanged too.
      KRF.A_ADI = a;
      KRF.A_MOD = md;
      KRF.A_BOR = d;
      KRF.A_VERONLY = v;
      if (!may) return;
    }
    QprcEntry e;
    e.TEXTO = clip(m.text, 100);
    e.PROCEDIMIENTO = clip(m.procedure, 255);
    // Level 0 is stored as depth 2, since zero could not carry the sign that marks a closed
    // branch.
    e.LEVEL = m.level == 0 ? 2 : m.level;
    e.MODULO = module;
    e.PROCESO = process;
    QPRC.push_back(std::move(e));
    // Pushed together with the queue entry, after the rights check, so that icons[i] belongs to
    // QPRC[i].
    icons.push_back(m.icon);
  }

  void buildQueue(bool treasury) {
    QPRC.clear();
    icons.clear();
    for (const auto& m : moduleMenuItems())
      if (!m.treasuryOnly || treasury) add(m, "Ahorros", "SE");
    for (const auto& m : helpMenuItems()) add(m, "Ayuda", "MO");
    // Numbering waits until the refused items are out: ORDEN must match the final index, as the
    // tree's row filter turns it back into one. Index 0 gets "001".
    for (size_t i = 0; i < QPRC.size(); ++i) {
      QprcEntry& e = QPRC[i];
      e.ORDEN = zeroFill(static_cast<long long>(i + 1), 3);
      e.NORMALFG = 0;
      e.NORMALBG = -1;
      e.SELECTEDFG = 16777215;
      e.SELECTEDBG = 3123963;
      e.ICONO = static_cast<long>(icons[i]);
    }
  }

  static long depth(const QprcEntry& e) { return std::labs(e.LEVEL); }

  // Which items show: those whose every ancestor has a positive level.
  void computeShown() {
    shownRows.assign(QPRC.size(), true);
    // A stack of the current item's ancestors. With levels 1, -2, 3, 2 the third item is hidden,
    // because its parent at depth 2 is closed; the fourth first drops depths 3 and 2 from the
    // stack, leaving only the open depth 1, and is shown.
    std::vector<std::pair<long, bool>> open;  // (depth, children shown) of the ancestors
    for (size_t i = 0; i < QPRC.size(); ++i) {
      long d = depth(QPRC[i]);
      while (!open.empty() && open.back().first >= d) open.pop_back();
      bool shown = true;
      for (const auto& a : open) shown = shown && a.second;
      shownRows[i] = shown;
      open.push_back({d, QPRC[i].LEVEL > 0});
    }
  }

  // The model changes under the desktop's lock: displays read it while this thread works.
  template <class F> void changeModel(F f) {
    // shownRows is recomputed between the change and the refresh, because the tree's row filter
    // reads it. With old values the tree would show the branches as they were before.
    currentSession().desktop.locked([&] {
      f();
      computeShown();
      tree->refresh();
      flat->refresh();
    });
  }

  // Takes a queue index and looks for its place among the visible rows, which shifts as branches
  // open and close. An index hidden in a closed branch matches nothing and leaves the selection as
  // it was, so callers open the branch first.
  void selectIndex(long long index) {
    currentSession().desktop.locked([&] {
      std::vector<size_t> vis = tree->visible();
      for (size_t r = 0; r < vis.size(); ++r)
        if (static_cast<long long>(vis[r]) == index) {
          tree->select(static_cast<long long>(r));
          // Scrolls only when the row is off the page: with first 0 and 60 rows to a page, row 59
          // stays put and row 60 scrolls.
          if (static_cast<long long>(r) < tree->first || static_cast<long long>(r) >= tree->first + tree->pageSize)
            tree->scroll(static_cast<long long>(r));
          return;
        }
    });
  }

  void expandAll() {
    changeModel([&] {
      for (auto& e : QPRC) e.LEVEL = depth(e);
    });
    selectIndex(0);
  }

  void collapseAll() {
    changeModel([&] {
      for (size_t i = 0; i < QPRC.size(); ++i) {
        // Only an item followed by a deeper one has children to hide. Leaves stay positive, so a
        // negative level always marks a branch.
        bool deeperNext = i + 1 < QPRC.size() && depth(QPRC[i + 1]) > depth(QPRC[i]);
        QPRC[i].LEVEL = deeperNext ? -depth(QPRC[i]) : depth(QPRC[i]);
      }
    });
    currentSession().desktop.locked([&] { tree->first = 0; });
    selectIndex(0);
  }

  // Right or Left on the selected item: its children shown or hidden.
  void toggleSelected(bool show) {
    long long i = tree->selectedIndex();
    if (i < 0) return;
    // Children directly follow their parent, so looking at the next item is enough. Without any,
    // the key changes nothing.
    bool hasChildren = static_cast<size_t>(i + 1) < QPRC.size() && depth(QPRC[i + 1]) > depth(QPRC[i]);
    if (!hasChildren) return;
    changeModel([&] { QPRC[i].LEVEL = show ? depth(QPRC[i]) : -depth(QPRC[i]); });
    selectIndex(i);
  }

  // Shows an item hidden in a closed branch: its ancestors open.
  void reveal(size_t index) {
    changeModel([&] {
      long d = depth(QPRC[index]);
      // Walks back from the item, opening the nearest shallower one each time and lowering d to
      // its depth. From depth 3 it opens the first depth 2 it meets, passes over that item's
      // siblings, then opens the depth 1 above.
      for (size_t j = index; j-- > 0;) {
        if (depth(QPRC[j]) < d) {
          QPRC[j].LEVEL = depth(QPRC[j]);
          d = depth(QPRC[j]);
        }
      }
    });
    selectIndex(static_cast<long long>(index));
  }

  // ---- search ------------------------------------------------------------------------------

  void search() {
    // Accents and case aside: "devolucion" finds "Devolución y/o Suspensión".
    std::string wanted = searchText(trim(LOC.FIND));
    if (wanted.empty()) return;
    bool exact = LOC.EXACT == "1";
    for (;;) {
      // Starting after the selected item makes a repeated search move on to the next match. With
      // nothing selected the index is -1 and the search starts at item 0. Hidden items are
      // searched as well, which is why a match goes through reveal.
      long long from = tree->selectedIndex();
      for (size_t i = static_cast<size_t>(from + 1); i < QPRC.size(); ++i) {
        std::string text = searchText(trim(QPRC[i].TEXTO));
        if (exact ? text == wanted : text.find(wanted) != std::string::npos) {
          reveal(i);
          return;
        }
      }
      Button b = message("'" + trim(LOC.FIND) + "' not found.\r\n\r\nContinue search from beginning?", "Search results",
                         Icon::Question, {Button::Yes, Button::No}, Button::Yes);
      if (b != Button::Yes) return;
      selectIndex(0);
    }
  }

  // ---- starting items ------------------------------------------------------------------------

  void choose(const QprcEntry& e) {
    // MODULO was set by buildQueue according to the list the item came from, and it picks the way
    // to start it.
    if (e.MODULO == "Ahorros") startItem(e.PROCEDIMIENTO);
    else if (e.MODULO == "Ayuda") startHelp(e.PROCEDIMIENTO);
  }

  void startItem(const std::string& procedure) {
    std::string name = upper(trim(procedure));
    // The system-variables record gives the sending of savings.
    FileManager& f = fm(VSY);
    try {
      f.sqlText("SELECT * FROM VSY");
      // With no row the record is cleared, so that a value from an earlier read is not taken for
      // the current one.
      if (!f.next()) f.clear();
      f.closeSql();
    } catch (const DbError& err) {
      stopMessage(std::string(err.what()) + "|" + err.driver);
    }
    // Only a warning: the item is still started after it.
    if (isBlank(VSY.ENVIO_AHE)) message("Envio de AHORRO  no definido", "Atencion", Icon::Exclamation);
    GLO.ENVIO = VSY.ENVIO_AHE;
    GLO.MODULO = "TNHE";
    // Stays 0 when no menu item with something to start matches the name, and the tree is then not
    // hidden.
    int thread = 0;
    for (const auto& m : moduleMenuItems())
      if (m.starts && upper(m.procedure) == name) {
        // The news window takes two texts; the tree hands it empty ones.
        std::vector<std::string> args;
        if (std::string(m.starts) == "TLGEN:WINNOVEDADES") args = {"", ""};
        thread = startProcedure(currentSession(), m.starts, args, kTreeStack);
        break;
      }
    if (thread && sub(hideTree, 1, 1) == "1") hideFor(thread);
  }

  void startHelp(const std::string& procedure) {
    std::string name = trim(procedure);
    if (name == "Tha:BrwTHY") {
      startProcedure(currentSession(), "THA:BRWTHY", {"Xkhem:TreeApp"}, kTreeStack);
    } else if (name == "Tha:TreeAyuda") {
      startProcedure(currentSession(), "THA:TREEAYUDA", {"Xkhem:TreeApp"}, kTreeStack);
    } else if (name == "Tha:GenAyuda") {
      // The help generator gets a copy of the queue through the session slot, filled before the
      // call. It is called, while the other two help items are started on threads of their own.
      currentSession().slot<std::vector<QprcEntry>>(kHelpQueueSlot) = QPRC;
      callProcedure("THA:GENAYUDA", {"Xkhem:TreeApp", "Módulo de Ahorros"});
    }
  }

  // Hides the tree until `thread` ends (the host shows it again) or the user asks for it.
  void hideFor(int thread) {
    // The window is only hidden, and its state is kept. windowEvent shows it again on the
    // notification with key 99999.
    currentSession().desktop.change([&] { window.hidden = true; });
    if (currentSession().notify) currentSession().notify(2, thread);
  }

  // ---- events --------------------------------------------------------------------------------

  Level accepted(Control& c) override {
    if (c.name == "?LOC:FIND") search();
    else if (c.name == "?Button7") expandAll();
    else if (c.name == "?Button8") collapseAll();
    else if (c.name == "?Button4") hideFor(currentThreadNumber());
    else if (c.name == "?Button3") startProcedure(currentSession(), "XKCSG:BRWBAT", {}, kTreeStack);
    return Level::Benign;
  }

  // Events answered here return without reaching the frame's handling. Enter acts on the flat list
  // only when the key came from ?List2, and otherwise on the tree's selection; Right and Left on
  // the flat list are passed on.
  Level windowEvent(const Event& e) override {
    if (e.type == EventType::Notify && e.key == "99999") {
      currentSession().desktop.change([&] { window.hidden = false; });
      return Level::Benign;
    }
    if (e.type == EventType::Key) {
      bool onFlat = upper(e.control) == "?LIST2";
      if (e.key == "Enter") {
        if (onFlat) chooseFlat();
        else if (tree->selectedIndex() >= 0) choose(QPRC[static_cast<size_t>(tree->selectedIndex())]);
        return Level::Benign;
      }
      if (!onFlat && (e.key == "Right" || e.key == "Left")) {
        toggleSelected(e.key == "Right");
        return Level::Benign;
      }
    }
    return ProcedureWindow::windowEvent(e);
  }

  // The flat list's entry: the whole tree opens on it, and with "Exactamente" it starts.
  void chooseFlat() {
    long long i = flat->selectedIndex();
    if (i < 0) return;
    // expandAll moves the selection to the first item, so the chosen index is taken before it and
    // selected after it. With every branch open, selectIndex is sure to find the row.
    expandAll();
    selectIndex(i);
    if (LOC.EXACT == "1") choose(QPRC[static_cast<size_t>(i)]);
  }
};

}  // namespace

void Xkhem_TreeApp() {
  TreeApp w;
  w.run();
}

// The tree is the module's menu: the host opens it first in every session.
static MenuRegistration rMenu("XKHEM:TREEAPP");

}  // namespace zade
