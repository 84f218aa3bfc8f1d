// The module's own shared variables: per-session state of the savings module, kept by the
// module in a session slot of its own, so the suite's stores (KRF, GLO) know nothing of them.
// Procedure code names them as the module declares them, GLO:APENMB written ZGLO.APENMB: the
// Z marks the module's part of the GLO store.
#pragma once
#include <string>
#include <vector>

#include "suite/runtime/shared_var.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

// One candidate of a collective programming: an employee who gets a first plan of the class,
// or an earlier plan of the same class and date that may be replaced.
struct QaheEntry {
  std::string EMPLEADO;   // text 20
  std::string NOMBRE;     // "Apellido Nombre", 35 wide
  int MARCA = 0;          // 1 marked
  double VALOR = 0;       // instalment the new plan gets
  double VALORO = 0;      // instalment of the earlier plan; 0 when none
  std::string N_AHORRO;   // number of the earlier plan; blank when none
  // A plan was created for the entry in this window: it shows that plan's number and is
  // not given another by a later "Procesar Marcados" or "Todos".
  bool PROCESADO = false;
};

struct ModuleVars {
  SText APENMB, CPTO_D, CPTO_H;
  SInt SALTO, RANGOF, F_DESDE;
  SText F_HASTA, CLASEAHE;
  SReal VALORAHE;
  SText TIPO_CUOTA, ARHTMP;
  SText RPTFILE;  // name of the report's text file
  // The GLO:QCL row a window hands to the form that edits it (the classification capture
  // form, the range form of the collective programming): the entry and its place in the queue
  // (from 0); "Aceptar" writes it back there.
  Shared<QclEntry> QCLBUF;
  SInt QCLPOS;
  Shared<std::vector<QaheEntry>> QAHE;  // candidates of the collective programming
  // The candidate "Cambiar Valor" edits, and its place in QAHE.
  Shared<QaheEntry> QAHE_ACTUAL;
  SInt QAHE_PUNTERO;
};

// The calling thread's session's module variables, made on first use.
ModuleVars& zadeVars();

}  // namespace zade

#define ZGLO (::zade::zadeVars())
