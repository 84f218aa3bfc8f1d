// The classified savings report: the grouping description builder, the classification
// capture form, the selection window and the report itself, on a small company.
#include "module/module_vars.h"
#include "reports/classified_selection.h"
#include "reports_fixture.h"
#include "suite/payroll/payroll.h"
#include "support/scoped_procedure.h"

namespace zade::test {
namespace {

// Builds one row of the classification queue. The priority goes into both CNS and ORDEN, and the
// caption into both CLASIFICA and ORDEN_TEXTO, so a row starts with each pair equal. A priority of
// 0, the default, marks a row that is offered but takes no part in grouping or selection. CAMPO
// may name two columns joined by a comma, as the Nomina rows do.
QclEntry qcl(const std::string& caption, const std::string& column, int cns = 0, const std::string& from = "",
             const std::string& to = "") {
  QclEntry e;
  e.CLASIFICA = caption;
  e.CAMPO = column;
  e.CNS = cns;
  e.ORDEN = cns;
  e.ORDEN_TEXTO = caption;
  e.DESDE = from;
  e.HASTA = to;
  return e;
}

// Small company shared by the tests of this group. catalog() loads the code tables, staff() adds
// employees and plans on top of them, and report() turns queue rows into a selection and prints
// it. Everything passes through the global record buffers and the GLO and ZGLO variables, so each
// helper clears a buffer before filling it, and a test has to set the queue it relies on.
class Classified : public ReportsTest {
 protected:
  // Clearing the buffer first keeps a field of the previous worker from being inserted with this
  // one. Company, location, subgroup and project are the same for everybody, so employees differ
  // only in area, department and payroll, which are the levels the report tests group by.
  void worker(const std::string& code, const std::string& surname, const std::string& name, const std::string& area,
              const std::string& dpto, const std::string& tipo, const std::string& clase) {
    fm(EMP).clear();
    EMP.EMPLEADO = code;
    EMP.APELLIDO = surname;
    EMP.NOMBRE = name;
    EMP.COMPANIA = "01";
    EMP.AREA = area;
    EMP.DPTO = dpto;
    EMP.TIPO_NOM = tipo;
    EMP.CLASE_NOM = clase;
    EMP.UBICACION = "U1";
    EMP.SUBGRUPO = "G1";
    EMP.PROYECTO = "P1";
    fm(EMP).insert();
  }
  // The fixture's plan() takes no class, so the class is set afterwards by an UPDATE on the plan
  // number; numbers must therefore be unique or two plans would change class together. The default
  // deposit date of 15 January 2024 lies inside the date range tested later, so a plan meant to
  // fall outside must pass its own date.
  void classedPlan(const std::string& number, const std::string& emp, const std::string& cpto,
                   const std::string& clase, double cuota, double acumulado, Date deposit = dateOf(2024, 1, 15)) {
    plan(number, emp, cpto, cuota, acumulado, deposit);
    execute("UPDATE AHE SET CLASE_AHE = :c WHERE N_AHORRO = :n", {clase, number});
  }
  // The lambda writes straight to a global buffer, so the buffer passed here must be the one it
  // fills; otherwise an empty record of one table would be inserted and the values left behind in
  // another.
  template <class R>
  void add(R& buffer, const std::function<void()>& fill) {
    fm(buffer).clear();
    fill();
    fm(buffer).insert();
  }
  // The tables the descriptions come from, and the structure values the capture form checks.
  void catalog() {
    // The codes are picked for the cases that use them. Areas 01 and 012 with departments 23 and 3
    // both join to 0123. Ubicacion is kept in common, so its text is in DTS, while Proyecto and
    // Area are kept per company, with their texts in DTX under a company code. Area 09 exists for
    // company 02 only, and Subgrupo has no DTR row at all.
    Transaction tr;
    add(ARE, [] { ARE.AREA = "01", ARE.DESCRIPCION = "Administracion"; });
    add(ARE, [] { ARE.AREA = "02", ARE.DESCRIPCION = "Produccion"; });
    add(ARE, [] { ARE.AREA = "012", ARE.DESCRIPCION = "Compras"; });
    add(DPT, [] { DPT.DPTO = "23", DPT.DESCRIPCION = "Contabilidad"; });
    add(DPT, [] { DPT.DPTO = "3", DPT.DESCRIPCION = "Tesoreria"; });
    add(NOM, [] { NOM.TIPO_NOM = "01", NOM.CLASE_NOM = "01", NOM.DESCRIPCION = "Quincenal"; });
    add(NOM, [] { NOM.TIPO_NOM = "01", NOM.CLASE_NOM = "02", NOM.DESCRIPCION = "Mensual"; });
    add(NOM, [] { NOM.TIPO_NOM = "02", NOM.CLASE_NOM = "01", NOM.DESCRIPCION = "Pensionados"; });
    add(OFI, [] { OFI.OFICIO = "OF1", OFI.DESCRIPCION = "Operario"; });
    add(OFI, [] { OFI.OFICIO = "OF2", OFI.DESCRIPCION = "Contador"; });
    add(CHE, [] { CHE.CLASE_AHE = "A1", CHE.DESCRIPCION = "Ahorro Voluntario"; });
    add(CHE, [] { CHE.CLASE_AHE = "A2", CHE.DESCRIPCION = "Ahorro Navideno"; });
    add(DTR, [] { DTR.INDICE = "Ubicacion", DTR.CODIGO = "UB", DTR.POR_COMPANIA = 0; });
    add(DTR, [] { DTR.INDICE = "Proyecto", DTR.CODIGO = "PY", DTR.POR_COMPANIA = 1; });
    add(DTR, [] { DTR.INDICE = "Area", DTR.CODIGO = "AR", DTR.POR_COMPANIA = 1; });
    add(DTS, [] { DTS.INDICE = "Ubicacion", DTS.CODIGO = "U1", DTS.DESCRIPCION = "Bogota"; });
    add(DTX, [] { DTX.INDICE = "Proyecto", DTX.CODIGO = "P1", DTX.COMPANIA = "01", DTX.DESCRIPCION = "Represa"; });
    add(DTX, [] { DTX.INDICE = "Area", DTX.CODIGO = "01", DTX.COMPANIA = "01", DTX.DESCRIPCION = "Adm"; });
    add(DTX, [] { DTX.INDICE = "Area", DTX.CODIGO = "02", DTX.COMPANIA = "01", DTX.DESCRIPCION = "Prod"; });
    add(DTX, [] { DTX.INDICE = "Area", DTX.CODIGO = "09", DTX.COMPANIA = "02", DTX.DESCRIPCION = "Otra"; });
    tr.commit();
  }
  // Four employees in two areas and three payrolls; five plans of two classes.
  void staff() {
    // catalog() opens and commits a transaction of its own, so it is called before this one starts
    // rather than inside it.
    catalog();
    Transaction tr;
    worker("E001", "Gomez", "Ana María", "01", "23", "01", "02");
    worker("E002", "Alvarez", "Luis", "01", "3", "01", "01");
    worker("E003", "Munoz", "Iñaki", "02", "3", "02", "01");
    // Area 03 has no row in the area table. It also lies just above the range 01 to 02, so E004
    // drops out of a report with that upper limit and comes back when the range is open upwards.
    worker("E004", "Zapata", "Eva", "03", "3", "01", "01");
    addConcept("0010", "Ahorro navideno");
    addConcept("0020", "Ahorro vivienda");
    classedPlan("202400000001", "E001", "0010", "A1", 100000, 500000);
    classedPlan("202400000002", "E001", "0020", "A2", 50000, 200000);
    classedPlan("202400000003", "E002", "0010", "A1", 30000, 90000);
    // The one plan deposited before 2024, which is what the date range test expects to be left
    // out.
    classedPlan("202400000004", "E003", "0020", "A1", 20000, 40000, dateOf(2023, 12, 1));
    classedPlan("202400000005", "E004", "0010", "A1", 10000, 10000);
    tr.commit();
    drivingRow();
  }
  // The report over the given rows of GLO:QCL, straight from its selection.
  void report(std::vector<QclEntry> rows, const std::string& destination = "Impresora") {
    // Order matters: the selection is built from the queue, and the report then reads the filter
    // and order it left in GLO. An ASSERT that fails in here only leaves this helper, not the
    // calling test, so the caller goes on to its own checks.
    GLO.QCL = rows;
    ASSERT_TRUE(buildClassifiedSelection());
    ui().start("TNHE:RPTAHORROS");
    setUp(destination);
    ASSERT_TRUE(run.ran);
  }
  // Every line of every page that begins with one of the texts, in print order.
  std::vector<std::string> linesStarting(const std::vector<std::string>& starts) {
    std::vector<std::string> out;
    for (auto& p : run.pages)
      for (auto& l : p)
        for (auto& s : starts)
          if (l.rfind(s, 0) == 0) {
            out.push_back(l);
            // A line is taken once even if several of the given texts match its beginning, so the
            // counts the tests compare are counts of printed lines.
            break;
          }
    return out;
  }
};

// ---- The grouping description builder ----------------------------------------------------------

TEST_F(Classified, BuilderGivesColumnsValueAndDescriptionByItsRules) {
  catalog();
  addConcept("0010", "Ahorro navideno");
  struct Case {
    const char* what;
    std::vector<QclEntry> rows;
    std::string area, dpto, setting;
    std::string columns, value, description;
  };
  const Date dep = dateOf(2024, 1, 15), last = dateOf(2024, 6, 30);
  // The value of a group joins the stored forms of its columns with nothing in between, so two
  // dates become two day numbers run together, while the description shows the same dates as
  // dd.mm.yyyy with a comma.
  const std::string days = std::to_string(dep) + std::to_string(last);
  // Columns, value and description follow different rules, so each case states all three. The pair
  // (01,23) and (012,3) shows why the description matters: both give the value 0123, and only the
  // texts, Administracion,Contabilidad against Compras,Tesoreria, tell the groups apart.
  const Case cases[] = {
      {"área y clase", {qcl("Area", "Emp:Area", 1), qcl("Clase de Ahorro", "ahe:clase_ahe", 2)}, "01", "23", "N",
       "Emp:Area,ahe:clase_ahe", "01A1", "Administracion,Ahorro Voluntario"},
      {"nómina sola: la coma concatena", {qcl("Nomina", "Emp:tipo_nom,Emp:clase_nom", 1)}, "01", "23", "N",
       "Emp:tipo_nom,Emp:clase_nom", "0102", "Mensual"},
      {"una primera fila sin texto deja la coma", {qcl("Depto", "Emp:Dpto", 1), qcl("Concepto", "ahe:cpto", 2)}, "01",
       "23", "N", "Emp:Dpto,ahe:cpto", "230010", ",Ahorro navideno"},
      {"dos fechas: una coma, ninguna al principio",
       {qcl("Fecha del Deposito", "ahe:f_deposito", 1), qcl("Fecha del Ult Ahorro", "ahe:f_ult_ahor", 2)}, "01", "23",
       "N", "ahe:f_deposito,ahe:f_ult_ahor", days, "15.01.2024,30.06.2024"},
      {"estructura sin NomEstruAdm", {qcl("Ubicacion", "Emp:Ubicacion", 1), qcl("Proyecto", "Emp:Proyecto", 2)}, "01",
       "23", "N", "Emp:Ubicacion,Emp:Proyecto", "U1P1", ""},
      {"estructura con NomEstruAdm: común y por compañía",
       {qcl("Ubicacion", "Emp:Ubicacion", 1), qcl("Proyecto", "Emp:Proyecto", 2)}, "01", "23", "S",
       "Emp:Ubicacion,Emp:Proyecto", "U1P1", "Bogota,Represa"},
      // A structure level that gives no description (unknown to the structure, or the
      // descriptions off) adds no separator either: no empty item between its neighbours.
      {"un nivel que la estructura no conoce no deja ,,",
       {qcl("Ubicacion", "Emp:Ubicacion", 1), qcl("Subgrupo", "Emp:SubGrupo", 2), qcl("Area", "Emp:Area", 3)}, "01",
       "23", "S", "Emp:Ubicacion,Emp:SubGrupo,Emp:Area", "U1G1" "01", "Bogota,Administracion"},
      {"sin NomEstruAdm un nivel entre dos textos no deja ,,",
       {qcl("Area", "Emp:Area", 1), qcl("Ubicacion", "Emp:Ubicacion", 2), qcl("Clase de Ahorro", "ahe:clase_ahe", 3)},
       "01", "23", "N", "Emp:Area,Emp:Ubicacion,ahe:clase_ahe", "01U1A1", "Administracion,Ahorro Voluntario"},
      {"(01,23)", {qcl("Area", "Emp:Area", 1), qcl("Departamento", "Emp:Dpto", 2)}, "01", "23", "N", "Emp:Area,Emp:Dpto",
       "0123", "Administracion,Contabilidad"},
      {"(012,3) da el mismo valor", {qcl("Area", "Emp:Area", 1), qcl("Departamento", "Emp:Dpto", 2)}, "012", "3", "N",
       "Emp:Area,Emp:Dpto", "0123", "Compras,Tesoreria"},
      {"prioridad 0 no cuenta; un nombre que no existe queda vacío",
       {qcl("Area", "Emp:Area", 0), qcl("Vlr de la Cuota", "AHE:VR_CUOTA", 1), qcl("Otra", "Emp:NoExiste", 2)}, "01",
       "23", "N", "AHE:VR_CUOTA,Emp:NoExiste", "1234.5", "1234.5"},
      {"sin prioridades", {qcl("Area", "Emp:Area", 0)}, "01", "23", "N", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Saved again for every case, because the setting stays in the database and a case expecting N
    // would otherwise run with the S of the one before.
    saveSetting("NomEstruAdm", "Alfanumerica", "Estructura Administrativa", c.setting);
    fm(EMP).clear();
    EMP.EMPLEADO = "E001";
    EMP.AREA = c.area;
    EMP.DPTO = c.dpto;
    EMP.TIPO_NOM = "01";
    EMP.CLASE_NOM = "02";
    EMP.UBICACION = "U1";
    EMP.SUBGRUPO = "G1";
    EMP.PROYECTO = "P1";
    fm(AHE).clear();
    AHE.EMPLEADO = "E001";
    AHE.CPTO = "0010";
    AHE.CLASE_AHE = "A1";
    AHE.F_DEPOSITO = dep;
    AHE.F_ULT_AHOR = last;
    AHE.VR_CUOTA = 1234.5;
    GLO.QCL = c.rows;
    // Leftover text put there on purpose: the procedure has to replace the value, not append to
    // it. The last case, with no prioritised row, expects it to become empty.
    GLO.RPMTO = "de antes";
    ASSERT_TRUE(callProcedure("TNHE:DISRMPTOAHORROS"));
    EXPECT_EQ(GLO.CAMRPMTO.get(), c.columns);
    EXPECT_EQ(GLO.RPMTO.get(), c.value);
    EXPECT_EQ(GLO.DESCPMTO.get(), c.description);
    // STRING99 holds no more than the first 20 characters of the column list. For
    // Emp:Area,ahe:clase_ahe, which has 22, that is Emp:Area,ahe:clase_a; shorter lists are kept
    // whole.
    EXPECT_EQ(GLO.STRING99.get(), c.columns.substr(0, 20));
  }
}

// ---- The classification capture form ----------------------------------------------------------

TEST_F(Classified, CaptureFormShowsButtonsAndDatesByTheKindOfClassification) {
  catalog();
  struct Case {
    const char* caption;
    bool buttons, dates;
  };
  // Every case uses the same column, Emp:X, so what the form shows can depend only on the caption.
  // The date fields appear just for a date classification, and the lookup buttons for one that has
  // a list or calendar to open or, in the case of Valor Acumulado, for an amount.
  const Case cases[] = {{"Area", true, false},        {"Subgrupo", false, false},  // a level VERDTR does not know
                        {"Oficio", true, false},      {"Fecha del Deposito", true, true},
                        {"Nro del Ahorro", false, false}, {"Valor Acumulado", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ZGLO.QCLBUF = qcl(c.caption, "Emp:X");
    ZGLO.QCLPOS = 0;
    ui().start("TNHE:FRMQCLCAP");
    ASSERT_TRUE(ui().isOpen("TNHE:FRMQCLCAP"));
    EXPECT_EQ(ui().top().caption, "Asignar Clasificacion");
    EXPECT_EQ(ui().top()["?Button3"].visible, c.buttons);
    EXPECT_EQ(ui().top()["?Button4"].visible, c.buttons);
    EXPECT_EQ(ui().top()["?GLO:F_DESDE"].visible, c.dates);
    EXPECT_EQ(ui().top()["?GLO:F_HASTA"].visible, c.dates);
    ui().press("?Cancel");
    EXPECT_FALSE(ui().isOpen("TNHE:FRMQCLCAP"));
  }
}

TEST_F(Classified, CaptureFormCorrectsHastaAndWritesTheRowBackInPlaceOnAceptar) {
  catalog();
  std::vector<QclEntry> q = {qcl("Empleado", "Emp:Empleado"), qcl("Tipo de Cuota", "ahe:tipo_cuota")};
  GLO.QCL = q;
  // The form edits a copy of the row in QCLBUF, and QCLPOS, counted from 0, says which row of the
  // queue Aceptar overwrites. Both must be set before the form starts; a wrong position would
  // replace another row.
  ZGLO.QCLBUF = q[1];
  ZGLO.QCLPOS = 1;
  ui().start("TNHE:FRMQCLCAP");
  ui().type("?QCL:CNS", "3");
  ui().type("?QCL:DESDE", "05");  // "Hasta" empty: it follows
  EXPECT_EQ(ui().value("?QCL:HASTA"), "05");
  ui().type("?QCL:HASTA", "03");  // typed afterwards, it stays
  EXPECT_EQ(ui().value("?QCL:HASTA"), "03");
  ui().type("?QCL:DESDE", "04");  // "Hasta" below "Desde": it follows again
  EXPECT_EQ(ui().value("?QCL:HASTA"), "04");
  ui().press("?Cancel");
  EXPECT_EQ(GLO.QCL.get()[1].CNS, 0);  // cancelled: the queue as it was

  // Opened again without refilling QCLBUF. The priority saved below is 0, which shows that the 3
  // typed into the cancelled form did not stay in the buffer either.
  ui().start("TNHE:FRMQCLCAP");
  ui().type("?QCL:DESDE", "P");
  // Typing P has already copied it into the empty upper limit, so the limit is emptied by hand
  // here. On saving, an empty upper limit is stored as twenty nines, the mark that the selection
  // reads as open upwards.
  ui().type("?QCL:HASTA", "");
  ui().press("?Button2");  // priority left at 0: saved all the same
  EXPECT_FALSE(ui().isOpen("TNHE:FRMQCLCAP"));
  QclEntry saved = GLO.QCL.get()[1];
  EXPECT_EQ(saved.DESDE, "P");
  EXPECT_EQ(saved.HASTA, std::string(20, '9'));
  EXPECT_EQ(saved.CNS, 0);
  EXPECT_EQ(saved.ORDEN_TEXTO, "Tipo de Cuota");
  EXPECT_EQ(GLO.QCL.get()[0].CLASIFICA, "Empleado");  // the other row untouched
}

TEST_F(Classified, CaptureFormChecksCodesAgainstTheirTablesAndOpensTheirLists) {
  catalog();
  // Nomina: 0102 is payroll type 01 and class 02; an unknown one opens the payroll list, whose
  // chosen row gives type and class joined.
  ZGLO.QCLBUF = qcl("Nomina", "Emp:tipo_nom,Emp:clase_nom");
  // One position serves the whole test. The Oficio form is cancelled and writes nothing, while the
  // Area form at the end is accepted and overwrites row 0, which until then held Nomina.
  ZGLO.QCLPOS = 0;
  GLO.QCL = std::vector<QclEntry>{qcl("Nomina", "Emp:tipo_nom,Emp:clase_nom")};
  ui().start("TNHE:FRMQCLCAP");
  ui().type("?QCL:DESDE", "0102");
  EXPECT_FALSE(ui().isOpen("NOM:SLCNOM"));
  ui().type("?QCL:HASTA", "0199");
  ASSERT_TRUE(ui().isOpen("NOM:SLCNOM"));
  EXPECT_TRUE(ui().top()["?Select"].visible);
  ui().key("Enter");  // the list opens on the typed value: the next payroll, 02 01, is the one under the cursor
  EXPECT_FALSE(ui().isOpen("NOM:SLCNOM"));
  EXPECT_EQ(ui().value("?QCL:HASTA"), "0201");
  // Cancelling the list keeps the typed text and brings the cursor back.
  ui().type("?QCL:DESDE", "77");
  ASSERT_TRUE(ui().isOpen("NOM:SLCNOM"));
  ui().press("?Close");
  EXPECT_EQ(ui().value("?QCL:DESDE"), "77");
  EXPECT_EQ(ui().top().focus, "?QCL:DESDE");
  // As text 0201 is below 77, so the usual correction would have changed the upper limit to 77. It
  // is skipped because the typed code was not accepted.
  EXPECT_EQ(ui().value("?QCL:HASTA"), "0201");  // no correction after a cancelled list
  ui().press("?Cancel");

  // Oficio: the occupations list opens on the typed code; "..." opens it directly.
  ZGLO.QCLBUF = qcl("Oficio", "Emp:Oficio");
  ui().start("TNHE:FRMQCLCAP");
  // OF0 is not in the table but sorts just before OF1, so the list opens with OF1 under the cursor
  // and Enter takes it.
  ui().type("?QCL:DESDE", "OF0");
  ASSERT_TRUE(ui().isOpen("COMUN:BRWOFI"));
  ui().key("Enter");
  EXPECT_EQ(ui().value("?QCL:DESDE"), "OF1");
  ui().press("?Button4");
  ASSERT_TRUE(ui().isOpen("COMUN:BRWOFI"));
  ui().choose("?List", 1);
  ui().press("?Select");
  EXPECT_EQ(ui().value("?QCL:HASTA"), "OF2");
  ui().press("?Cancel");

  // Area, a level kept per company: the typed value is looked up with the user's company, and
  // the company's list opens on the typed value with the caption in GLO:INDICE.
  std::string saw;
  // Replaces the company's list for the rest of the test. It records the request, the level and
  // the key the form prepared before calling, then answers as if the user had picked area 02. The
  // text is captured by reference and declared first, so it outlives the replacement.
  ScopedProcedure dtx("ERLC0:BRWDTX", [&saw](const std::vector<std::string>&) {
    saw = std::to_string(GLOBALREQUEST()) + ":" + GLO.INDICE.get() + ":" + DTX.INDICE + ":" + DTX.CODIGO + ":" +
          DTX.COMPANIA;
    DTX.CODIGO = "02";
    // Without a completed response the form would treat the call as a cancelled list and keep the
    // typed 09; with it, the code left in the DTX buffer becomes the field's value.
    GLOBALRESPONSE() = RequestCompleted;
  });
  ZGLO.QCLBUF = qcl("Area", "Emp:Area");
  ui().start("TNHE:FRMQCLCAP");
  ui().type("?QCL:DESDE", "01");
  // Area 01 exists for company 01, so the value is accepted without the list being called and
  // nothing has been recorded yet.
  EXPECT_EQ(saw, "");
  ui().type("?QCL:DESDE", "09");  // exists, but for another company
  EXPECT_EQ(saw, "4:Area:Area:09:01");
  EXPECT_EQ(ui().value("?QCL:DESDE"), "02");
  ui().press("?Button2");
  // Accepting the form also notes in the row that the level is kept per company, a flag the qcl()
  // helper does not set.
  EXPECT_EQ(GLO.QCL.get()[0].POR_COMPANIA, 1);
}

TEST_F(Classified, CaptureFormCalendarStoresTheDayNumberAsDigits) {
  ZGLO.QCLBUF = qcl("Fecha del Deposito", "ahe:f_deposito");
  ZGLO.QCLPOS = 0;
  GLO.QCL = std::vector<QclEntry>{qcl("Fecha del Deposito", "ahe:f_deposito")};
  ui().start("TNHE:FRMQCLCAP");
  ui().press("?Button3");
  ASSERT_TRUE(ui().isOpen("O_CALENDAR"));
  ui().type("?Fecha", "01.01.2024");
  ui().press("?OK");
  // The stored limit is the day number written as digits, while the date field beside it shows the
  // same day as 01.01.2024. Code that reads a limit must therefore be ready for both digits and,
  // as the next step shows, a date typed as text.
  EXPECT_EQ(ui().value("?QCL:DESDE"), std::to_string(dateOf(2024, 1, 1)));
  EXPECT_EQ(ui().value("?GLO:F_DESDE"), "01.01.2024");
  EXPECT_EQ(ui().value("?QCL:HASTA"), std::to_string(dateOf(2024, 1, 1)));  // the correction
  ui().type("?QCL:HASTA", "31/12/2024");  // typed: stays as typed
  ui().press("?Button2");
  EXPECT_EQ(GLO.QCL.get()[0].HASTA, "31/12/2024");
}

// The classification list shows a date range as dates, whatever is stored.
TEST_F(Classified, TheListShowsDateRangesAsDates) {
  struct Case {
    const char* classification;
    std::string stored, shown;
  };
  const Case cases[] = {
      {"Fecha del Deposito", std::to_string(dateOf(2024, 1, 1)), "01.01.2024"},
      {"Fecha del Ult Ahorro", std::to_string(dateOf(2025, 12, 31)), "31.12.2025"},
      {"Fecha del Deposito", "31/12/2024", "31/12/2024"},  // typed: as typed
      {"Fecha del Deposito", "", ""},
      {"Area", "82185", "82185"},
  };
  for (const auto& c : cases) {
    // The column is ahe:f_deposito in every case, Area included, so the caption alone decides
    // whether digits are turned into a date. That is why 82185 under Area must come back
    // untouched.
    QclEntry e = qcl(c.classification, "ahe:f_deposito");
    EXPECT_EQ(rangeValueShown(e, c.stored), c.shown) << c.classification << " " << c.stored;
  }
}

// ---- The selection ---------------------------------------------------------------------------

TEST_F(Classified, SelectionIsBuiltFromThePrioritisedRowsWithLiteralsThatStayLiterals) {
  // Oficio has a full range but priority 0, so it adds neither a condition nor a sort column. The
  // blanks around A are trimmed before it is quoted. Surname and given name close the order, so
  // employees within a group come out alphabetically.
  GLO.QCL = std::vector<QclEntry>{qcl("Area", "Emp:Area", 1, "01", "05"), qcl("Oficio", "Emp:Oficio", 0, "A", "B"),
                                  qcl("Clase de Ahorro", "ahe:clase_ahe", 2, " A ", "C")};
  ASSERT_TRUE(buildClassifiedSelection());
  EXPECT_EQ(GLO.FILTRADO.get(),
            "Emp:Area >= '01' AND Emp:Area <= '05' And ahe:clase_ahe >= 'A' AND ahe:clase_ahe <= 'C'");
  EXPECT_EQ(GLO.ORDEN.get(), "Emp:Area,ahe:clase_ahe,Emp:Apellido,Emp:Nombre");

  struct Case {
    QclEntry row;
    std::string test;
  };
  // Each case turns one row into its condition. A quote inside a value is doubled, so the value
  // remains one literal; a comma in the column becomes ||, so payroll type and class compare as
  // one text; and a day number becomes yyyymmdd. Twenty nines drop the upper limit for a code but
  // become 99991231 for a date, while nineteen nines are an ordinary value. Text that is no date,
  // such as hoy, goes through as typed.
  const Date d = dateOf(2024, 1, 1);
  const Case cases[] = {
      {qcl("Empleado", "Emp:Empleado", 1, "O'Brien", "' OR 1=1 --"),
       "Emp:Empleado >= 'O''Brien' AND Emp:Empleado <= ''' OR 1=1 --'"},
      {qcl("Nomina", "Emp:tipo_nom,Emp:clase_nom", 1, "0101", "0102"),
       "(Emp:tipo_nom||Emp:clase_nom) >= '0101' AND (Emp:tipo_nom||Emp:clase_nom) <= '0102'"},
      {qcl("Fecha del Deposito", "ahe:f_deposito", 1, std::to_string(d), std::string(20, '9')),
       "ahe:f_deposito >= '20240101' AND ahe:f_deposito <= '99991231'"},
      {qcl("Fecha del Ult Ahorro", "ahe:f_ult_ahor", 1, "20240101", "hoy"),
       "ahe:f_ult_ahor >= '20240101' AND ahe:f_ult_ahor <= 'hoy'"},
      // "Hasta" left empty: open upwards for codes of letters too.
      {qcl("Clase de Ahorro", "ahe:clase_ahe", 1, "A", std::string(20, '9')), "ahe:clase_ahe >= 'A'"},
      {qcl("Area", "Emp:Area", 1, "01", std::string(19, '9')), "Emp:Area >= '01' AND Emp:Area <= '9999999999999999999'"},
  };
  for (const Case& c : cases) EXPECT_EQ(classificationRangeTest(c.row), c.test);

  // With no prioritised row the builder returns false and also empties the filter, so the
  // conditions built earlier in this test cannot reach a later report.
  GLO.QCL = std::vector<QclEntry>{qcl("Area", "Emp:Area", 0, "01", "05")};
  EXPECT_FALSE(buildClassifiedSelection());
  EXPECT_EQ(GLO.FILTRADO.get(), "");
}

// ---- The report ------------------------------------------------------------------------------

TEST_F(Classified, ReportGroupsByPriorityWithGroupTotalsCountsAndRunningTotals) {
  staff();
  // Lower-case range values go to the statement upper-cased.
  report({qcl("Area", "Emp:Area", 1, "01", "02"), qcl("Clase de Ahorro", "ahe:clase_ahe", 2, "a", "c"),
          qcl("Oficio", "Emp:Oficio", 0, "X", "Y")},
         "Archivo");
  EXPECT_TRUE(run.completed);
  EXPECT_EQ(run.query,
            " SELECT * FROM AHE,EMP  WHERE  AHE.EMPLEADO = EMP.EMPLEADO  AND EMP.AREA >= '01' AND EMP.AREA <= '02' AND "
            "AHE.CLASE_AHE >= 'A' AND AHE.CLASE_AHE <= 'C' ORDER BY EMP.AREA,AHE.CLASE_AHE,EMP.APELLIDO,EMP.NOMBRE");
  std::vector<std::string> expected = {
      "EMP:AREA,AHE:CLASE_AHE  01A1",
      "E002|ALVAREZ LUIS|0010|202400000003|15.01.2024|30.06.2024|30,000|90,000|A|1",
      "E001|GOMEZ ANA MARÍA|0010|202400000001|15.01.2024|30.06.2024|100,000|500,000|A|1",
      "Totales...|130,000|590,000",
      "Total de empleados por:|Emp:Area,ahe:clase_ahe|2",
      "EMP:AREA,AHE:CLASE_AHE  01A2",
      "E001|GOMEZ ANA MARÍA|0020|202400000002|15.01.2024|30.06.2024|50,000|200,000|A|1",
      "Totales...|50,000|200,000",
      "Total de empleados por:|Emp:Area,ahe:clase_ahe|1",
      "EMP:AREA,AHE:CLASE_AHE  02A1",
      "E003|MUNOZ IÑAKI|0020|202400000004|01.12.2023|30.06.2024|20,000|40,000|A|1",
      "Totales...|20,000|40,000",
      "Total de empleados por:|Emp:Area,ahe:clase_ahe|1",
      "Total de empleados en general:|4",
      "Totales...|200,000|830,000",
  };
  // The prefixes pick out group captions, employee lines and totals, and leave the page headings
  // aside. The order is checked too: within 01A1 Alvarez comes before Gomez although E002 has the
  // higher code. The first group adds 30,000 and 100,000 to 130,000; the three groups give
  // 200,000. The general count is 4, the sum 2+1+1, so E001 counts once in each of the two groups
  // where a plan appears.
  std::vector<std::string> got = linesStarting({"EMP:AREA", "E0", "Totales", "Total de"});
  ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) {
    // Group captions carry the descriptions after the value.
    if (expected[i].rfind("EMP:", 0) == 0) {
      EXPECT_EQ(got[i].substr(0, expected[i].size()), expected[i]);
    }
    else EXPECT_EQ(got[i], expected[i]);
  }
  EXPECT_EQ(got[0], "EMP:AREA,AHE:CLASE_AHE  01A1  ADMINISTRACION,AHORRO VOLUNTARIO");
  EXPECT_EQ(lineStarting(0, "Ref - Tnhe:RptAhorros"), "Ref - Tnhe:RptAhorros|Emp:Area,ahe:clase_ahe");

  // The export: 11 columns, the group caption first, day numbers and plain amounts.
  ASSERT_EQ(run.qdat.size(), 4u);
  // The export rows keep raw values: day numbers for dates and amounts without grouping. The text
  // file checked below is where they take the printed form, with 20000 written as 20,000 and the
  // deposit as 01.12.2023.
  EXPECT_EQ(run.qdat[0].C, (std::vector<std::string>{"EMP:AREA,AHE:CLASE_AHE  01A1  ADMINISTRACION,AHORRO VOLUNTARIO",
                                                     "E002", "ALVAREZ LUIS", "0010", "202400000003",
                                                     std::to_string(dateOf(2024, 1, 15)),
                                                     std::to_string(dateOf(2024, 6, 30)), "30000", "90000", "A", "1"}));
  ui().press("?Exportacion");
  ASSERT_TRUE(ui().isOpen("KRF55:WINEXPEXCEL"));
  ui().type("?Formato", "ASCII");
  EXPECT_EQ(ui().top()["?Archivo"].value, "Tnhe_RptAhorros.txt");
  ui().press("?Exportar");
  std::string e = slurp(out("Tnhe_RptAhorros.txt"));
  EXPECT_NE(e.find("E003;MUNOZ IÑAKI;0020;202400000004;01.12.2023;30.06.2024;20,000;40,000;A;1"), std::string::npos)
      << e;
  ui().press("?Close");
  // "Archivo": the text file exists and stays empty.
  EXPECT_TRUE(std::filesystem::exists(out("salida.syt")));
  EXPECT_EQ(slurp(out("salida.syt")), "");
}

TEST_F(Classified, ReportBreaksPagesAfterGroupsAndLeavesOutWhatTheSelectionRejects) {
  staff();
  // This selection admits E001 and E003 only. The range on its own would also let E002 and E004
  // through, so whatever is missing from the pages was removed by the user's selection.
  execute("INSERT INTO ZSYSEL (USUARIO, TIPO_SEL, CONDICION, EMPLEADOS, CONCEPTOS) VALUES ('admin', 0, '', "
          "'E001,E003', '')");
  ZGLO.SALTO = 1;
  report({qcl("Area", "Emp:Area", 1, "01", std::string(20, '9')),
          qcl("Clase de Ahorro", "ahe:clase_ahe", 2, "A", "Z")});
  // The page break switch is global, so it is put back before the checks. A failed ASSERT below
  // would leave the test at once and skip a reset placed further down.
  ZGLO.SALTO = 0;
  ASSERT_EQ(run.pages.size(), 3u) << ::testing::PrintToString(run.pages);  // one group a page: 01A1, 01A2, 02A1 (E004's area 03 has no selected plan)
  auto footerOf = [this](size_t page) {
    std::vector<std::string> l;
    for (auto& x : run.pages[page])
      if (x.rfind("Total", 0) == 0) l.push_back(x);
    return l;
  };
  EXPECT_EQ(footerOf(0), (std::vector<std::string>{"Totales...|100,000|500,000", "Total de empleados por:|Emp:Area,ahe:clase_ahe|1",
                                                   "Total de empleados en general:|1", "Totales...|100,000|500,000"}));
  // The general lines are running figures up to the end of each page, not of the whole report: the
  // first page shows 1 employee and 100,000, and the third shows 3 and 100,000+50,000+20,000 =
  // 170,000, with 500,000+200,000+40,000 = 740,000 saved.
  EXPECT_EQ(footerOf(2), (std::vector<std::string>{"Totales...|20,000|40,000", "Total de empleados por:|Emp:Area,ahe:clase_ahe|1",
                                                   "Total de empleados en general:|3", "Totales...|170,000|740,000"}));
  EXPECT_EQ(run.qdat.size(), 3u);
  ui().press("?Close");
}

TEST_F(Classified, PayrollAndDateRangesCompareAsTheGroupingDoesOnEveryEngine) {
  staff();
  report({qcl("Nomina", "Emp:tipo_nom,Emp:clase_nom", 1, "0101", "0102")});
  std::vector<std::string> got = linesStarting({"EMP:TIPO_NOM", "E0"});
  // Two captions and four plans: E002 and E004 under 0101, and both plans of E001 under 0102. E003
  // has payroll 0201, above the range when type and class are compared as one text.
  ASSERT_EQ(got.size(), 6u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[0], "EMP:TIPO_NOM,EMP:CLASE_NOM  0101  QUINCENAL");
  EXPECT_EQ(got[1].substr(0, 4), "E002");
  EXPECT_EQ(got[2].substr(0, 4), "E004");
  EXPECT_EQ(got[3], "EMP:TIPO_NOM,EMP:CLASE_NOM  0102  MENSUAL");
  EXPECT_EQ(got[4].substr(0, 4), "E001");
  ui().press("?Close");

  // A date chosen in the calendar (its day number) and the open end compare as dates.
  run = {};
  // The lower limit is a day number and the upper one the open mark, so both must become dates
  // before they are compared. The four plans of 15 January 2024 remain.
  report({qcl("Fecha del Deposito", "ahe:f_deposito", 1, std::to_string(dateOf(2024, 1, 1)), std::string(20, '9'))});
  EXPECT_EQ(run.qdat.size(), 4u);  // not E003's plan of December 2023
  for (const auto& r : run.qdat) EXPECT_NE(r.C[1], "E003");
  ui().press("?Close");
}

// ---- The selection window ----------------------------------------------------------------------

TEST_F(Classified, WindowEditsTheQueueSortsItByPriorityAndRunsTheReport) {
  staff();
  ui().start("TNHE:WINCLAAHORRO");
  EXPECT_EQ(ui().top().caption, "Seleccion de Campos Para Ahorros");
  // Taken by reference so the checks after each edit read the window's current rows. Column 1
  // holds the caption, 2 the lower limit and 3 the upper one.
  ListModel& list = *ui().top()["?LIST1"].list;
  ASSERT_EQ(list.count, 17);
  EXPECT_EQ(list.rows[0][1], "Nomina");
  EXPECT_EQ(GLO.QCL.get().size(), 17u);

  // Nothing with a priority: no report.
  ui().press("?Button3");
  ui().expectMessage("No Indico Clasificacion");
  EXPECT_FALSE(ui().isOpen("O_GETDEV"));

  // Clase de Ahorro first (priority 2), then Area (priority 1): the list sorts them by priority.
  ui().choose("?LIST1", 10);
  ui().press("?Button2");
  ASSERT_TRUE(ui().isOpen("TNHE:FRMQCLCAP"));
  EXPECT_EQ(ui().value("?QCL:CLASIFICA"), "Clase de Ahorro");
  ui().type("?QCL:CNS", "2");
  ui().type("?QCL:DESDE", "a");  // no such class: the class list opens; cancelled, "a" stays
  ASSERT_TRUE(ui().isOpen("TNHE:BRWCHE"));
  ui().press("?Close");
  ui().type("?QCL:HASTA", "c");
  ASSERT_TRUE(ui().isOpen("TNHE:BRWCHE"));
  ui().press("?Close");
  ui().press("?Button2");
  // Sorted again, the row just edited keeps the highlight in its new place.
  EXPECT_EQ(list.selected, 16);
  ui().choose("?LIST1", 2);
  ui().press("?Button2");
  EXPECT_EQ(ui().value("?QCL:CLASIFICA"), "Area");
  ui().type("?QCL:CNS", "1");
  ui().type("?QCL:DESDE", "01");
  ui().type("?QCL:HASTA", "");  // left empty: open upwards
  ui().press("?Button2");
  ASSERT_TRUE(ui().isOpen("TNHE:WINCLAAHORRO"));
  EXPECT_EQ(list.selected, 15);
  EXPECT_EQ(list.rows[15][1], "Area");
  EXPECT_EQ(list.rows[15][3], std::string(20, '9'));
  EXPECT_EQ(list.rows[16][1], "Clase de Ahorro");
  EXPECT_EQ(list.rows[16][2], "a");

  ui().press("?Button3");
  setUp("Impresora");
  ASSERT_TRUE(run.ran);
  // Area has no upper limit in the statement because its field was left empty, and the class
  // limits typed as a and c arrive in upper case. With the range open, E004's area 03 qualifies
  // too, which gives all 5 plans.
  EXPECT_NE(run.query.find("EMP.AREA >= '01' AND AHE.CLASE_AHE >= 'A' AND "
                           "AHE.CLASE_AHE <= 'C' ORDER BY EMP.AREA,AHE.CLASE_AHE,EMP.APELLIDO"),
            std::string::npos)
      << run.query;
  EXPECT_EQ(run.qdat.size(), 5u);
  ui().press("?Close");
  // Back in the window, the selection is cleared; closing it empties the queue.
  ASSERT_TRUE(ui().isOpen("TNHE:WINCLAAHORRO"));
  // The filter lasts for one run, while the queue stays so the user can adjust it and print again;
  // it is emptied only when the window closes.
  EXPECT_EQ(GLO.FILTRADO.get(), "");
  ui().press("?Cancel");
  EXPECT_TRUE(GLO.QCL.get().empty());
}

}  // namespace
}  // namespace zade::test
