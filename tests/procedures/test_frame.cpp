// The procedure frame on two small windows: a list of savings classes and its form.
#include "module/frame.h"
#include "records.h"
#include "support/fixture.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/ui/paged_list.h"
#include "suite/runtime/procedures.h"

namespace zade::test {
namespace {

class TestList : public ListWindow {
 public:
  TestList() : ListWindow("Test:BrwCHE") {
    protectedControls = {"?CHE:CLASE_AHE", "?Insert", "?Change", "?Delete", "?Close"};
    formProcedure = "TEST:FRMCHE";
    locatorControl = "?CHE:CLASE_AHE";
  }
  void build() override {
    window.caption = "Clases";
    Control& loc = window.add(ControlKind::Entry, "?CHE:CLASE_AHE");
    loc.picture = "@s4";
    bindField(loc, CHE.def(), "CLASE_AHE");
    auto view = std::make_shared<View>("CHE", View::columnsOf(CHE.def()), std::vector<std::string>{"CHE.CLASE_AHE"});
    auto m = std::make_shared<PagedListModel>(view);
    m->columns = {{"Clase", "@s4", [] { return CHE.CLASE_AHE; }, "CHE.CLASE_AHE"},
                  {"Descripción", "@s30", [] { return CHE.DESCRIPCION; }, "CHE.DESCRIPCION"}};
    list = m;
    window.add(ControlKind::List, "?List").list = m;
    button("?Insert", "&Insertar");
    button("?Change", "&Cambiar");
    button("?Delete", "&Borrar");
    button("?Close", "Salir");
  }
};

class TestForm : public FormWindow {
 public:
  TestForm() : FormWindow("Test:FrmCHE") {
    updatedTable = &CHE.def();
    imageSize = 51;
    fieldSecurity = true;
    protectedFields = {{"?CHE:CLASE_AHE", "CHE"}, {"?CHE:DESCRIPCION", "CHE"}};
    protectedControls = {"?CHE:CLASE_AHE", "?CHE:DESCRIPCION", "?OK", "?Cancel"};
  }
  void build() override {
    window.caption = "Clase";
    Control& c = window.add(ControlKind::Entry, "?CHE:CLASE_AHE");
    c.picture = "@s4";
    c.required = true;
    bindField(c, CHE.def(), "CLASE_AHE");
    prompt("?CHE:CLASE_AHE:Prompt", "Clase :", "?CHE:CLASE_AHE");
    Control& d = window.add(ControlKind::Entry, "?CHE:DESCRIPCION");
    d.picture = "@s30";
    bindField(d, CHE.def(), "DESCRIPCION");
    prompt("?CHE:DESCRIPCION:Prompt", "Descripcion :", "?CHE:DESCRIPCION");
    button("?OK", "Aceptar");
    button("?Cancel", "Cancelar");
  }
};

ProcedureRegistration r1("TEST:BRWCHE", [](const std::vector<std::string>&) { TestList().run(); });
ProcedureRegistration r2("TEST:FRMCHE", [](const std::vector<std::string>&) { TestForm().run(); });

class FrameTest : public ZadeTest {
 protected:
  void addClass(const std::string& code, const std::string& desc) {
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES (:a,:b,'','','')", {code, desc});
  }
  // A user who may run the test windows with the given flags.
  void userWith(bool add, bool change, bool remove, bool viewOnly) {
    addUser("ana", "G1", false);
    for (const char* p : {"TEST:BRWCHE", "TEST:FRMCHE"}) grantRight("NOMINA", "ana", false, p, true, add, change, remove, viewOnly);
    signIn("ana", "G1");
  }
  // Audit records of an act by a user.
  long long trail(const std::string& action, const std::string& user) {
    std::vector<std::string> r;
    queryRow("SELECT COUNT(*) FROM ZSYAUD WHERE ACCION = :a AND USUARIO = :u", {action, user}, r);
    return std::atoll(r[0].c_str());
  }
  long long logCount() {
    std::vector<std::string> r;
    queryRow("SELECT COUNT(*) FROM ZSYLOG", {}, r);
    return std::atoll(r[0].c_str());
  }
};

TEST_F(FrameTest, ListInsertsThroughItsFormAndLogsTheChange) {
  execute("INSERT INTO ZSYSFL (TABLA, RESPUESTA) VALUES ('CHE', 'LOGCHE')");
  ui().start("TEST:BRWCHE");
  ui().press("?Insert");
  ASSERT_TRUE(ui().isOpen("TEST:FRMCHE"));
  EXPECT_EQ(ui().top().status, "Record will be Added");
  ui().type("?CHE:CLASE_AHE", "A1");
  ui().type("?CHE:DESCRIPCION", "Ahorro navideño");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TEST:FRMCHE"));
  Window& l = ui().top();
  ASSERT_EQ(l["?List"].list->rows.size(), 1u);
  EXPECT_EQ(l["?List"].list->rows[0][1], "Ahorro navideño");
  EXPECT_EQ(logCount(), 2);  // image before (blank) and after
}

TEST_F(FrameTest, UnchangedSaveWritesNoLogAndDeleteWritesTwo) {
  execute("INSERT INTO ZSYSFL (TABLA, RESPUESTA) VALUES ('CHE', 'LOGCHE')");
  addClass("A1", "Uno");
  ui().start("TEST:BRWCHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  ui().press("?OK");
  EXPECT_EQ(logCount(), 0);
  ui().press("?Delete");
  ui().press("?OK");
  ui().expectMessage("¿Desea borrar la clase de ahorro A1?", Button::Yes);
  EXPECT_EQ(logCount(), 2);
  EXPECT_TRUE(ui().top()["?List"].list->rows.empty());
}

TEST_F(FrameTest, RequiredFieldRefusesTheSave) {
  ui().start("TEST:BRWCHE");
  ui().press("?Insert");
  ui().press("?OK");
  ui().expectMessage("requerido");
  EXPECT_TRUE(ui().isOpen("TEST:FRMCHE"));
}

TEST_F(FrameTest, RightsDecideButtonsActionsAndFormMode) {
  struct Case {
    bool add, change, remove, viewOnly;
    bool insertShown, changeShown;
    int formRequest;  // request the form gets when Change is used through the Enter key
  };
  const Case cases[] = {
      {false, false, false, false, true, true, ViewRecord},   // none set: buttons as designed, forms in view mode
      {false, false, false, true, false, false, 0},            // view only: no buttons, actions off
      {true, false, false, false, true, false, 0},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    addClass("A1", "Uno");
    userWith(c.add, c.change, c.remove, c.viewOnly);
    ui().start("TEST:BRWCHE");
    Window& w = ui().top();
    EXPECT_EQ(w["?Insert"].visible, c.insertShown);
    EXPECT_EQ(w["?Change"].visible, c.changeShown);
    if (!c.add && !c.change && !c.remove && !c.viewOnly) {
      // Shown without any right: off, saying which right is missing.
      EXPECT_FALSE(w["?Insert"].enabled);
      EXPECT_FALSE(w["?Delete"].enabled);
      EXPECT_EQ(w["?Insert"].tip, "No tiene el derecho de adicionar en este procedimiento");
      EXPECT_TRUE(w["?Change"].enabled);  // it shows the record
      EXPECT_EQ(w["?Change"].tip, "Solo para ver: no tiene el derecho de modificar en este procedimiento");
      EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?Insert"}));
    }
    ui().choose("?List", 0);
    ui().key("Enter");
    if (c.formRequest == ViewRecord) {
      ASSERT_TRUE(ui().isOpen("TEST:FRMCHE"));
      EXPECT_EQ(ui().top().status, "View Record");
      EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?CHE:DESCRIPCION", "otro"}));  // read-only in view mode
      ui().press("?OK");
    } else {
      EXPECT_FALSE(ui().isOpen("TEST:FRMCHE"));
    }
    ui().close();
  }
}

TEST_F(FrameTest, ControlCodesHideOrDisable) {
  execute("INSERT INTO ZSYSPR (APLICACION, PROCEDIMIENTO, SEGURIDAD) VALUES ('NOMINA', 'TEST:FRMCHE', '1')");
  const std::pair<const char*, const char*> codes[] = {{"?CHE:CLASE_AHE", "1D"}, {"?CHE:DESCRIPCION", "1O"}, {"?OK", "2X"}};
  for (const auto& [ctl, code] : codes)
    execute("INSERT INTO ZSYSCC (APLICACION, PROCEDIMIENTO, CONTROL, GRUPO, CODIGO) VALUES ('NOMINA','TEST:FRMCHE',:c,'',:k)",
            {upper(ctl), code});
  addClass("A1", "Uno");
  ui().start("TEST:BRWCHE");
  ui().press("?Insert");
  Window& f = ui().top();
  EXPECT_FALSE(f["?CHE:CLASE_AHE"].enabled);
  EXPECT_TRUE(f["?CHE:CLASE_AHE"].visible);
  EXPECT_FALSE(f["?CHE:DESCRIPCION"].visible);
  EXPECT_TRUE(f["?OK"].enabled);  // "2X" only disables when changing
  ui().press("?Cancel");
  ui().choose("?List", 0);
  ui().press("?Change");
  EXPECT_FALSE(ui().top()["?OK"].enabled);
}

// Field codes: 1-20 prompt text, 21 disable, 22 optional, 23 required, 24 hide, 25 disable on change.
TEST_F(FrameTest, FieldCodesChangePromptsAndStates) {
  std::string flags = std::string(18, ' ') + "1  ";  // no log; field security on, not per group
  execute("INSERT INTO ZSYSFL (TABLA, RESPUESTA) VALUES ('CHE', :r)", {flags});
  auto code = [](const std::string& prompt, const std::string& tail) {
    return prompt + std::string(20 - prompt.size(), ' ') + tail;
  };
  execute("INSERT INTO ZSYSFC (TABLA, CONTROL, GRUPO, CODIGO) VALUES ('CHE', '?CHE:CLASE_AHE', '', :c)",
          {code("Código de clase", "0 0 1")});  // new prompt; disabled when changing
  execute("INSERT INTO ZSYSFC (TABLA, CONTROL, GRUPO, CODIGO) VALUES ('CHE', '?CHE:DESCRIPCION', '', :c)",
          {code("", "0010 ")});  // required
  addClass("A1", "Uno");
  ui().start("TEST:BRWCHE");
  ui().press("?Insert");
  Window& f = ui().top();
  EXPECT_EQ(f["?CHE:CLASE_AHE:Prompt"].text, "Código de clase");
  EXPECT_TRUE(f["?CHE:CLASE_AHE"].enabled);
  EXPECT_TRUE(f["?CHE:DESCRIPCION"].required);
  ui().press("?Cancel");
  ui().choose("?List", 0);
  ui().press("?Change");
  EXPECT_FALSE(ui().top()["?CHE:CLASE_AHE"].enabled);
  ui().press("?Cancel");
  // Hide wins over disable; optional undoes a designed requirement.
  execute("UPDATE ZSYSFC SET CODIGO = :c WHERE CONTROL = '?CHE:DESCRIPCION'", {code("", "1001 ")});
  execute("UPDATE ZSYSFC SET CODIGO = :c WHERE CONTROL = '?CHE:CLASE_AHE'", {code("", "01   ")});
  ui().press("?Insert");
  EXPECT_FALSE(ui().top()["?CHE:DESCRIPCION"].visible);
  EXPECT_FALSE(ui().top()["?CHE:CLASE_AHE"].required);
  ui().press("?Cancel");
  // A table whose forms may not open: the form never shows and the list goes on.
  execute("UPDATE ZSYSFL SET RESPUESTA = :r WHERE TABLA = 'CHE'", {std::string(18, ' ') + "1 1"});
  ui().press("?Insert");
  EXPECT_FALSE(ui().isOpen("TEST:FRMCHE"));
  EXPECT_TRUE(ui().isOpen("TEST:BRWCHE"));
}

TEST_F(FrameTest, SecurityHotKeyAsksAndOpensTheDefinition) {
  ui().start("TEST:BRWCHE");
  ui().key("Alt+F12");
  EXPECT_EQ(ui().dialogCaption(), "ZADE VERSION PRUEBAS");
  ui().expectMessage("Define Seguridad en ZADE| para el Procedimiento :| ? Test:BrwCHE", Button::Yes);
  ASSERT_TRUE(ui().isOpen("KRF045"));
  EXPECT_EQ(ui().top()["?List"].list->count, 5);  // every protected control, security off or not
  ui().press("?Close");
  ui().key("Alt+F11");
  EXPECT_TRUE(ui().isOpen("O_TRAERTF"));
  EXPECT_NE(ui().top()["?String2"].text.find("Test_BrwCHE"), std::string::npos);
}

// Writing the security definition takes a right that names it, or an administrator: a right
// on every procedure does not reach it, one that may only look sees the codes with no save,
// and every save asks again, whatever the window shows.
TEST_F(FrameTest, OnlyItsOwnRightWritesTheSecurityDefinition) {
  auto rows = [] {
    std::vector<std::string> r;
    queryRow("SELECT (SELECT COUNT(*) FROM ZSYSPR) + (SELECT COUNT(*) FROM ZSYSCC) + (SELECT COUNT(*) FROM ZSYSFC)", {}, r);
    return std::atoll(r[0].c_str());
  };
  enum Right { None, Any, View, Run };  // on KRF045 by name; Any: nothing but "*"
  struct Case {
    const char* user;
    bool admin;
    bool anyAll;  // "*" with every right (the clerk) instead of "*" view-only
    Right own, group;
    bool opens, writes;
  } cases[] = {
      {"vista", false, false, Any, Any, false, false},    // '*' ejecutar,solover
      {"clerk", false, true, None, Any, false, false},    // '*' everything, KRF045 ninguno
      {"mira", false, false, View, Any, true, false},     // KRF045 ejecutar,solover
      {"segura", false, false, Run, Any, true, true},     // KRF045 ejecutar
      {"grupal", false, false, Any, Run, true, true},     // through the group's right
      {"negada", false, false, None, Run, false, false},  // her own "ninguno" wins over the group's
      {"jefa", true, false, Any, Any, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    execute("DELETE FROM ZSYSPR");
    execute("DELETE FROM ZSYSCC");
    execute("DELETE FROM ZSYDER");
    execute("DELETE FROM ZSYUSR WHERE USUARIO <> 'admin'");
    addUser(c.user, "G9", c.admin);
    grantRight("NOMINA", c.user, false, "*", true, c.anyAll, c.anyAll, c.anyAll, !c.anyAll);
    if (c.own != Any) grantRight("NOMINA", c.user, false, "KRF045", c.own != None, false, false, false, c.own == View);
    if (c.group != Any) grantRight("NOMINA", "G9", true, "KRF045", c.group != None, false, false, false, c.group == View);
    signIn(c.user, "G9");
    ui().start("TEST:BRWCHE");
    ASSERT_TRUE(ui().isOpen("TEST:BRWCHE"));
    ui().key("Alt+F12");
    ui().expectMessage("Define Seguridad en ZADE", Button::Yes);
    ASSERT_EQ(ui().isOpen("KRF045"), c.opens);
    if (c.opens) {
      ui().check("?Activa", true);
      ui().type("?Codigo", "1D");
      Event grabar;
      grabar.type = EventType::Accepted;
      grabar.control = "?Grabar";
      EXPECT_EQ(ui().post(grabar), c.writes);
      ui().waitIdle();
      ui().press("?Close");
    }
    EXPECT_EQ(rows(), c.writes ? 2 : 0);
    // The trail: a save by whom, and a refusal where the window did not open.
    EXPECT_EQ(trail("seguridad.grabar", c.user), c.writes ? 1 : 0);
    EXPECT_EQ(trail("derecho.negado", c.user), c.opens ? 0 : 1);
    ui().press("?Close");
    ASSERT_FALSE(ui().isOpen("TEST:BRWCHE"));
  }
}

// The right taken away while the window is open: the next save writes nothing.
TEST_F(FrameTest, TheSecurityDefinitionAsksForItsRightAtEverySave) {
  addUser("segura", "", false);
  grantRight("NOMINA", "segura", false, "*", true, false, false, false, true);
  grantRight("NOMINA", "segura", false, "KRF045", true, false, false, false, false);
  signIn("segura", "");
  ui().start("TEST:BRWCHE");
  ui().key("Alt+F12");
  ui().expectMessage("Define Seguridad en ZADE", Button::Yes);
  ASSERT_TRUE(ui().isOpen("KRF045"));
  grantRight("NOMINA", "segura", false, "KRF045", false, false, false, false, false);
  ui().type("?Codigo", "1D");
  ui().press("?Grabar");
  ui().expectMessage("No tiene derecho a definir la seguridad");
  std::vector<std::string> r;
  queryRow("SELECT (SELECT COUNT(*) FROM ZSYSPR) + (SELECT COUNT(*) FROM ZSYSCC)", {}, r);
  EXPECT_EQ(r[0], "0");
  EXPECT_EQ(trail("derecho.negado", "segura"), 1);
  EXPECT_EQ(trail("seguridad.grabar", "segura"), 0);
}

// Lists count their rows while their windows wait; once counted, windows of several threads
// waiting together leave the desktop still (they share one signal and must not wake each other).
TEST_F(FrameTest, WaitingListsCountOnceAndThenLeaveTheDesktopStill) {
  addClass("A1", "Uno");
  addClass("A2", "Dos");
  addClass("A3", "Tres");
  ui().start("TEST:BRWCHE");
  ui().start("TEST:BRWCHE");
  ListModel& l = *ui().top()["?List"].list;
  EXPECT_EQ(l.count, 3);
  EXPECT_TRUE(l.exact);
  long long v = session->desktop.version();
  EXPECT_EQ(session->desktop.waitVersion(v, std::chrono::milliseconds(300)), v);
  ui().close();
  ui().close();
}

}  // namespace
}  // namespace zade::test
