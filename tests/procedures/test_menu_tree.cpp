// The menu tree: its items, the rights filter, the treasury item, expanding and collapsing,
// search, starting items, hiding and showing again, the flat list and the sibling windows.
#include "records.h"
#include "support/fixture.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/ui/list_model.h"

namespace zade::test {
namespace {

// Drives the tree window through the ui script and reads its two lists: ?List1 holds the tree as
// it is unfolded at the moment, ?List2 the flat list with every item the user gets. The window
// runs in its own thread, so the readers copy rows under the desktop lock instead of walking the
// live model.
class MenuTreeTest : public ZadeTest {
 protected:
  void open() {
    ui().start("XKHEM:TREEAPP");
    // An ASSERT in a helper leaves only the helper: a failure here is reported, but the calling
    // test goes on.
    ASSERT_EQ(ui().top().procedure, "XKHEM:TREEAPP");
  }
  // Looked up by name rather than taken from the top, so it also works while the tree is hidden or
  // under another window. A missing tree ends the test by exception instead of a null dereference.
  Window& tree() {
    Window* w = ui().find("XKHEM:TREEAPP");
    if (!w) throw ScriptError("El árbol no está abierto");
    return *w;
  }
  ListModel& list(const char* name) { return *tree()[name].list; }
  // Returns the first column of the loaded rows as a copy, which stays valid when the list later
  // changes.
  std::vector<std::string> texts(const char* name) {
    ListModel& m = list(name);
    return session->desktop.locked([&] {
      std::vector<std::string> out;
      for (const auto& r : m.rows) out.push_back(r[0]);
      return out;
    });
  }
  std::string selectedText() {
    ListModel& m = list("?List1");
    return session->desktop.locked([&] {
      // The selection counts from the start of the whole list, while rows holds only what is
      // loaded from m.first on: selected 12 with first 10 is rows[2]. A selection outside the
      // loaded rows gives an empty text.
      long long i = m.selected - m.first;
      return i >= 0 && i < static_cast<long long>(m.rows.size()) ? m.rows[i][0] : std::string();
    });
  }
  // The first match wins, which matters for texts that occur twice, such as "Registro": the
  // heading is found, not the later item.
  long long rowOf(const std::string& text) {
    auto t = texts("?List1");
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == text) return static_cast<long long>(i);
    throw ScriptError("No está en el árbol: " + text);
  }
  // Enter on the tree's selected item (as a double click does).
  void chooseInTree(const std::string& text) {
    // Unfold everything first: rowOf sees only the rows shown, and an item in a closed branch
    // would throw.
    ui().press("?Button7");
    ui().choose("?List1", rowOf(text));
    ui().key("Enter");
  }
  // Names the control that gets the key, which the flat list tests need because Enter there
  // differs from Enter on the tree.
  void keyOn(const std::string& control, const std::string& key) {
    Event e;
    e.type = EventType::Key;
    e.control = control;
    e.key = key;
    ASSERT_TRUE(ui().post(e)) << refusalText(ui().lastRefusal());
  }
  // With this row, starting an item gives no warning and GLO.ENVIO takes the code; without it the
  // warning appears and GLO.ENVIO stays empty.
  void defineSending(const std::string& code) { execute("INSERT INTO VSY (ID_VSY, ENVIO_AHE) VALUES (1, :e)", {code}); }
};

TEST_F(MenuTreeTest, OpensCollapsedWithEveryItemNumberedInOrder) {
  open();
  EXPECT_EQ(tree().caption, "Ahorros");
  auto all = texts("?List2");
  ASSERT_EQ(all.size(), 27u);  // the treasury item is not there by default
  EXPECT_EQ(all.front(), "Ahorros");
  EXPECT_EQ(all[3], "Registro de Ahorro");
  EXPECT_EQ(all[6], "Devolución y/o Suspensión");
  EXPECT_EQ(all[22], "Registro de Envios");
  EXPECT_EQ(all[23], "Ayuda");
  EXPECT_EQ(all.back(), "Generar Ayuda sobre...");
  // Collapsed as "Contraer Todo" leaves it: only the root, with its children hidden.
  EXPECT_EQ(texts("?List1"), std::vector<std::string>{"Ahorros"});
  // The sign of a level tells the state and its size the depth: -1 is a first-level item that is
  // closed. After unfolding all, every level is above zero.
  EXPECT_EQ(list("?List1").levels, std::vector<int>{-1});
  EXPECT_EQ(selectedText(), "Ahorros");
}

TEST_F(MenuTreeTest, TreasuryItemFollowsBothSettings) {
  struct Case {
    const char *native, *gen;
    bool shown;
  } cases[] = {{"1", "s", true}, {"1", "", true} /* default "S" */, {"1", "N", false}, {"0", "S", false}, {"", "S", false}};
  for (const auto& c : cases) {
    // Each case needs a fresh database and session, or settings saved by the case before would
    // still count.
    TearDown();
    SetUp();
    // An empty string here means the setting is not saved at all, so the case tests its default: a
    // missing second setting shows the item, a missing first one does not.
    if (*c.native) saveSetting("Xklg:NativaMCH", "Numerica", "Nativa", c.native);
    if (*c.gen) saveSetting("ZADE:GenTesoDev", "Alfanumerica", "Generar Devoluciones a Tesoreria", c.gen);
    open();
    auto all = texts("?List2");
    bool has = std::find(all.begin(), all.end(), "Devoluciónes a Tesoreria") != all.end();
    EXPECT_EQ(has, c.shown) << c.native << "/" << c.gen;
    if (has) {
      // It comes right after "Devolución y/o Suspensión" at 6 and moves the later items down by
      // one.
      EXPECT_EQ(all[7], "Devoluciónes a Tesoreria");
    }
  }
}

TEST_F(MenuTreeTest, RightsFilterOnlyWhenTreeSecurityIsOn) {
  addUser("ana", "G1", false);
  for (const char* p : {"XKHEM:TREEAPP", "AHORROS", "?CONSULTASAHORROS", "AHE800"})
    grantRight("NOMINA", "ana", false, p, true, false, false, false, false);
  signIn("ana", "G1");
  open();
  EXPECT_EQ(texts("?List2").size(), 27u);  // no security defined: every item
  ui().close();
  execute("INSERT INTO ZSYSPR (APLICACION, PROCEDIMIENTO, SEGURIDAD) VALUES ('NOMINA', 'XKHEM:TREEAPP', '1')");
  open();
  // Four rights give three items, because XKHEM:TREEAPP is the right on the window itself.
  EXPECT_EQ(texts("?List2"), (std::vector<std::string>{"Ahorros", "Consultas", "Ahorro Por Empleado"}));
}

TEST_F(MenuTreeTest, ExpandCollapseAndArrowKeys) {
  open();
  ui().press("?Button7");
  EXPECT_EQ(texts("?List1").size(), 27u);
  for (int l : list("?List1").levels) EXPECT_GT(l, 0);
  EXPECT_EQ(selectedText(), "Ahorros");
  ui().press("?Button8");
  EXPECT_EQ(texts("?List1").size(), 1u);
  // Right opens the selected item one level, Left closes it.
  ui().key("Right");
  EXPECT_EQ(texts("?List1"), (std::vector<std::string>{"Ahorros", "Transaccion", "Consultas", "Informes", "Registro", "Ayuda"}));
  // Row 2 is "Consultas"; its four children bring the 6 rows to 10.
  ui().choose("?List1", 2);
  ui().key("Right");
  EXPECT_EQ(texts("?List1").size(), 10u);
  ui().choose("?List1", 0);
  ui().key("Left");
  EXPECT_EQ(texts("?List1").size(), 1u);
}

TEST_F(MenuTreeTest, SearchContainsExactAndWrapsAround) {
  open();
  ui().type("?LOC:FIND", "extractos");
  EXPECT_EQ(selectedText(), "Extractos de Ahorros");  // found in a closed branch: opened to show it
  // Typing the same text again searches on from the selected item, so the second match is reached.
  ui().type("?LOC:FIND", "extractos");
  EXPECT_EQ(selectedText(), "Extractos");
  // Nothing after it: asked to start again from the top.
  ui().type("?LOC:FIND", "extractos");
  EXPECT_EQ(ui().dialogCaption(), "Search results");
  ui().expectMessage("'extractos' not found.\r\n\r\nContinue search from beginning?", Button::Yes);
  EXPECT_EQ(selectedText(), "Extractos de Ahorros");
  ui().check("?LOC:EXACT", true);
  // Exact compares the whole text, so "Extractos de Ahorros" no longer matches, while case still
  // does not count.
  ui().type("?LOC:FIND", "EXTRACTOS");
  EXPECT_EQ(selectedText(), "Extractos");
  ui().type("?LOC:FIND", "nada de esto");
  // Answering No leaves the selection where it was.
  ui().expectMessage("not found", Button::No);
  EXPECT_EQ(selectedText(), "Extractos");
  // Accents and case aside, exactly or not.
  ui().type("?LOC:FIND", "DEVOLUCION Y/O SUSPENSION");
  ui().expectMessage("not found", Button::Yes);  // it comes before "Extractos"
  EXPECT_EQ(selectedText(), "Devolución y/o Suspensión");
  ui().check("?LOC:EXACT", false);
  ui().type("?LOC:FIND", "devolucion");
  EXPECT_NE(selectedText().find("Devolución"), std::string::npos) << selectedText();
}

TEST_F(MenuTreeTest, StartingAnItemWarnsWithoutSendingAndSetsTheModule) {
  open();
  chooseInTree("Registro de Envios");
  EXPECT_EQ(ui().dialogCaption(), "Atencion");
  // The warning does not stop the start: the window opens once it is answered.
  ui().expectMessage("Envio de AHORRO  no definido");
  ASSERT_TRUE(ui().isOpen("NOM:BRWENV"));
  EXPECT_EQ(GLO.MODULO.get(), "TNHE");
  EXPECT_EQ(GLO.ENVIO.get(), "");
  ui().press("?Close");
  EXPECT_FALSE(ui().isOpen("NOM:BRWENV"));
}

TEST_F(MenuTreeTest, ItemsStartTheirProceduresAndHeadingsNothing) {
  defineSending("07");
  open();
  struct Case {
    const char* text;
    const char* opens;  // window of the started procedure; nullptr: only a thread is counted
    bool starts;
  } cases[] = {{"Definición de Envios", "TLGEN:ENVIOMODULO", true}, {"Generación a Nómina", "TLGEN:WINNOVEDADES", true},
               {"Consultas", nullptr, false},                       {"Ahorros Acumulados Por Empleado", nullptr, true},
               {"Registro", nullptr, false} /* the heading, the first of the two */};
  for (const auto& c : cases) {
    // Counted anew in each case, since an item is judged by the one thread it adds or does not
    // add.
    int before = session->runningThreads();
    chooseInTree(c.text);
    Window& t = tree();
    EXPECT_FALSE(session->desktop.locked([&] { return t.dialog.has_value(); })) << c.text;  // a sending is defined: no warning
    EXPECT_EQ(GLO.ENVIO.get(), "07");
    if (c.opens) {
      EXPECT_TRUE(ui().isOpen(c.opens)) << c.text;
    }
    if (!c.starts) {
      EXPECT_EQ(session->runningThreads(), before) << c.text;
    }
    else EXPECT_EQ(session->runningThreads(), before + 1) << c.text;
    // Back to the tree alone.
    while (ui().top().procedure != "XKHEM:TREEAPP") {
      // Windows may ask something before closing; the last button of the dialog is taken as the
      // answer.
      if (ui().hasDialog()) ui().answer(ui().top().dialog->buttons.back());
      else ui().close();
    }
    // Waits at most 50 ms, less if the desktop changes, before the next case counts threads.
    session->desktop.waitVersion(session->desktop.version(), std::chrono::milliseconds(50));
  }
}

TEST_F(MenuTreeTest, HidesWhileItsProcedureRunsAndShowsAgainWhenItEnds) {
  KRF.OCULTAARBOL = "1";
  defineSending("07");
  // The notify callback can come from another thread than this body, so the mutex guards calls and
  // hiddenFor.
  std::mutex m;
  std::vector<std::pair<int, int>> calls;
  // -1 matches no thread until a hide notification (code 2) names one.
  int hiddenFor = -1;
  int treeWindow = 0;
  // What the host does: the hidden window gets the show-again notification when the thread ends.
  session->notify = [&](int code, int thread) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back({code, thread});
    if (code == 2) hiddenFor = thread;
    if (code == 99999 && thread == hiddenFor) {
      session->desktop.push(treeWindow, Event{EventType::Notify, "", "", thread, -1, -1, "99999", ""});
    }
  };
  open();
  // Must be set before an item is started: the callback reads it when it pushes the show-again
  // event.
  treeWindow = tree().id();
  chooseInTree("Registro de Envios");
  ASSERT_TRUE(ui().isOpen("NOM:BRWENV"));
  EXPECT_TRUE(tree().hidden);
  {
    std::lock_guard<std::mutex> l(m);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 2);
    EXPECT_EQ(calls[0].second, 2);  // the thread of the started procedure
  }
  ui().press("?Close");
  // Showing again is asynchronous: up to 200 waits of 10 ms, about two seconds, ending as soon as
  // the tree is back.
  for (int i = 0; i < 200 && tree().hidden; ++i) session->desktop.waitVersion(session->desktop.version(), std::chrono::milliseconds(10));
  ui().waitIdle();
  EXPECT_FALSE(tree().hidden);
  // "Ocultar" hides it for its own thread.
  ui().press("?Button4");
  EXPECT_TRUE(tree().hidden);
  {
    std::lock_guard<std::mutex> l(m);
    // Thread 1 is the tree's own, unlike the 2 of the started procedure above.
    EXPECT_EQ(calls.back(), std::make_pair(2, 1));
  }
  // The tree's thread ends after this body: it must not reach the locals above.
  std::lock_guard<std::mutex> l(m);
  session->notify = nullptr;
}

