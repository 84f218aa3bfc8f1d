// The shared variables of a session: the data library's KRF: and GLO: variables (a module
// keeps its own in a session slot). Procedure code writes them as the suite does: KRF.USUARIO,
// GLO.FILTRADO.
// Each session (signed-on user) has its own store; the calling thread's session is current.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "suite/runtime/shared_var.h"

namespace zade {

// Probe of the payroll-variable selection: field 1 employee or table code, field 3 concept.
struct SelfsvProbe {
  std::string F1, F2, F3;
  void clear() { F1.clear(); F2.clear(); F3.clear(); }
};

// One classification range chosen by the user.
struct QclEntry {
  int CNS = 0;                // priority: 0 unused, above 0 in the selection, the lower first
  std::string CLASIFICA;      // code (caption) of the classification
  std::string DESDE, HASTA;   // range
  std::string CAMPO;          // employee column, as "Emp:CCosto"
  int ORDEN = 0;              // sort number: copy of the priority
  std::string ORDEN_TEXTO;    // sort text: first 20 characters of the classification
  int POR_COMPANIA = 0;       // its values exist per company
};

struct QcadEntry {
  std::string AGRUPACION;  // fixed text 4
  std::string CONCEPTO;    // fixed text 4
};

struct KrfVars {
  SText USUARIO, APLICACION, PROCESO, GRUPO, CNFOPCION, OCULTAARBOL;
  SInt A_ADI, A_MOD, A_BOR, A_VERONLY;
  Shared<SelfsvProbe> SELFSV;
  SText DESTINO, TMPFILE, COMPANIA, LOGO, TYPEFACE, GENPRINT, SAVPRINTER;
  SInt SLCFONT, FONTSIZE, FONTCOLOR, FONTSTYLE, LANDSCAPE, NCOPIAS;
  SText CORREO;  // mail recipient chosen in the report set-up
};

struct GloVars {
  SText EMPRESA, NIT, CIAUSR, IDSEDE, GRUPO, USUARIO, MOTOR, MODULO, ENVIO, BOTON;
  SInt FECHA, HORA;  // day number and time count
  SInt QVARIA;       // the watched numeric field of the suite-wide variables record
  SText E_D, E_H;
  SInt F_I, F_F;     // day numbers
  SInt TREG;
  SText NMBEMP, FILTRADO, ORDEN, FILTRO_SELF;
  SText CAMRPMTO, RPMTO, DESCPMTO, STRING99, INDICE, BORRA;
  Shared<std::vector<QclEntry>> QCL;
  Shared<std::vector<QcadEntry>> QCAD;
};

struct SessionVars {
  KrfVars krf;
  GloVars glo;
};

SessionVars& currentVars();

}  // namespace zade

#define KRF (::zade::currentVars().krf)
#define GLO (::zade::currentVars().glo)
