// ERLC0:BRWDTS and ERLC0:BRWDTX, the value lists of the classification-values library: the
// values of the classification named in GLO:INDICE, common to all companies (DTS) or of the
// user's company (DTX, company GLO:CIAUSR). Started to select, each opens on the value left in
// its buffer and, on a completed selection, leaves the chosen value there; a cancelled list
// leaves the buffer as the caller had it. They sit with the module's frame because more than
// one subsystem asks a user for a classification value.
#include <memory>

#include "module/lookup_list.h"
#include "records.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

namespace {

// The values of the classification in GLO:INDICE, of the user's company where perCompany.
template <class R>
void valueList(const char* name, bool perCompany) {
  const TableDef& t = R::def();
  R& buffer = *static_cast<R*>(t.threadBuffer());
  std::string indice = clip(trim(GLO.INDICE.get()), 20);
  LookupList<R> w(name, "Valores de " + indice, "CODIGO",
                  {{"Código", "@s20", [&buffer] { return buffer.CODIGO; }, t.code + ".CODIGO"},
                   {"Descripción", "@s40", [&buffer] { return buffer.DESCRIPCION; }, t.code + ".DESCRIPCION"}});
  w.tabText = "Valores";
  // The classification is fixed, so the values order by their code alone.
  w.order = {t.code + ".CODIGO", t.code + ".INDICE"};
  if (perCompany) w.order.push_back(t.code + ".COMPANIA");
  w.filter = t.code + ".INDICE = " + FNSQLFMT(indice);
  if (perCompany) w.filter += " AND " + t.code + ".COMPANIA = " + FNSQLFMT(clip(trim(GLO.CIAUSR.get()), 20));
  w.run();
}

}  // namespace

void Erlc0_BrwDTS() { valueList<DTSRecord>("Erlc0:BrwDTS", false); }
void Erlc0_BrwDTX() { valueList<DTXRecord>("Erlc0:BrwDTX", true); }

static ProcedureRegistration r1("ERLC0:BRWDTS", [](const std::vector<std::string>&) { Erlc0_BrwDTS(); });
static ProcedureRegistration r2("ERLC0:BRWDTX", [](const std::vector<std::string>&) { Erlc0_BrwDTX(); });

}  // namespace zade