TEST_F(MenuTreeTest, WithoutHideSettingTheTreeStaysShown) {
  defineSending("07");
  open();
  chooseInTree("Registro de Envios");
  EXPECT_FALSE(tree().hidden);
}

TEST_F(MenuTreeTest, FlatListOpensTheTreeOnItsEntryAndStartsItOnlyWhenExact) {
  defineSending("07");
  open();
  auto all = texts("?List2");
  long long row = std::find(all.begin(), all.end(), "Registro de Envios") - all.begin();
  ui().choose("?List2", row);
  keyOn("?List2", "Enter");
  EXPECT_EQ(texts("?List1").size(), 27u);
  EXPECT_EQ(selectedText(), "Registro de Envios");
  // Without exact, Enter only unfolds the tree and selects the entry; the one thread is the
  // tree's.
  EXPECT_EQ(session->runningThreads(), 1);
  ui().check("?LOC:EXACT", true);
  keyOn("?List2", "Enter");
  EXPECT_TRUE(ui().isOpen("NOM:BRWENV"));
}

TEST_F(MenuTreeTest, HelpItemsAndUserDefinedEntries) {
  open();
  chooseInTree("Generar Ayuda sobre...");
  ASSERT_TRUE(ui().isOpen("THA:GENAYUDA"));  // called in the tree's thread, over it
  // The same 27 items as the flat list.
  EXPECT_EQ(ui().top()["?List"].list->count, 27);
  EXPECT_EQ(session->runningThreads(), 1);
  ui().press("?Close");
  chooseInTree("Buscar Ayuda sobre...");
  ASSERT_TRUE(ui().isOpen("THA:TREEAYUDA"));
  EXPECT_NE(ui().top()["?Linea1"].text.find("Xkhem:TreeApp"), std::string::npos);
  ui().press("?Close");
  ui().press("?Button3");
  EXPECT_TRUE(ui().isOpen("XKCSG:BRWBAT"));
}

TEST_F(MenuTreeTest, SiblingWindowsOpenWithCaptionAndSalir) {
  for (const char* p : {"TLGEN:WINNOVEDADES", "TLGEN:ENVIOMODULO", "NOM:BRWENV", "THA:BRWTHY", "THA:TREEAYUDA",
                        "THA:GENAYUDA", "XKCSG:BRWBAT"}) {
    ui().start(p);
    Window& w = ui().top();
    EXPECT_EQ(w.procedure, p);
    EXPECT_FALSE(w.caption.empty()) << p;
    EXPECT_EQ(w["?Close"].text, "Salir") << p;
    // Closed before the next one starts, so that each window is tested alone.
    ui().press("?Close");
    EXPECT_FALSE(ui().isOpen(p));
  }
}

TEST_F(MenuTreeTest, VersionHotKeyOnTheTree) {
  open();
  ui().key("Alt+F11");
  ASSERT_TRUE(ui().isOpen("O_TRAERTF"));
  // The name appears here with an underscore in place of the colon.
  EXPECT_NE(ui().top()["?String2"].text.find("Xkhem_TreeApp"), std::string::npos);
}

}  // namespace
}  // namespace zade::test
