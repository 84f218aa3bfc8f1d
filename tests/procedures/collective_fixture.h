// Small fixture for the collective programming: employees with their area and group, the
// employee table's classifications with their values, a class and plans of given dates and
// balances, written through the file managers so dates take each engine's form.
#pragma once
#include "module/module_vars.h"
#include "procedures/register_fixture.h"
#include "suite/core/dates.h"

namespace zade::test {

class CollectiveTest : public RegisterTest {
 protected:
  const Date deposit = dateOf(2026, 3, 15);

  void employee(const std::string& code, const std::string& surname, const std::string& area,
                const std::string& grupo = "G1", const std::string& state = "") {
    fm(EMP).clear();
    EMP.EMPLEADO = code;
    EMP.APELLIDO = surname;
    EMP.NOMBRE = "Nombre " + code;
    EMP.AREA = area;
    EMP.GRUPO = grupo;
    EMP.ESTADO = state;
    EMP.TIPO_NOM = "01";
    EMP.CLASE_NOM = "01";
    EMP.REFERENCIA = "REF-" + code;
    fm(EMP).insert();
  }
  void plan(const std::string& number, const std::string& employee, Date date, double balance, double instalment,
            const std::string& klass = "C1") {
    fm(AHE).clear();
    AHE.N_AHORRO = number;
    AHE.EMPLEADO = employee;
    AHE.CLASE_AHE = klass;
    AHE.CPTO = "AH01";
    AHE.F_DEPOSITO = date;
    AHE.ACUMULADO = balance;
    AHE.VR_CUOTA = instalment;
    AHE.TIPO_CUOTA = "P";
    AHE.ESTADO = "A";
    fm(AHE).insert();
  }
  // Area (common values) and Proyecto (values per company) of the employee table, and Grupo
  // written as the suite writes it.
  void classifications() {
    auto cla = [](const char* code, const char* campo, int perCompany, int order) {
      execute("INSERT INTO ZSYCLA (TABLA, CODIGO, CLASIFICA, CAMPO, POR_COMPANIA, ORDEN_CLA) VALUES ('EMP',:a,:e,:b,:c,:d)",
              {code, code, campo, std::to_string(perCompany), std::to_string(order)});
    };
    cla("Area", "Emp:Area", 0, 1);
    cla("Grupo", "Emp:Grupo", 0, 2);
    cla("Proyecto", "Emp:Proyecto", 1, 3);
    for (const char* v : {"A1", "A2", "B1"})
      execute("INSERT INTO DTS (INDICE, CODIGO, DESCRIPCION) VALUES ('Area', :v, :d)", {v, std::string("Área ") + v});
    for (const char* v : {"G1", "G2"})
      execute("INSERT INTO DTS (INDICE, CODIGO, DESCRIPCION) VALUES ('Grupo', :v, :d)", {v, std::string("Grupo ") + v});
    execute("INSERT INTO DTX (INDICE, CODIGO, COMPANIA, DESCRIPCION) VALUES ('Proyecto', 'P1', '01', 'Proyecto uno')");
    execute("INSERT INTO DTX (INDICE, CODIGO, COMPANIA, DESCRIPCION) VALUES ('Proyecto', 'P2', '02', 'De otra compañía')");
  }
  void setup() {
    for (const char* c : {"AH01", "AH02", "DV01"}) addConcept(c, std::string("Concepto ") + c);
    addClass("C1", "Ahorro navideño", "AH01", "DV01");
    addClass("C2", "Ahorro vivienda", "AH02", "DV01");
    classifications();
  }
  std::string year() { return zeroFill(yearOf(today()), 4); }
  void setConsecutive(long n) {
    execute("INSERT INTO CNS (MODULO, CONSECUTIVO, DESCRIPCION) VALUES ('TNHE', :n, '')", {std::to_string(n)});
  }
  // Column text of a list row, trimmed.
  std::string cell(ListModel& l, size_t row, size_t column) { return trim(l.rows.at(row).at(column)); }
  // The row of the range list that shows a classification.
  long long rangeRow(const std::string& code) {
    ListModel& l = listOf("?LIST1");
    for (size_t i = 0; i < l.rows.size(); ++i)
      if (cell(l, i, 1) == code) return l.first + static_cast<long long>(i);
    return -1;
  }
  // In the programming window: the range of a classification given through its window.
  void giveRange(const std::string& code, const std::string& priority, const std::string& from, const std::string& to) {
    ui().choose("?LIST1", rangeRow(code));
    ui().press("?Button2");
    EXPECT_EQ(ui().top().procedure, "ZADE:FRMQCL");
    ui().type("?QCL:CNS", priority);
    ui().type("?QCL:DESDE", from);
    ui().type("?QCL:HASTA", to);
    ui().press("?Button2");
  }
  // The programming window with its class, instalment and date.
  void openProgramming(const std::string& klass = "C1", const std::string& value = "25000") {
    ui().start("ZADE:WINCOLECTIVAS");
    ui().type("?GLO:CLASEAHE", klass);
    ui().type("?GLO:VALORAHE", value);
    ui().type("?GLO:F_I", "15.03.2026");
  }
};

}  // namespace zade::test
