// Small fixture for the savings register windows: employees, concepts, classes and plans
// inserted with plain statements.
#pragma once
#include "records.h"
#include "support/fixture.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/ui/list_model.h"

namespace zade::test {

// Base for window tests that need known rows. The helpers write only the columns they name and
// bind the values as parameters, so quotes or accents in a value need no care.
class RegisterTest : public ZadeTest {
 protected:
  void addEmployee(const std::string& code, const std::string& surname, const std::string& name,
                   const std::string& reference = "", const std::string& tipo = "01", const std::string& clase = "01") {
    execute("INSERT INTO EMP (EMPLEADO, APELLIDO, NOMBRE, TIPO_NOM, CLASE_NOM, REFERENCIA) VALUES (:a,:b,:c,:d,:e,:f)",
            {code, surname, name, tipo, clase, reference});
  }
  void addConcept(const std::string& code, const std::string& desc) {
    execute("INSERT INTO CPT (CONCEPTO, DESCRIPCION) VALUES (:a,:b)", {code, desc});
  }
  void addClass(const std::string& code, const std::string& desc, const std::string& cpto,
                const std::string& dev = "", const std::string& interest = "") {
    execute("INSERT INTO CHE (CLASE_AHE, DESCRIPCION, CONCEPTO, CPTO_DEV, CPTO_INT) VALUES (:a,:b,:c,:d,:e)",
            {code, desc, cpto, dev, interest});
  }
  // The defaults describe a plan with state A, a zero balance and an instalment of 100, so a test
  // sets only what it is about. The number is what planValue() searches by.
  struct Plan {
    std::string number, employee, cpto, klass;
    double balance = 0, instalment = 100;
    std::string state = "A", reference = "";
  };
  // Parameters travel as text, so both amounts go through FNSQLFMT first. No deposit date is
  // written; a test that depends on one must set it itself.
  void addPlan(const Plan& p) {
    execute("INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, TIPO_CUOTA, INDICADOR, VR_CUOTA, ACUMULADO, ESTADO, "
            "REFERENCIA) VALUES (:a,:b,:c,:d,'P','N',:e,:f,:g,:h)",
            {p.employee, p.cpto, p.klass, p.number, FNSQLFMT(p.instalment), FNSQLFMT(p.balance), p.state,
             p.reference});
  }
  std::string planValue(const std::string& number, const std::string& column) {
    std::vector<std::string> r;
    if (!queryRow("SELECT " + column + " FROM AHE WHERE N_AHORRO = :n", {number}, r)) return "<none>";
    return r[0];
  }
  // The condition is SQL text without the word WHERE; left empty, it counts the whole table.
  long long count(const std::string& table, const std::string& where = "") {
    std::vector<std::string> r;
    queryRow("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where), {}, r);
    return std::atoll(r[0].c_str());
  }
  long long logCount() { return count("ZSYLOG"); }
  // For "AHE" the row holds "AHE" and "LOGAHE".
  void enableLog(const std::string& table) {
    execute("INSERT INTO ZSYSFL (TABLA, RESPUESTA) VALUES (:t, :r)", {table, "LOG" + table});
  }
  // The usual company: two employees, two concepts, two classes.
  void company() {
    addEmployee("E1", "Perez Gomez", "Ana Maria", "REF-E1");
    addEmployee("E2", "Alvarez", "Luis", "REF-E2");
    // The concepts go in before the classes that name them. AS01 belongs to neither class, so a
    // test can use it as a concept outside both.
    for (const char* c : {"AH01", "AH02", "DV01", "IN01", "AS01"}) addConcept(c, std::string("Concepto ") + c);
    addClass("C1", "Ahorro navideño", "AH01", "DV01", "IN01");
    addClass("C2", "Ahorro vivienda", "AH02", "DV01", "IN01");
  }
  // The dialog is looked up and read under the desktop's lock, so it cannot change between the two
  // steps for code that takes the same lock. Icon::None also stands for no dialog at all.
  Icon dialogIcon() {
    Window& w = ui().top();
    return session->desktop.locked([&] { return w.dialog ? w.dialog->icon : Icon::None; });
  }
  // The control must have a list, since its pointer is followed without a check.
  ListModel& listOf(const std::string& control = "?List") { return *ui().top()[control].list; }
};

}  // namespace zade::test
