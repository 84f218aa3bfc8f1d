// TNHE:DISRMPTOAHORROS, the grouping description builder: for the plan and employee in the AHE
// and EMP buffers, the classified reports' grouping columns (GLO:CAMRPMTO), the value they
// break on (GLO:RPMTO) and its readable description (GLO:DESCPMTO), from the rows of GLO:QCL
// that have a priority. It has no window and keeps nothing between calls, so every report that
// groups by classifications calls it by name, once per printed plan.
#include <functional>
#include <optional>
#include <utility>

#include "records.h"
#include "reports/classified_selection.h"
#include "reports/procedures.h"
#include "suite/core/pictures.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

namespace {

// The rows a column expression may name, as the builder leaves them.
std::pair<const TableDef*, void*> currentRow(const std::string& code) {
  const TableDef* tables[] = {&EMP.def(), &ARE.def(), &OFI.def(), &NOM.def(), &DPT.def(),
                              &CCO.def(), &AHE.def(), &CPT.def(), &CHE.def()};
  for (const TableDef* t : tables)
    if (upper(t->code) == code) return {t, t->threadBuffer()};
  return {nullptr, nullptr};
}

// One column of an expression ("Emp:Area", "ahe.clase_ahe"): its value as text, names matched
// regardless of case; a name that reaches nothing is empty. Texts lose the blanks that pad
// them, day numbers and amounts come as their digits.
std::string columnValue(const std::string& name) {
  std::string n = upper(trim(name));
  size_t sep = n.find_first_of(":.");
  if (sep == std::string::npos) return "";
  auto [t, rec] = currentRow(trim(n.substr(0, sep)));
  if (!t) return "";
  const FieldDef* f = t->field(trim(n.substr(sep + 1)));
  if (!f) return "";
  std::string v = fieldText(*f, rec);
  return f->kind == FieldKind::Text ? rtrim(v) : v;
}

// The column list with every "," read as a concatenation.
std::string evaluate(const std::string& columns) {
  std::string out;
  size_t from = 0;
  while (from <= columns.size()) {
    size_t comma = columns.find(',', from);
    if (comma == std::string::npos) comma = columns.size();
    out += columnValue(columns.substr(from, comma - from));
    from = comma + 1;
  }
  return out;
}

// Reads a row by its key; a missing one is blank. Returns the description column.
template <class R>
std::string described(R& row, const std::function<void()>& key) {
  key();
  if (!fm(row).fetch()) {
    fm(row).clear();
    return "";
  }
  return trim(row.DESCRIPCION);
}

// The employee's code for a level of the administrative structure.
const std::string* levelCode(const std::string& caption) {
  static const std::pair<const char*, std::string EMPRecord::*> levels[] = {
      {"UBICACION", &EMPRecord::UBICACION}, {"GRUPO", &EMPRecord::GRUPO},
      {"SUBGRUPO", &EMPRecord::SUBGRUPO},   {"NIVEL", &EMPRecord::NIVEL},
      {"CLASEEMPLEADO", &EMPRecord::CLASE_EMP}, {"DIVISION", &EMPRecord::DIVISION},
      {"SUBDIVISION", &EMPRecord::SUBDIVISION}, {"PROYECTO", &EMPRecord::PROYECTO},
      {"SECCION", &EMPRecord::SECCION},     {"SUCURSAL", &EMPRecord::SUCURSAL}};
  for (const auto& [c, member] : levels)
    if (caption == c) return &(EMP.*member);
  return nullptr;
}

// The description of a structure value: none at all when the descriptions are off or the
// structure does not know the caption as a level; the company's value (DTX) when the level
// keeps them per company, blank when the value has no row.
std::optional<std::string> structureText(const std::string& caption, const std::string& code, bool on) {
  if (!on) return std::nullopt;
  if (trim(VERDTR(caption)).empty()) return std::nullopt;
  std::string indice = clip(trim(caption), 20);
  if (DTR.POR_COMPANIA != 0)
    return described(DTX, [&] {
      DTX.INDICE = indice;
      DTX.CODIGO = code;
      DTX.COMPANIA = GLO.CIAUSR.get();
    });
  return described(DTS, [&] {
    DTS.INDICE = indice;
    DTS.CODIGO = code;
  });
}

enum class Sep { None, Count, Filled };

// Appends one counted row's description to the list.
void describe(const QclEntry& row, int count, bool structureOn, std::string& list) {
  std::string caption = upper(trim(row.CLASIFICA));
  std::string text;
  Sep sep = Sep::Count;
  if (caption == "NOMINA") {
    text = described(NOM, [] {
      NOM.TIPO_NOM = EMP.TIPO_NOM;
      NOM.CLASE_NOM = EMP.CLASE_NOM;
    });
  } else if (caption == "AREA") {
    text = described(ARE, [] { ARE.AREA = EMP.AREA; });
  } else if (caption == "DEPARTAMENTO") {
    text = described(DPT, [] { DPT.DPTO = EMP.DPTO; });
  } else if (caption == "CENTRO COSTO") {
    text = described(CCO, [] { CCO.CCOSTO = EMP.CCOSTO; });
  } else if (caption == "OFICIO") {
    text = described(OFI, [] { OFI.OFICIO = EMP.OFICIO; });
  } else if (caption == "EMPLEADO") {
    text = trim(EMP.EMPLEADO);
  } else if (caption == "CONCEPTO") {
    text = described(CPT, [] { CPT.CONCEPTO = AHE.CPTO; });
  } else if (caption == "CLASE DE AHORRO") {
    text = described(CHE, [] { CHE.CLASE_AHE = AHE.CLASE_AHE; });
  } else if (caption == "NRO DEL AHORRO") {
    text = trim(AHE.N_AHORRO);
  } else if (caption == "FECHA DEL DEPOSITO") {
    text = trim(formatNumber(AHE.F_DEPOSITO, "@D6."));
    sep = Sep::Filled;
  } else if (caption == "FECHA DEL ULT AHORRO") {
    text = trim(formatNumber(AHE.F_ULT_AHOR, "@D6."));
    sep = Sep::Filled;
  } else if (caption == "TIPO DE CUOTA") {
    text = trim(AHE.TIPO_CUOTA);
  } else if (caption == "VLR DE LA CUOTA") {
    text = numberText(AHE.VR_CUOTA);
  } else if (caption == "ACUMULADO") {
    text = numberText(AHE.ACUMULADO);
  } else if (const std::string* code = levelCode(caption)) {
    // A level that gives no description adds nothing, not even a separator: the next
    // description would otherwise follow an empty item (",,").
    std::optional<std::string> level = structureText(row.CLASIFICA, *code, structureOn);
    if (!level) return;
    text = *level;
    sep = Sep::Filled;
  } else {
    return;  // a caption the builder does not know adds nothing, not even a separator
  }
  bool comma = sep == Sep::Count ? count > 1 : sep == Sep::Filled ? !list.empty() : false;
  if (comma) list += ",";
  list += text;
}

}  // namespace

