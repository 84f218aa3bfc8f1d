// The module's own shared variables: per-session state of the savings module, kept by the
// module in a session slot of its own, so the suite's stores (KRF, GLO) know nothing of them.
// Procedure code names them as the module declares them, GLO:APENMB written ZGLO.APENMB: the
// Z marks the module's part of the GLO store.
#pragma once
#include "suite/runtime/shared_var.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

struct ModuleVars {
  SText APENMB, CPTO_D, CPTO_H;
  SInt SALTO, RANGOF, F_DESDE;
  SText F_HASTA, CLASEAHE;
  SReal VALORAHE;
  SText TIPO_CUOTA, ARHTMP;
  SText RPTFILE;  // name of the report's text file
  // The GLO:QCL row a window hands to the classification capture form: the entry and its place
  // in the queue (from 0); "Aceptar" writes it back there.
  Shared<QclEntry> QCLBUF;
  SInt QCLPOS;
};

// The calling thread's session's module variables, made on first use.
ModuleVars& zadeVars();

}  // namespace zade

#define ZGLO (::zade::zadeVars())
