// The demo company's fixed tables: payrolls and their periods, the classification catalogues,
// concepts and savings classes, loan classes, banks and the treasury's settings.
#include <iostream>

#include "demo/demo_internal.h"
#include "records.h"
#include "suite/core/text.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"
#include "suite/services/security.h"

namespace zade::demo {

namespace {

// The savings sending code of the system-variables record, and the loans' one.
const char* const kSavingsSending = "AH";
// The loop in periods tells the two sendings apart by comparing pointers with this constant, not
// by comparing text. That works because its list is built from these very constants; a separate
// "PR" literal put there is not guaranteed to have the same address.
const char* const kLoansSending = "PR";

// Months and period numbers are stored as two-character text, so 3 becomes "03" and sorts before
// "10".
std::string two(int v) { return zeroFill(v, 2); }

// Keeps the payrolls in the catalogue and writes their NOM rows. It has to run before periods,
// which loops over c.payrolls and would write nothing if the list were still empty.
void payrolls(Catalog& c) {
  // Values are matched to the struct's members by position, so a new member or a swapped pair of
  // numbers shifts the meaning of each row, often without a compile error. The flag is true for
  // the fortnightly payrolls and gives them two periods a month.
  c.payrolls = {
      {"01", "01", "Nómina Mensual de Empleados", false, 1600000, 6500000, 55},
      {"01", "02", "Nómina Mensual de Directivos", false, 8000000, 28000000, 8},
      {"02", "01", "Nómina Quincenal de Operarios", true, 1423500, 2900000, 32},
      {"02", "02", "Nómina Quincenal de Aprendices", true, 1067625, 1423500, 5},
  };
  BulkInsert nom(NOMRecord::def());
  // Only the two key parts and the description reach the table. The fortnightly flag and the
  // numbers live only in the catalogue, for the loading steps that come after.
  for (const auto& p : c.payrolls) {
    NOMRecord r;
    r.TIPO_NOM = p.tipo;
    r.CLASE_NOM = p.clase;
    r.DESCRIPCION = p.description;
    nom(r);
  }
}

// Periods of every payroll from 26 months back to the open month. The open month's periods
// are open (blank state); earlier ones are closed and their sendings were generated.
void periods(const Catalog& c) {
  // Two tables are filled side by side: CPR gets one row per period, TEV one row per sending
  // already generated. Two monthly and two fortnightly payrolls make 6 periods a month, so 27
  // months give 162 CPR rows. The 26 closed months give 26 x 6 x 2 = 312 TEV rows, and the open
  // month adds one more.
  BulkInsert cpr(CPRRecord::def()), tev(TEVRecord::def());
  for (const auto& p : c.payrolls) {
    // Counts down so that rows go in from the oldest month to the open one. Both ends are
    // included: 26 to 0 is 27 months.
    for (int back = 26; back >= 0; --back) {
      int y, m;
      // y and m have no value until this call fills them through its reference parameters, so it
      // must stay ahead of everything that uses them.
      c.monthOf(back, y, m);
      int parts = p.fortnightly ? 2 : 1;
      for (int part = 1; part <= parts; ++part) {
        CPRRecord r;
        r.TIPO_NOM = p.tipo;
        r.CLASE_NOM = p.clase;
        r.ANO = std::to_string(y);
        r.MES = two(m);
        r.PERIODO = two(part);
        r.TIPOPERIODO = "N";
        r.ESTADO = back == 0 ? "" : "C";
        // A monthly payroll has only part 1 and fails both fortnightly tests, so it runs from the
        // first to the last day of the month. A fortnightly one is split at the 15th: in a 30-day
        // month part 1 covers 1 to 15 and part 2 covers 16 to 30. The second half ends on the
        // month's real last day, so its length varies.
        r.F_INI = p.fortnightly && part == 2 ? dateOf(y, m, 16) : c.firstDay(back);
        r.F_FIN = p.fortnightly && part == 1 ? dateOf(y, m, 15) : c.lastDay(back);
        r.F_PAGO = r.F_FIN;
        cpr(r);
        // The savings of the operators' first fortnight of the open month already went to
        // the payroll: their plans can show the period guard when it is switched on.
        bool sent = back > 0 || (p.tipo == "02" && p.clase == "01" && part == 1);
        // The period row is already written at this point; skipping here only leaves out its
        // sendings. In the open month everything stops here except payroll 02/01, part 1.
        if (!sent) continue;
        for (const char* envio : {kSavingsSending, kLoansSending}) {
          // In the open month just the savings sending counts as generated, so that one fortnight
          // gets an AH row and no PR row. Closed months get both.
          if (back == 0 && envio == kLoansSending) continue;
          TEVRecord t;
          t.TIPO_NOM = p.tipo;
          t.CLASE_NOM = p.clase;
          // Year, month and period are copied from the CPR row rather than formatted again, so the
          // sending always carries exactly the same key text as its period.
          t.ANO = r.ANO;
          t.MES = r.MES;
          t.PERIODO = r.PERIODO;
          t.ENVIO = envio;
          // The generation date is the period's last day, not the day the demo is loaded. For the
          // open month's sent fortnight that is the 15th, whatever today is.
          t.F_GENERA = r.F_FIN;
          t.USUARIO = "admin";
          tev(t);
        }
      }
    }
  }
}

// Works in three passes: fill the catalogue lists, write the four lists that have their own table,
// then write the structure levels and the employee classifications from those same lists. The
// lists must be complete before the later passes, which only read them through pointers.
void classifications(Catalog& c) {
  c.areas = {{"01", "Gerencia General"},        {"02", "Administración y Finanzas"},
             {"03", "Gestión Humana"},          {"04", "Producción"},
             {"05", "Comercial y Ventas"},      {"06", "Logística y Distribución"},
             {"07", "Tecnología de Información"}, {"08", "Calidad y Mejoramiento"}};
  // Each entry pairs a department with the code of its area. The first two digits of the
  // department repeat that area, as in 0203 under 02, but nothing here checks it, so a new
  // department needs both written consistently.
  c.dptos = {{{"0101", "Presidencia"}, "01"},
             {{"0102", "Auditoría Interna"}, "01"},
             {{"0201", "Contabilidad"}, "02"},
             {{"0202", "Tesorería"}, "02"},
             {{"0203", "Compras"}, "02"},
             {{"0301", "Nómina y Compensación"}, "03"},
             {{"0302", "Selección y Desarrollo"}, "03"},
             {{"0303", "Bienestar Laboral"}, "03"},
             {{"0401", "Planta de Tostión"}, "04"},
             {{"0402", "Empaque y Envasado"}, "04"},
             {{"0403", "Mantenimiento Industrial"}, "04"},
             {{"0501", "Ventas Nacionales"}, "05"},
             {{"0502", "Exportaciones"}, "05"},
             {{"0503", "Mercadeo"}, "05"},
             {{"0601", "Bodega Central"}, "06"},
             {{"0602", "Transporte y Despachos"}, "06"},
             {{"0701", "Desarrollo de Software"}, "07"},
             {{"0702", "Soporte Técnico"}, "07"},
             {{"0801", "Control de Calidad"}, "08"},
             {{"0802", "Seguridad y Salud en el Trabajo"}, "08"}};
  c.ccostos = {{"1001", "Dirección General"},     {"1002", "Administración Central"},
               {"2001", "Planta Bogotá"},          {"2002", "Planta Medellín"},
               {"2003", "Planta Cali"},            {"3001", "Ventas Región Centro"},
               {"3002", "Ventas Región Antioquia"}, {"3003", "Ventas Región Caribe"},
               {"3004", "Ventas Región Pacífico"}, {"4001", "Logística Nacional"},
               {"5001", "Tecnología"},             {"6001", "Gestión Humana y Bienestar"}};
  // These job codes have their own OFI table but are not a structure level. They also reach the
  // level values under the caption Oficio, through the classification loop at the end.
  c.oficios = {{"001", "Gerente General"},          {"002", "Director Financiero"},
               {"003", "Contador Público"},          {"004", "Auxiliar Contable"},
               {"005", "Tesorero"},                  {"006", "Analista de Nómina"},
               {"007", "Psicóloga de Selección"},    {"008", "Operario de Producción"},
               {"009", "Operaria de Empaque"},       {"010", "Técnico de Mantenimiento"},
               {"011", "Electricista Industrial"},   {"012", "Supervisor de Planta"},
               {"013", "Vendedor Externo"},          {"014", "Ejecutiva de Cuenta"},
               {"015", "Coordinador de Mercadeo"},   {"016", "Bodeguero"},
               {"017", "Conductor de Camión"},       {"018", "Operador de Montacargas"},
               {"019", "Ingeniero de Desarrollo"},   {"020", "Analista de Soporte"},
               {"021", "Inspector de Calidad"},      {"022", "Auxiliar de Servicios Generales"},
               {"023", "Secretaria Ejecutiva"},      {"024", "Recepcionista"},
               {"025", "Aprendiz SENA"},             {"026", "Jefe de Compras"},
               {"027", "Asistente Administrativo"},  {"028", "Catador de Café"},
               {"029", "Barista"},                   {"030", "Mensajero"}};
  c.ubicaciones = {{"BOG", "Bogotá D.C."},  {"MED", "Medellín"},   {"CAL", "Cali"},
                   {"BAQ", "Barranquilla"}, {"BGA", "Bucaramanga"}, {"PEI", "Pereira"},
                   {"MZL", "Manizales"},    {"CTG", "Cartagena de Indias"}};
  c.grupos = {{"ADM", "Administrativo"}, {"OPE", "Operativo"}, {"COM", "Comercial"}, {"DIR", "Directivo"}};
  c.subgrupos = {{"01", "Personal de planta"}, {"02", "Personal temporal"}, {"03", "Personal en misión"},
                 {"04", "Aprendices"}};
  c.niveles = {{"N1", "Nivel 1 - Directivo"}, {"N2", "Nivel 2 - Ejecutivo"}, {"N3", "Nivel 3 - Profesional"},
               {"N4", "Nivel 4 - Técnico"}, {"N5", "Nivel 5 - Asistencial"}};
  c.clasesEmp = {{"IND", "Término indefinido"}, {"FIJ", "Término fijo"}, {"OBR", "Obra o labor"},
                 {"APR", "Contrato de aprendizaje"}};
  c.divisiones = {{"D1", "División Café"}, {"D2", "División Alimentos"}, {"D3", "División Bebidas"}};
  c.subdivisiones = {{"S11", "Café tostado y molido"}, {"S12", "Café soluble"}, {"S21", "Galletería"},
                     {"S22", "Confitería"},           {"S31", "Bebidas frías"}, {"S32", "Bebidas calientes"}};
  c.secciones = {{"01", "Recepción de materia prima"}, {"02", "Trilla y tostión"}, {"03", "Envasado"},
                 {"04", "Despachos"}, {"05", "Oficinas"}};
  c.productos = {{"P01", "Café Excelso"}, {"P02", "Café Especial de Origen"}, {"P03", "Café Orgánico"},
                 {"P04", "Mezclas Institucionales"}};
  c.proyectos = {{"PRY01", "Ampliación planta Cali"}, {"PRY02", "Certificación orgánica"},
                 {"PRY03", "Nueva línea de cápsulas"}, {"PRY04", "Transformación digital"}};
  c.sucursales = {{"SUC01", "Sede Principal Bogotá"}, {"SUC02", "Sucursal Medellín"},
                  {"SUC03", "Sucursal Cali"}, {"SUC04", "Sucursal Barranquilla"}};

  // Only areas, departments, cost centres and jobs have a table of their own. The remaining lists
  // are stored solely as level values further down.
  BulkInsert are(ARERecord::def()), dpt(DPTRecord::def()), cco(CCORecord::def()), ofi(OFIRecord::def());
  for (const auto& a : c.areas) {
    ARERecord r;
    r.AREA = a.code;
    r.DESCRIPCION = a.description;
    are(r);
  }
  for (const auto& [d, area] : c.dptos) {
    DPTRecord r;
    r.DPTO = d.code;
    r.DESCRIPCION = d.description;
    r.AREA = area;
    dpt(r);
  }
  for (const auto& x : c.ccostos) {
    CCORecord r;
    r.CCOSTO = x.code;
    r.DESCRIPCION = x.description;
    cco(r);
  }
  for (const auto& x : c.oficios) {
    OFIRecord r;
    r.OFICIO = x.code;
    r.DESCRIPCION = x.description;
    ofi(r);
  }

  // c.dptos holds pairs, while the tables below point to plain Code lists, so the department codes
  // are copied out without their area. The copy must live until the end of the function because
  // levels and clas both keep its address.
  std::vector<Code> dptoCodes;
  for (const auto& d : c.dptos) dptoCodes.push_back(d.first);

  // Structure levels: the code VERDTR answers with, and whether values are per company.
  struct Level {
    // This caption is the key that joins a level to its values, and the text that the
    // classification loop compares with its own codes.
    const char* indice;
    const char* codigo;
    const char* description;
    bool perCompany;
    // Points to the list instead of copying it, so the list must outlive the array that refers to
    // it.
    const std::vector<Code>* values;
  };
  // Projects and branches are the two levels whose values belong to a company; the other twelve
  // are shared by all companies. The flag must agree with the one for the same caption in clas.
  const Level levels[] = {
      {"Area", "AR", "Área", false, &c.areas},
      {"Depto", "DP", "Departamento", false, &dptoCodes},
      {"CCosto", "CC", "Centro de costo", false, &c.ccostos},
      {"Ubicacion", "UB", "Ubicación geográfica", false, &c.ubicaciones},
      {"Grupo", "GR", "Grupo de personal", false, &c.grupos},
      {"Subgrupo", "SG", "Subgrupo de personal", false, &c.subgrupos},
      {"Nivel", "NV", "Nivel jerárquico", false, &c.niveles},
      {"ClaseEmpleado", "CE", "Clase de empleado (contrato)", false, &c.clasesEmp},
      {"Division", "DV", "División", false, &c.divisiones},
      {"SubDivision", "SD", "Subdivisión", false, &c.subdivisiones},
      {"Seccion", "SC", "Sección", false, &c.secciones},
      {"Producto", "PR", "Producto", false, &c.productos},
      {"Proyecto", "PY", "Proyecto", true, &c.proyectos},
      {"Sucursal", "SU", "Sucursal de la empresa", true, &c.sucursales},
  };
  BulkInsert dtr(DTRRecord::def()), dts(DTSRecord::def()), dtx(DTXRecord::def());
  // Writes one list of codes under a caption and picks the table by the flag. Project PRY01 goes
  // to DTX stamped with c.company; area 01 goes to DTS, which gets no company. Both the level loop
  // and the classification loop use it, so the rule is kept in one place.
  auto values = [&](const std::string& indice, bool perCompany, const std::vector<Code>& v) {
    for (const auto& x : v) {
      if (perCompany) {
        DTXRecord r;
        r.INDICE = indice;
        r.CODIGO = x.code;
        r.COMPANIA = c.company;
        r.DESCRIPCION = x.description;
        dtx(r);
      } else {
        DTSRecord r;
        r.INDICE = indice;
        r.CODIGO = x.code;
        r.DESCRIPCION = x.description;
        dts(r);
      }
    }
  };
  for (const auto& l : levels) {
    DTRRecord r;
    r.INDICE = l.indice;
    r.CODIGO = l.codigo;
    r.DESCRIPCION = l.description;
    // Records which of the two value tables holds this level's codes, so it has to come from the
    // same flag that is passed to values just below.
    r.POR_COMPANIA = l.perCompany ? 1 : 0;
    dtr(r);
    values(l.indice, l.perCompany, *l.values);
  }

  // Classifications of the employee table offered for selections by ranges. Their values are
  // checked against the structure values under the same caption, so the captions that are not
  // structure levels get their values too.
  struct Cla {
    const char* codigo;
    const char* description;
    const char* campo;
    bool perCompany;
    const std::vector<Code>* values;
  };
  // Twelve of these fifteen codes equal a level caption letter for letter. Departamento, Centro de
  // Costo and Oficio do not: the first two are levels under the shorter captions Depto and CCosto,
  // and the third is no level at all.
  const Cla clas[] = {
      {"Area", "Área", "Emp:Area", false, &c.areas},
      {"Departamento", "Departamento", "Emp:Dpto", false, &dptoCodes},
      {"Centro de Costo", "Centro de costo", "Emp:CCosto", false, &c.ccostos},
      {"Oficio", "Oficio o cargo", "Emp:Oficio", false, &c.oficios},
      {"Ubicacion", "Ubicación geográfica", "Emp:Ubicacion", false, &c.ubicaciones},
      {"Grupo", "Grupo de personal", "Emp:Grupo", false, &c.grupos},
      {"Subgrupo", "Subgrupo de personal", "Emp:SubGrupo", false, &c.subgrupos},
      {"Nivel", "Nivel jerárquico", "Emp:Nivel", false, &c.niveles},
      {"ClaseEmpleado", "Clase de empleado", "Emp:Clase_Emp", false, &c.clasesEmp},
      {"Division", "División", "Emp:Division", false, &c.divisiones},
      {"SubDivision", "Subdivisión", "Emp:SubDivision", false, &c.subdivisiones},
      {"Seccion", "Sección", "Emp:Seccion", false, &c.secciones},
      {"Producto", "Producto", "Emp:Producto", false, &c.productos},
      {"Proyecto", "Proyecto", "Emp:Proyecto", true, &c.proyectos},
      {"Sucursal", "Sucursal de la empresa", "Emp:Sucursal", true, &c.sucursales},
  };
  BulkInsert cla(ZSYCLARecord::def());
  int order = 0;
  for (const auto& x : clas) {
    ZSYCLARecord r;
    r.TABLA = "EMP";
    r.CODIGO = x.codigo;
    r.CLASIFICA = x.description;
    r.CAMPO = x.campo;
    r.POR_COMPANIA = x.perCompany ? 1 : 0;
    // Numbers the classifications from 1 to 15 in the order of the array, so moving an entry
    // changes its stored order.
    r.ORDEN_CLA = ++order;
    cla(r);
    bool isLevel = false;
    // Turning one side into std::string makes this compare text; two bare const char pointers
    // would compare addresses. The match is exact, including upper and lower case.
    for (const auto& l : levels) isLevel = isLevel || std::string(l.indice) == x.codigo;
    // Values for a matching caption were already written by the level loop, and writing them again
    // would repeat the same caption and code. So department codes are stored twice on purpose,
    // under Depto and under Departamento, while area codes are stored once.
    if (!isLevel) values(x.codigo, x.perCompany, *x.values);
  }
}

// Builds the savings classes first, then the payroll concepts, the class rows with their
// variables, the concept groupings and last the loan classes. Tables refer to each other only by
// concept code as text, so a changed code must be changed in each list that names it.
void concepts(Catalog& c) {
  // Each class names three concepts: the deduction, the refund and the interest. A1 uses 2101,
  // 1201 and 1301, and the others follow the same pattern. A6 skips to 2107, 1207 and 1307 because
  // 2106 and 1306 are taken by the company's contribution to the employee fund and its yield.
  c.classes = {
      {"A1", "Ahorro Voluntario", "2101", "1201", "1301", false, false, "", "", 34},
      {"A2", "Ahorro Navideño", "2102", "1202", "1302", false, false, "", "", 20},
      {"A3", "Ahorro para Vivienda", "2103", "1203", "1303", true, false, "", "", 15},
      {"A4", "Ahorro Educativo", "2104", "1204", "1304", false, false, "", "", 10},
      {"A5", "Fondo de Empleados", "2105", "1205", "1305", true, false, "FE01", "2106", 16},
      {"A6", "Ahorro Derivado de Cesantías", "2107", "1207", "1307", false, true, "", "", 5},
  };
  struct Cpt {
    const char* code;
    const char* description;
    const char* nature;  // D devengo, C deducción
  };
  // Must contain every concept that the classes above and the groupings below refer to, since
  // nothing here checks those references. Codes starting with 0 or 1 are earnings and those
  // starting with 2 or 3 are deductions.
  const Cpt cpts[] = {
      {"0001", "Sueldo Básico", "D"},
      {"0010", "Horas Extra Diurnas", "D"},
      {"0020", "Auxilio de Transporte", "D"},
      {"0030", "Comisiones por Ventas", "D"},
      {"1201", "Devolución Ahorro Voluntario", "D"},
      {"1202", "Devolución Ahorro Navideño", "D"},
      {"1203", "Devolución Ahorro para Vivienda", "D"},
      {"1204", "Devolución Ahorro Educativo", "D"},
      {"1205", "Devolución Fondo de Empleados", "D"},
      {"1207", "Devolución Ahorro Derivado de Cesantías", "D"},
      {"1301", "Intereses Ahorro Voluntario", "D"},
      {"1302", "Intereses Ahorro Navideño", "D"},
      {"1303", "Intereses Ahorro para Vivienda", "D"},
      {"1304", "Intereses Ahorro Educativo", "D"},
      {"1305", "Intereses Fondo de Empleados", "D"},
      {"1306", "Rendimientos Aporte Empresa al Fondo", "D"},
      {"1307", "Intereses Ahorro Derivado de Cesantías", "D"},
      {"2101", "Descuento Ahorro Voluntario", "C"},
      {"2102", "Descuento Ahorro Navideño", "C"},
      {"2103", "Descuento Ahorro para Vivienda", "C"},
      {"2104", "Descuento Ahorro Educativo", "C"},
      {"2105", "Descuento Fondo de Empleados", "C"},
      {"2106", "Aporte de la Empresa al Fondo de Empleados", "C"},
      {"2107", "Ahorro Derivado de Cesantías", "C"},
      {"2201", "Cuota Préstamo de Vivienda", "C"},
      {"2202", "Cuota Préstamo de Libre Inversión", "C"},
      {"2203", "Cuota Préstamo por Calamidad Doméstica", "C"},
      {"2204", "Cuota Préstamo Educativo", "C"},
      {"2205", "Cuota Préstamo de Vehículo", "C"},
      {"3001", "Aporte a Salud", "C"},
      {"3002", "Aporte a Pensión", "C"},
  };
  BulkInsert cpt(CPTRecord::def());
  for (const auto& x : cpts) {
    CPTRecord r;
    r.CONCEPTO = x.code;
    r.DESCRIPCION = x.description;
    r.NATURALEZA = x.nature;
    cpt(r);
  }
  BulkInsert che(CHERecord::def()), cvr(CVRRecord::def()), cad(CADRecord::def());
  for (const auto& k : c.classes) {
    CHERecord r;
    r.CLASE_AHE = k.clase;
    r.DESCRIPCION = k.description;
    r.CONCEPTO = k.cpto;
    r.CPTO_DEV = k.refund;
    r.CPTO_INT = k.interest;
    che(r);
    // The class's options are stored as variables of its deduction concept, not of the class code.
    // Two classes sharing a concept would therefore write the same variables twice. Six classes
    // with three variables each give 18 rows.
    const std::pair<const char*, std::pair<std::string, const char*>> vars[] = {
        {"AheCtlUnico", {k.unique ? "S" : "N", "Un solo ahorro por empleado con este concepto"}},
        {"aheDerivado", {k.derived ? "S" : "N", "Ahorro derivado (no se muestra en extractos)"}},
        {"AheAgrEq", {k.grouping, "Agrupación de conceptos equivalentes del extracto"}},
    };
    // A row is written even when the value is blank, so the classes without a grouping still have
    // an AheAgrEq variable, with empty text.
    for (const auto& [id, v] : vars) {
      CVRRecord x;
      x.CONCEPTO = k.cpto;
      x.IDVARIABLE = id;
      x.VALOR = v.first;
      x.DESCRIPCION = v.second;
      cvr(x);
    }
  }
  // The grouping code is the link to a class: concept 2105 of class A5 has FE01 in its AheAgrEq
  // variable, and these rows list 2106 and 1306 under FE01. Renaming a group means changing it in
  // both places.
  const std::tuple<const char*, const char*, const char*> groupings[] = {
      {"FE01", "2106", "Aporte de la Empresa al Fondo de Empleados"},
      {"FE01", "1306", "Rendimientos Aporte Empresa al Fondo"},
      {"PR01", "2201", "Préstamos descontados por nómina"},
      {"PR01", "2202", "Préstamos descontados por nómina"},
  };
  for (const auto& [g, cp, d] : groupings) {
    CADRecord r;
    r.AGRUPACION = g;
    r.CONCEPTO = cp;
    r.DESCRIPCION = d;
    cad(r);
  }

  c.loanClasses = {{"PV", "Préstamo de Vivienda"}, {"PL", "Préstamo de Libre Inversión"},
                   {"PC", "Préstamo Calamidad Doméstica"}, {"PE", "Préstamo Educativo"},
                   {"PH", "Préstamo de Vehículo"}};
  BulkInsert cmp(CMPRecord::def());
  for (const auto& l : c.loanClasses) {
    CMPRecord r;
    r.CLASE_PRE = l.code;
    r.DESCRIPCION = l.description;
    cmp(r);
  }
}

// Writes the banks with their branches, then the company's accounts, the payment forms and the
// imputations. Bank and branch codes also stay in c.banks, so later steps can pick a pair that
// exists.
void treasury(Catalog& c, const std::string& companyName) {
  struct Bank {
    const char* code;
    const char* name;
    const char* nit;
  };
  const Bank banks[] = {
      {"07", "BANCOLOMBIA S.A.", "890903938"},     {"01", "BANCO DE BOGOTÁ", "860002964"},
      {"02", "BANCO POPULAR", "860007738"},        {"13", "BBVA COLOMBIA", "860003020"},
      {"23", "BANCO DE OCCIDENTE", "890300279"},   {"51", "BANCO DAVIVIENDA", "860034313"},
      {"52", "BANCO AV VILLAS", "860035827"},      {"19", "SCOTIABANK COLPATRIA", "860034594"},
  };
  const char* cities[] = {"Bogotá Centro", "Medellín El Poblado", "Cali Unicentro", "Barranquilla Norte",
                          "Bucaramanga Cabecera", "Pereira Circunvalar"};
  BulkInsert bco(BCORecord::def()), bcu(BCURecord::def());
  int b = 0;
  for (const auto& x : banks) {
    ++b;
    BCORecord r;
    r.BANCO = x.code;
    r.NOMBRE = x.name;
    r.NIT = x.nit;
    bco(r);
    std::vector<std::string> branches;
    // Varies the number of branches from bank to bank: b runs from 1 to 8, giving 4, 5, 6, 3, 4,
    // 5, 6, 3, or 36 in all. There are never fewer than three, so the accounts below can count on
    // branches 0001 and 0002 whatever the order of the banks.
    int count = 3 + b % 4;
    for (int i = 1; i <= count; ++i) {
      BCURecord u;
      u.BANCO = x.code;
      // Numbering restarts at 0001 for each bank, so a branch code identifies a branch only
      // together with its bank.
      u.SUCURSAL = zeroFill(i, 4);
      // Joins the bank in four digits and a number derived from the branch in five. For bank 07
      // and branch 2 that is 0007 and 2 x 7 + 100 = 00114, so 000700114. atoi reads decimal, so
      // the leading zero in the bank code does no harm.
      u.COD_TRANSF = zeroFill(std::atoi(x.code), 4) + zeroFill(i * 7 + 100, 5);
      // i starts at 1 and the array at 0, hence the subtraction. With at most six branches and six
      // names, no name repeats within a bank; the remainder keeps the index in range if the count
      // grows.
      u.NOMBRE = std::string(cities[(i - 1) % 6]);
      bcu(u);
      branches.push_back(u.SUCURSAL);
    }
    c.banks.push_back({x.code, branches});
  }

  // The company's accounts. The last one was opened without its accounting code: the refund
  // run writes its credit lines with a blank account and explains why in its log.
  struct Account {
    const char *bank, *branch, *number, *ref, *ledger, *type, *description;
    // Starting value of the account's consecutive number. The suppliers' account starts at 1041,
    // as if already in use; the others start at 1.
    int next;
  };
  // Bank and branch must exist among the rows written above. Type D goes with the current accounts
  // and A with the savings account.
  const Account accounts[] = {
      {"07", "0001", "20512345678", "NOM-BCOL", "11100501", "D", "Cuenta corriente de nómina Bancolombia", 1},
      {"07", "0002", "20598765432", "PROV-BCOL", "11100502", "D", "Cuenta corriente de proveedores", 1041},
      {"51", "0001", "45600012345", "AHO-DAVI", "11200501", "A", "Cuenta de ahorros Davivienda", 1},
      {"01", "0002", "09876543210", "CTE-BOGO", "", "D", "Corriente Bogotá (sin código contable)", 1},
  };
  BulkInsert bct(BCTRecord::def());
  for (const auto& a : accounts) {
    BCTRecord r;
    r.BANCO = a.bank;
    r.SUCURSAL = a.branch;
    r.CTA_BCO = a.number;
    r.REFERENCIA = a.ref;
    r.COD_CONTABLE = a.ledger;
    r.CONSECUTIVO = a.next;
    r.TIPO_CTA = a.type;
    r.DESCRIPCION = a.description;
    // Accounts belong to one company, unlike the bank and branch rows, which are written without
    // one.
    r.COMPANIA = c.company;
    bct(r);
  }

  BulkInsert fpf(FPFRecord::def()), ipf(IPFRecord::def()), ipfr(IPFRRecord::def());
  // TRANSF is also the value of the ZADE:FormaPago setting, so renaming this code means changing
  // the setting too.
  const std::tuple<const char*, const char*, const char*> forms[] = {
      {"TRANSF", "Transferencia electrónica", "TRANSFERENCIA ACH"},
      {"CHEQUE", "Cheque de gerencia", "CHEQUE"},
      {"EFECTIVO", "Pago en efectivo", "EFECTIVO"},
  };
  for (const auto& [code, d, cpto] : forms) {
    FPFRecord r;
    r.FORMAPAGO = code;
    r.DESCRIPCION = d;
    r.CPTBCO = cpto;
    fpf(r);
  }
  // Each imputation carries the list of dimensions it is broken down by. 25059501 is the one named
  // by the ZADE:Imputacion setting, so the two must stay equal.
  const std::tuple<const char*, const char*, std::vector<const char*>> imputations[] = {
      {"25059501", "Devoluciones de ahorros por pagar", {"CCOSTO", "AREADEPTO"}},
      {"25059502", "Devoluciones del fondo de empleados", {}},
      {"28150501", "Ahorros de empleados - otros", {"UBICACION", "PROYECTO"}},
  };
  for (const auto& [code, d, dims] : imputations) {
    IPFRecord r;
    r.COMPANIA = c.company;
    r.IMPUTACION = code;
    r.DESCRIPCION = d;
    ipf(r);
    // One row per dimension, keyed by company and imputation. The empty list of 25059502 makes no
    // pass here, so that imputation has its main row and no breakdown.
    for (const char* dim : dims) {
      IPFRRecord x;
      x.COMPANIA = c.company;
      x.IMPUTACION = code;
      x.INDICE = dim;
      ipfr(x);
    }
  }
  (void)companyName;
}

// Writes the single system-variables row and then the named settings. The row takes its savings
// code from the same constant as the sendings in periods, so both agree. It also counts as
// existing data for loadDemoCompany, which refuses to load when VSY has any row.
void settings(const std::string& companyName, const std::string& nit) {
  VSYRecord v;
  v.ID_VSY = 1;
  v.ENVIO_AHE = kSavingsSending;
  BulkInsert vsy(VSYRecord::def());
  vsy(v);

  struct Setting {
    const char *id, *type, *description;
    // A std::string, unlike the other members, because the company name and tax number arrive as
    // strings at run time. Numeric settings are passed as text too.
    std::string value;
  };
  const Setting all[] = {
      {"Xklg:NativaMCH", "Numerica", "Nativa", "1"},
      {"ZADE:GenTesoDev", "Alfanumerica", "Generar Devoluciones a Tesoreria", "S"},
      {"MSP:ValGenMSP", "Alfanumerica", "Valida Generacion Prestamos", "N"},
      {"AHE:CuotaZero", "Alfanumerica", "Permitir grabar ahorros con Cuota en Zero", "N"},
      {"NomEstruAdm", "Alfanumerica", "Estructura Administrativa", "S"},
      {"ZADE:FormaPago", "Alfanumerica", "Forma de de Pago para DEVOLUCIONES DE AHORROS - ", "TRANSF"},
      {"ZADE:Imputacion", "Alfanumerica", "Imputacion para DEVOLUCIONES DE AHORROS", "25059501"},
      {"Zade:TpNativa", "Alfanumerica", "Tipo de Nativa - B Genera Mbc ", "C"},
      {"Zade:Gentesodebug", "Numerica", "Visualizar la Generacion de Dvoluciones de Ahorros", "0"},
      {"Zade:GentesoArh", "Alfanumerica", "Archivo de Exportacion para Bancolombia DE Ahorros", "Ach.txt"},
      {"ZADE:GentesoEmpresa", "Alfanumerica", "Empresa", companyName},
      {"Zade:GentesoNit", "Alfanumerica", "Nit", nit},
      {"Zade:GentesoTpcuenta", "Alfanumerica", "Tipo cuenta", "D"},
      {"Zade:GentesoClasetran", "Alfanumerica", "Clase de transaccion", "225"},
      // The reports' driving row: without it they print nothing.
      {"Rpt:Logo", "Alfanumerica", "Logo de los reportes", "KORVAN.JPG"},
  };
  // Settings go one at a time through the suite's own service rather than a BulkInsert, with the
  // id passed exactly as spelled above, including its mix of upper and lower case.
  for (const auto& s : all) saveSetting(s.id, s.type, s.description, s.value);
}

}  // namespace

// Runs inside the transaction opened by loadDemoCompany and catches nothing, so a failure in any
// step skips the commit. The caller sets the reference year and month first, and loadPeople
// receives the filled catalogue afterwards. The random generator is left unnamed and untouched:
// these tables are fixed, so editing them does not shift the numbers drawn for people from a given
// seed.
void loadCatalog(Catalog& c, Rng&, const std::string& companyName, const std::string& nit) {
  // The order matters for the first two calls, since periods reads the payroll list. The other
  // steps do not read each other's lists.
  payrolls(c);
  periods(c);
  classifications(c);
  concepts(c);
  treasury(c, companyName);
  settings(companyName, nit);
}

}  // namespace zade::demo