namespace {
// The grouping columns of the rows of GLO:QCL with a priority, in queue order, with a comma
// between them.
std::string groupingColumns() {
  std::string columns;
  for (const QclEntry& row : GLO.QCL.get())
    if (row.CNS > 0) columns = columns.empty() ? trim(row.CAMPO) : columns + "," + trim(row.CAMPO);
  return columns;
}
}  // namespace

std::string groupingValue() { return utf8Clip(evaluate(groupingColumns()), 255); }

void Tnhe_DisRmptoAhorros() {
  GLO.RPMTO = "";
  GLO.DESCPMTO = "";
  GLO.CAMRPMTO = "";
  GLO.STRING99 = "";
  std::string setting = LEERVSV("NomEstruAdm", 0, "Estructura Administrativa", "Alfanumerica", "N", "", "");
  bool structureOn = upper(trim(clip(setting, 4))) == "S";
  std::string description;
  int count = 0;
  for (const QclEntry& row : GLO.QCL.get())
    if (row.CNS > 0) describe(row, ++count, structureOn, description);
  std::string columns = groupingColumns();
  if (!columns.empty()) {
    GLO.CAMRPMTO = utf8Clip(columns, 255);
    GLO.RPMTO = groupingValue();
  }
  GLO.DESCPMTO = utf8Clip(description, 255);
  GLO.STRING99 = utf8Clip(trim(GLO.CAMRPMTO.get()), 20);
}

}  // namespace zade
