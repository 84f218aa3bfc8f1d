// The savings register: the plan list and the plan form.
#include <set>
#include <thread>

#include "procedures/register_fixture.h"

namespace zade::test {
namespace {

class RegisterPlansTest : public RegisterTest {
 protected:
  std::string year() { return zeroFill(yearOf(today()), 4); }
  void setConsecutive(long n) {
    execute("INSERT INTO CNS (MODULO, CONSECUTIVO, DESCRIPCION) VALUES ('TNHE', :n, '')", {std::to_string(n)});
  }
  // A new plan for E1 in class C1 through the list's Insert.
  void typeNewPlan(const std::string& employee, const std::string& klass, const std::string& instalment) {
    ui().press("?Insert");
    ui().type("?AHE:EMPLEADO", employee);
    ui().type("?AHE:CLASE_AHE", klass);
    ui().type("?AHE:VR_CUOTA", instalment);
  }
  // The register open on four plans whose employees' names differ in case and accents (the
  // company's two, NÚÑEZ and Nuñez Zapata); its list.
  ListModel& registerOfFourNames() {
    company();
    addEmployee("E3", "NÚÑEZ", "Eva");
    addEmployee("E4", "Nuñez Zapata", "Juan");
    for (const char* e : {"E1", "E2", "E3", "E4"}) addPlan({std::string("20240000000") + e[1], e, "AH01", "C1"});
    ui().start("TNHE:BRWAHE");
    return listOf();
  }
};

TEST_F(RegisterPlansTest, InsertNumbersThePlanAndTakesTheEmployeeReference) {
  enableLog("AHE");
  company();
  setConsecutive(122);
  ui().start("TNHE:BRWAHE");
  EXPECT_EQ(ui().top().caption, "Ahorros del Empleado");
  ui().press("?Insert");
  Window& f = ui().top();
  EXPECT_EQ(f.procedure, "TNHE:FRMAHE");
  EXPECT_EQ(f.status, "Record will be Added");
  EXPECT_EQ(f["?AHE:TIPO_CUOTA"].value, "P");
  EXPECT_EQ(f["?AHE:ESTADO"].value, "A");
  EXPECT_FALSE(f["?AHE:ACUMULADO"].enabled);
  EXPECT_FALSE(f["?AHE:F_ULT_AHOR"].enabled);
  EXPECT_FALSE(f["?AHE:ESTADO"].enabled);
  EXPECT_FALSE(f["?AHE:CPTO_ASOC"].visible);
  ui().type("?AHE:EMPLEADO", "E1");
  EXPECT_EQ(ui().value("?LOC:NOMBRE"), "Ana Maria Perez Gomez");
  ui().type("?AHE:CLASE_AHE", "C1");
  EXPECT_EQ(ui().value("?AHE:CPTO"), "AH01");
  EXPECT_EQ(ui().value("?CHE:CPTO_DEV"), "DV01");
  EXPECT_EQ(ui().value("?CHE:DESCRIPCION"), "Ahorro navideño");
  ui().type("?AHE:TIPO_CUOTA", "C");
  EXPECT_TRUE(ui().top()["?AHE:CPTO_ASOC"].visible);
  EXPECT_TRUE(ui().top()["?CallLookup:3"].visible);
  ui().type("?AHE:CPTO_ASOC", "AS01");
  ui().type("?AHE:VR_CUOTA", "50,000");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  std::string number = year() + "00000123";  // five leading zeros for consecutive 123
  EXPECT_EQ(planValue(number, "EMPLEADO"), "E1");
  EXPECT_EQ(planValue(number, "CPTO"), "AH01");
  EXPECT_EQ(planValue(number, "INDICADOR"), "N");
  EXPECT_EQ(planValue(number, "ESTADO"), "A");
  EXPECT_EQ(planValue(number, "TIPO_CUOTA"), "C");
  EXPECT_EQ(planValue(number, "CPTO_ASOC"), "AS01");
  EXPECT_EQ(planValue(number, "REFERENCIA"), "REF-E1");
  EXPECT_EQ(std::atof(planValue(number, "VR_CUOTA").c_str()), 50000);
  EXPECT_EQ(logCount(), 2);
  // The list shows the new plan selected, its employee's surname first.
  ListModel& l = listOf();
  ASSERT_FALSE(l.rows.empty());
  EXPECT_EQ(l.rows[l.selected - l.first][3], number);
  EXPECT_EQ(l.rows[l.selected - l.first][1], "Perez Gomez Ana Maria");
}

TEST_F(RegisterPlansTest, KeptReferenceAndEmployeeLookup) {
  company();
  addPlan({"202400000001", "E2", "AH02", "C2", 0, 10, "A", "PROPIA"});
  ui().start("TNHE:BRWAHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  // An unknown employee opens the employee list on the typed code; cancelled, the cursor stays.
  ui().type("?AHE:EMPLEADO", "E");
  ASSERT_TRUE(ui().isOpen("CO2:SLCEMP"));
  EXPECT_EQ(listOf().rows[0][0], "E1");
  ui().press("?Close");
  EXPECT_EQ(ui().top().procedure, "TNHE:FRMAHE");
  EXPECT_EQ(ui().top().focus, "?AHE:EMPLEADO");
  ui().press("?CallLookup");
  ui().choose("?List", 1);
  ui().press("?Select");
  EXPECT_EQ(ui().value("?AHE:EMPLEADO"), "E2");
  EXPECT_EQ(ui().value("?LOC:NOMBRE"), "Luis Alvarez");
  ui().press("?OK");
  EXPECT_EQ(planValue("202400000001", "REFERENCIA"), "PROPIA");
}

TEST_F(RegisterPlansTest, ZeroInstalmentSetting) {
  company();
  ui().start("TNHE:BRWAHE");
  typeNewPlan("E1", "C1", "0");
  ui().type("?AHE:PORC_INTERES", "1.25");
  ui().press("?OK");
  EXPECT_EQ(ui().dialogCaption(), "Revise");
  // Named as the user reads it, with the cursor put there and the rest as typed.
  ui().expectMessage("Debe ingresar un valor en el campo requerido Cuota Valor");
  EXPECT_EQ(ui().top().focus, "?AHE:VR_CUOTA");
  EXPECT_EQ(ui().value("?AHE:EMPLEADO"), "E1");
  EXPECT_EQ(ui().value("?AHE:CLASE_AHE"), "C1");
  EXPECT_EQ(trim(ui().value("?AHE:PORC_INTERES")), "1.25");
  EXPECT_EQ(count("AHE"), 0);
  ui().press("?Cancel");
  saveSetting("AHE:CuotaZero", "Alfanumerica", "Permitir grabar ahorros con Cuota en Zero", "s");
  typeNewPlan("E1", "C1", "0");
  ui().press("?OK");
  EXPECT_EQ(count("AHE"), 1);
}

TEST_F(RegisterPlansTest, UniquenessCheck) {
  company();
  execute("INSERT INTO CVR (CONCEPTO, IDVARIABLE, VALOR, DESCRIPCION) VALUES ('AH01', 'AheCtlUnico', 's', '')");
  addPlan({"202400000001", "E1", "AH01", "C1"});
  addPlan({"202400000002", "E2", "AH02", "C2"});
  ui().start("TNHE:BRWAHE");
  ui().press("?Insert");
  ui().type("?AHE:EMPLEADO", "E1");
  ui().type("?AHE:VR_CUOTA", "10");
  ui().type("?AHE:CLASE_AHE", "C1");
  EXPECT_EQ(ui().dialogCaption(), "AHorro Unico");
  EXPECT_EQ(ui().expectMessage("Ahorro"), "Ahorro Del empleado E1Por el Concepto AH01 Ya Existe ");
  EXPECT_FALSE(ui().top()["?OK"].enabled);
  EXPECT_EQ(ui().top()["?OK"].tip, "El empleado E1 ya tiene un ahorro por el concepto AH01: cambie el empleado o la clase");
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?OK"}));
  ui().type("?AHE:CLASE_AHE", "C2");  // AH02 is not unique
  EXPECT_TRUE(ui().top()["?OK"].enabled);
  EXPECT_EQ(ui().top()["?OK"].tip, "");
  ui().press("?OK");
  EXPECT_EQ(count("AHE", "EMPLEADO = 'E1'"), 2);
  // Re-choosing the class of a plan keeps its concept: no check, no message.
  ui().choose("?List", 0);
  ASSERT_EQ(listOf().rows[0][2], "AH01");
  ui().press("?Change");
  ui().type("?AHE:CLASE_AHE", "C1");
  EXPECT_FALSE(ui().hasDialog());
  EXPECT_TRUE(ui().top()["?OK"].enabled);
}

TEST_F(RegisterPlansTest, DeleteRefusedWithBalanceAndLoggedTwice) {
  enableLog("AHE");
  company();
  addPlan({"202400000001", "E1", "AH01", "C1", 250});
  addPlan({"202400000002", "E2", "AH02", "C2", 0});
  ui().start("TNHE:BRWAHE");
  ui().choose("?List", 1);  // E1 (after E2? no: ordered by employee)
  ASSERT_EQ(listOf().rows[1][0], "E2");
  ui().choose("?List", 0);
  ui().press("?Delete");
  EXPECT_EQ(ui().dialogCaption(), "");
  ui().expectMessage("Ahorro no se borra");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(count("AHE"), 2);
  ui().choose("?List", 1);
  ui().press("?Delete");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(ui().top().status, "Record will be Deleted");
  // Nothing of the plan about to go can be changed, nor a lookup or the calendar started.
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:VR_CUOTA", "5"}));
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:EMPLEADO", "E1"}));
  for (const char* b : {"?CallLookup", "?CallLookup:2", "?Button6"}) EXPECT_FALSE(ui().top()[b].enabled) << b;
  // "Aceptar" asks first, naming the plan; "No" leaves it.
  ui().press("?OK");
  EXPECT_EQ(ui().expectMessage("¿Desea borrar", Button::No),
            "¿Desea borrar el ahorro 202400000002 del empleado E2 (Luis Alvarez)?");
  EXPECT_EQ(count("AHE"), 2);
  ui().press("?OK");
  ui().expectMessage("¿Desea borrar", Button::Yes);
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(count("AHE"), 1);
  EXPECT_EQ(logCount(), 2);
}

TEST_F(RegisterPlansTest, ChangeShowsTheClassConceptAndUnchangedSaveWritesNoLog) {
  enableLog("AHE");
  company();
  addPlan({"202400000001", "E1", "XX01", "C1"});
  addPlan({"202400000002", "E2", "AH02", "C2", 0, 100, "A", "REF-E2"});
  ui().start("TNHE:BRWAHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  EXPECT_EQ(ui().top().status, "Record will be Changed");
  EXPECT_EQ(ui().value("?AHE:CPTO"), "AH01");  // the class's concept, not the stored one
  ui().press("?Cancel");
  ui().choose("?List", 1);
  ui().press("?Change");
  ui().press("?OK");
  EXPECT_EQ(logCount(), 0);
  ui().choose("?List", 1);
  ui().press("?Change");
  ui().type("?AHE:PORC_INTERES", "1.5");
  ui().press("?OK");
  EXPECT_EQ(logCount(), 2);
  EXPECT_EQ(std::atof(planValue("202400000002", "PORC_INTERES").c_str()), 1.5);
}

TEST_F(RegisterPlansTest, BadTypedValuesAreRefusedByTheEntry) {
  company();
  ui().start("TNHE:BRWAHE");
  ui().press("?Insert");
  const std::pair<const char*, const char*> cases[] = {
      {"?AHE:VR_CUOTA", "Valor numérico no válido"},
      {"?AHE:F_DEPOSITO", "Fecha no válida"},
      {"?AHE:PORC_INTERES", "Valor numérico no válido"},
  };
  const char* typed[] = {"doce", "31.02.2024", "1,5"};
  int i = 0;
  for (const auto& [control, text] : cases) {
    ui().type(control, typed[i++]);
    EXPECT_EQ(ui().dialogCaption(), "Revise") << control;
    ui().expectMessage(text);
    EXPECT_EQ(ui().top().focus, control);
  }
  // A value a drop list does not offer never reaches the form.
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:TIPO_CUOTA", "X"}));
  // Nor does a change of a disabled field.
  EXPECT_FALSE(ui().post(Event{EventType::Accepted, "?AHE:ACUMULADO", "1000"}));
}

TEST_F(RegisterPlansTest, InstallationOptionOpensBalanceDateAndState) {
  company();
  addPlan({"202400000001", "E1", "AH01", "C1", 10});
  ui().start("TNHE:BRWAHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  ui().key("Ctrl+F10");
  EXPECT_EQ(ui().dialogCaption(), "Opcion Solo Valida Para Instalacion  Continua : ? ");
  ui().expectMessage(" Puede Moderar Acumulado,Fecha y Estado  ", Button::Cancel);
  for (const char* c : {"?AHE:ACUMULADO", "?AHE:F_ULT_AHOR", "?AHE:ESTADO"}) EXPECT_FALSE(ui().top()[c].enabled) << c;
  ui().key("Ctrl+F10");
  ui().answer(Button::Yes);
  for (const char* c : {"?AHE:ACUMULADO", "?AHE:F_ULT_AHOR", "?AHE:ESTADO", "?AHE:ACUMULADO:Prompt"})
    EXPECT_TRUE(ui().top()[c].enabled) << c;
  ui().type("?AHE:ACUMULADO", "900");
  ui().type("?AHE:ESTADO", "S");
  ui().press("?OK");
  EXPECT_EQ(std::atof(planValue("202400000001", "ACUMULADO").c_str()), 900);
  EXPECT_EQ(planValue("202400000001", "ESTADO"), "S");
}

TEST_F(RegisterPlansTest, PeriodGuard) {
  company();
  addEmployee("E3", "Zapata", "Eva");
  addPlan({"202400000001", "E1", "AH01", "C1"});
  addPlan({"202400000002", "E9", "AH01", "C1"});  // employee that does not exist
  execute("INSERT INTO CPR (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, TIPOPERIODO, ESTADO) VALUES "
          "('01','01','2024','02','01','N','C')");
  execute("INSERT INTO CPR (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, TIPOPERIODO, ESTADO) VALUES "
          "('01','01','2024','03','01','','')");
  execute("INSERT INTO TEV (TIPO_NOM, CLASE_NOM, ANO, MES, PERIODO, ENVIO) VALUES ('01','01','2024','03','01','AH')");
  auto guard = [&](const std::string& setting, const std::string& sending, long long row, const std::string& refusal) {
    execute("DELETE FROM VSY");
    execute("INSERT INTO VSY (ID_VSY, ENVIO_AHE) VALUES (1, :e)", {sending});
    saveSetting("MSP:ValGenMSP", "Alfanumerica", "Valida Generacion Prestamos", setting);
    ui().start("TNHE:BRWAHE");
    ui().choose("?List", row);
    for (const char* b : {"?Change", "?Delete"}) {
      ui().press(b);
      if (refusal.empty()) {
        EXPECT_TRUE(ui().isOpen("TNHE:FRMAHE")) << setting << b;
        ui().press("?Cancel");
      } else {
        EXPECT_EQ(ui().dialogCaption(), "Revise");
        EXPECT_EQ(dialogIcon(), Icon::Information);
        EXPECT_EQ(ui().expectMessage(refusal), refusal) << setting << b;
        EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
      }
    }
    // Insert is never guarded.
    ui().press("?Insert");
    EXPECT_TRUE(ui().isOpen("TNHE:FRMAHE"));
    ui().press("?Cancel");
    ui().close();
  };
  guard("N", "AH", 0, "");
  guard("s", "AH", 0, "Modulo de Ahorros ya generada en el periodo 2024" "03" "01");
  guard("S", "", 0, "Envio de ahorros no definido");
  guard("S", "AH", 1, "Empleado no exite");
  guard("S", "XY", 0, "");  // another sending: not generated
}

TEST_F(RegisterPlansTest, LocatorHeaderOrderAndEmployeesButton) {
  company();
  addEmployee("E3", "Bernal", "Eva");
  addPlan({"202400000001", "E1", "AH01", "C1"});
  addPlan({"202400000002", "E2", "AH02", "C2"});
  addPlan({"202400000003", "E3", "AH01", "C7"});  // class that does not exist
  addPlan({"202400000004", "E8", "AH01", "C1"});  // employee that does not exist
  ui().start("TNHE:BRWAHE");
  ListModel& l = listOf();
  ASSERT_EQ(l.rows.size(), 4u);
  EXPECT_EQ(l.rows[2][8], "");  // missing class: blank description
  EXPECT_EQ(l.rows[3][1], " ");  // missing employee: blank names
  ui().type("?AHE:EMPLEADO", "E3");
  EXPECT_EQ(l.rows[l.selected - l.first][0], "E3");
  ui().choose("?List", l.first + 1);
  EXPECT_EQ(ui().value("?AHE:EMPLEADO"), "E8");
  ui().header("?List", -1);  // no column: by surname
  std::vector<std::string> order;
  for (const auto& r : l.rows) order.push_back(r[0]);
  EXPECT_EQ(order, (std::vector<std::string>{"E8", "E2", "E3", "E1"}));
  ui().header("?List", 6);  // Acumulado
  EXPECT_EQ(l.rows[0][0], "E1");
  ui().press("?Button6");
  ASSERT_TRUE(ui().isOpen("CO2:SLCEMP"));
  EXPECT_FALSE(ui().top()["?Select"].visible);
  ui().press("?Close");
  EXPECT_TRUE(ui().isOpen("TNHE:BRWAHE"));
}

// Sorted by "Nombre y Apellido" (its arrow, and backwards on a second click) the locator finds
// an employee by the surname typed, whatever its case and accents; sorted by another column it
// is disabled and its tip says why.
TEST_F(RegisterPlansTest, TheLocatorFindsByNameInTheNameOrder) {
  ListModel& l = registerOfFourNames();
  ui().header("?List", 1);
  EXPECT_EQ(l.sortColumn, 1);
  EXPECT_FALSE(l.descending);
  EXPECT_TRUE(ui().control("?AHE:EMPLEADO").enabled);
  struct Case {
    const char* typed;
    const char* employee;
    bool note;
  };
  const Case cases[] = {{"núñez", "E3", false}, {"nuñez z", "E4", false}, {"per", "E1", false}, {"Ortiz", "E1", true}};
  for (const auto& c : cases) {
    ui().type("?AHE:EMPLEADO", c.typed);
    EXPECT_EQ(l.rows.at(static_cast<size_t>(l.selected - l.first))[0], c.employee) << c.typed;
    EXPECT_EQ(!l.note.empty(), c.note) << c.typed << ": " << l.note;
  }
  ui().header("?List", 1);
  EXPECT_TRUE(l.descending);
  EXPECT_EQ(l.rows[0][0], "E1");  // Perez last forwards, first backwards
  ui().header("?List", 2);  // Concepto
  EXPECT_FALSE(ui().control("?AHE:EMPLEADO").enabled);
  EXPECT_NE(ui().control("?AHE:EMPLEADO").tip.find("ordenada por \"Concepto\""), std::string::npos)
      << ui().control("?AHE:EMPLEADO").tip;
  // The employee lookup, sorted by surnames, finds by the surname typed too.
  ui().press("?Button6");
  ASSERT_TRUE(ui().isOpen("CO2:SLCEMP"));
  ListModel& e = listOf();
  ui().header("?List", 1);
  EXPECT_TRUE(ui().control("?EMP:EMPLEADO").enabled);
  ui().type("?EMP:EMPLEADO", "nuñez z");
  EXPECT_EQ(e.rows.at(static_cast<size_t>(e.selected - e.first))[0], "E4");
  ui().press("?Close");
}

// "Buscar nombre" narrows the register and the employee lookup to the names holding the text
// anywhere (surname or given names, case and accents aside), counts them in the footer, and an
// emptied search shows every row again.
TEST_F(RegisterPlansTest, TheNameSearchFindsAnyPartOfTheName) {
  ListModel& l = registerOfFourNames();
  const struct {
    const char* typed;
    std::set<std::string> employees;
  } cases[] = {{"nunez", {"E3", "E4"}}, {"zap", {"E4"}}, {"EVA", {"E3"}}, {"%", {}}};
  for (const auto& c : cases) {
    ui().type("?Buscar", c.typed);
    std::set<std::string> got;
    for (const auto& r : l.rows) got.insert(r[0]);
    EXPECT_EQ(got, c.employees) << c.typed;
    EXPECT_NE(l.searchNote.find(std::to_string(c.employees.size()) + " encontrado"), std::string::npos) << l.searchNote;
  }
  ui().type("?Buscar", "");
  EXPECT_EQ(l.rows.size(), 4u);
  EXPECT_TRUE(l.searchNote.empty());
  ui().press("?Button6");
  ASSERT_TRUE(ui().isOpen("CO2:SLCEMP"));
  ListModel& e = listOf();
  ui().type("?Buscar", "ÑEZ");
  std::set<std::string> got;
  for (const auto& r : e.rows) got.insert(r[0]);
  EXPECT_EQ(got, (std::set<std::string>{"E3", "E4"}));
  ui().press("?Close");
}

TEST_F(RegisterPlansTest, SelectionFilterAndRowCheck) {
  company();
  addPlan({"202400000001", "E1", "AH01", "C1"});
  addPlan({"202400000002", "E2", "AH02", "C2"});
  addPlan({"202400000003", "E2", "AH01", "C1"});
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES "
          "('admin', 9, 'AHE.CPTO = ''AH01''', '', '')");
  ui().start("TNHE:BRWAHE");
  EXPECT_EQ(listOf().rows.size(), 2u);
  ui().close();
  // A condition the database refuses leaves the list unfiltered.
  execute("UPDATE ZSYSEL SET CONDICION = 'NO HAY TAL ((' WHERE TIPO_SEL = 9");
  ui().start("TNHE:BRWAHE");
  EXPECT_EQ(listOf().rows.size(), 3u);
  ui().close();
  // A row the employee selection rejects is never listed, not even through the locator.
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', 'E1', '')");
  ui().start("TNHE:BRWAHE");
  ASSERT_EQ(listOf().rows.size(), 1u);
  ui().type("?AHE:EMPLEADO", "E2");
  for (const auto& r : listOf().rows) EXPECT_NE(r[0], "E2");
}

TEST_F(RegisterPlansTest, TwoUsersChangingTheSamePlan) {
  company();
  addPlan({"202400000001", "E1", "AH01", "C1", 0, 100});
  // A second user in a session of their own.
  Session other("other");
  ScriptedDisplay otherUi(other);
  setCurrentSession(&other);
  addUser("beto", "", true);
  signIn("beto", "");
  setCurrentSession(session.get());

  ui().start("TNHE:BRWAHE");
  ui().choose("?List", 0);
  ui().press("?Change");
  ui().type("?AHE:VR_CUOTA", "200");

  otherUi.start("TNHE:BRWAHE");
  otherUi.choose("?List", 0);
  otherUi.press("?Change");
  otherUi.type("?AHE:VR_CUOTA", "300");
  otherUi.press("?OK");
  EXPECT_FALSE(otherUi.isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(std::atof(planValue("202400000001", "VR_CUOTA").c_str()), 300);

  ui().press("?OK");
  EXPECT_EQ(ui().dialogCaption(), "Atencion");
  ui().expectMessage("El registro fue cambiado por otro usuario");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(trim(ui().value("?AHE:VR_CUOTA")), "300");  // read again
  EXPECT_EQ(std::atof(planValue("202400000001", "VR_CUOTA").c_str()), 300);
  ui().type("?AHE:VR_CUOTA", "250");
  ui().press("?OK");
  EXPECT_FALSE(ui().isOpen("TNHE:FRMAHE"));
  EXPECT_EQ(std::atof(planValue("202400000001", "VR_CUOTA").c_str()), 250);
  otherUi.closeAll();
  other.endProcedures();
}

}  // namespace
}  // namespace zade::test
