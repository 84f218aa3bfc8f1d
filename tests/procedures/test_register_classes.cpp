// Savings classes: the class list (maintenance and lookup) and the class form.
#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

class RegisterClassesTest : public RegisterTest {};

TEST_F(RegisterClassesTest, FormInsertsWithConceptLookupsAndLogs) {
  enableLog("CHE");
  company();
  execute("DELETE FROM CHE");
  ui().start("TNHE:BRWCHE");
  EXPECT_EQ(ui().top().caption, "Clases de Ahorro");
  EXPECT_FALSE(ui().top()["?Select"].visible);  // only offered to a caller that selects
  ui().press("?Insert");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMCHE"));
  EXPECT_EQ(ui().top().status, "Registro a Insertar");
  ui().type("?CHE:CLASE_AHE", "C9");
  ui().type("?CHE:DESCRIPCION", "Ahorro escolar");
  // An unknown concept opens the concept list on it; cancelling keeps the cursor there.
  ui().type("?CHE:CONCEPTO", "AH0");
  ASSERT_TRUE(ui().isOpen("CO2:SLCCPT"));
  EXPECT_EQ(listOf().rows[0][0], "AH01");  // positioned on the typed value
  ui().press("?Close");
  EXPECT_EQ(ui().top().focus, "?CHE:CONCEPTO");
  // The save offers the list again: the class never keeps a concept that does not exist.
  ui().press("?OK");
  ASSERT_TRUE(ui().isOpen("CO2:SLCCPT"));
  ui().choose("?List", 1);  // AH02
  ui().press("?Select");
  EXPECT_EQ(ui().value("?CHE:CONCEPTO"), "AH02");
  // A blank optional concept needs no lookup; the button chooses one.
  ui().type("?CHE:CPTO_DEV", "");
  EXPECT_FALSE(ui().isOpen("CO2:SLCCPT"));
  ui().press("?CallLookup:3");
  ui().choose("?List", 4);  // IN01
  ui().press("?Select");
  EXPECT_EQ(ui().value("?CHE:CPTO_INT"), "IN01");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMCHE"));
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT FROM CHE WHERE CLASE_AHE = 'C9'", {}, r));
  EXPECT_EQ(r, (std::vector<std::string>{"Ahorro escolar", "AH02", "", "IN01"}));
  ASSERT_EQ(logCount(), 2);
  ASSERT_TRUE(queryRow("SELECT IMAGEN FROM ZSYLOG WHERE ACCION = 1", {}, r));
  EXPECT_EQ(fixed(r[0], 51).substr(0, 4), "C9  ");
  EXPECT_TRUE(trim(r[0].substr(std::min<size_t>(r[0].size(), 51))).empty());  // a 51-byte image
}

// A class code that exists already is refused with a message that names the class, and the
// form stays open on it with nothing written.
TEST_F(RegisterClassesTest, DuplicateCodeNamesTheClass) {
  company();
  ui().start("TNHE:BRWCHE");
  ui().press("?Insert");
  ui().type("?CHE:CLASE_AHE", "C1");
  ui().type("?CHE:DESCRIPCION", "Otra clase");
  ui().type("?CHE:CONCEPTO", "AH02");
  ui().press("?OK");
  EXPECT_EQ(ui().expectMessage("Ya existe"), "Ya existe una clase de ahorro con el código C1");
  EXPECT_TRUE(ui().isOpen("TNHE:FRMCHE"));
  EXPECT_EQ(count("CHE", "DESCRIPCION = 'Otra clase'"), 0);
}

TEST_F(RegisterClassesTest, StatusTextsAndViewMode) {
  company();
  ui().start("TNHE:BRWCHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  EXPECT_EQ(ui().top().status, "Registro a Cambiar");
  ui().press("?Cancel");
  // A user with none of the four rights opens the form only to see it; OK just closes.
  addUser("ana", "", false);
  for (const char* p : {"TNHE:BRWCHE", "TNHE:FRMCHE"}) grantRight("NOMINA", "ana", false, p, true, false, false, false, false);
  ui().close();
  signIn("ana", "");
  ui().start("TNHE:BRWCHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  EXPECT_EQ(ui().top().status, "View Record");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMCHE"));
}

TEST_F(RegisterClassesTest, SelectionHidesClassesAlsoAsLookup) {
  company();
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', '', 'AH02')");
  ui().start("TNHE:BRWCHE");
  ASSERT_EQ(listOf().rows.size(), 1u);
  EXPECT_EQ(listOf().rows[0][0], "C2");
  ui().close();
  // The plan form's class lookup shows the same classes.
  ui().start("TNHE:BRWAHE");
  ui().press("?Insert");
  ui().press("?CallLookup:2");
  ASSERT_TRUE(ui().isOpen("TNHE:BRWCHE"));
  EXPECT_TRUE(ui().top()["?Select"].visible);
  ASSERT_EQ(listOf().rows.size(), 1u);
  ui().press("?Select");
  EXPECT_EQ(ui().value("?AHE:CLASE_AHE"), "C2");
  EXPECT_EQ(ui().value("?AHE:CPTO"), "AH02");
}

}  // namespace
}  // namespace zade::test
