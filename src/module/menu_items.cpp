// The items of the menu tree, in order: the module's, then the help items.
#include "module/menu_tree.h"

#include "suite/core/text.h"
#include "suite/runtime/procedures.h"

namespace zade {

const std::vector<MenuItem>& moduleMenuItems() {
  static const std::vector<MenuItem> items = {
      {-1, "Ahorros", "Ahorros"},
      {2, "Transaccion", "?TransaccionesAhorros"},
      {3, "Ahorro", "?Ahorro"},
      {4, "Registro de Ahorro", "Tnhe:BrwAHE"},
      {4, "Ahorros Colectivos", "Zade:WinColectivas"},
      {4, "Saldos Iniciales", "Tnhe:BrwAHEIni"},
      {4, "Devolución y/o Suspensión", "Tnhe:BrwAHEDev"},
      {4, "Devoluciónes a Tesoreria", "Zade:GenTesoDev", true},
      {3, "Generación a Nómina", "Tlgen:WinNovedades"},
      {2, "Consultas", "?ConsultasAhorros"},
      {3, "Ahorro Por Empleado", "AHE800"},
      {3, "Ahorros Acumulados Por Empleado", "?Zade:SlcAHEACU"},
      {3, "Ahorro por Concepto", "AHE810"},
      {3, "Extractos de Ahorros", "Zade:SlcExtracto"},
      {2, "Informes", "?InformesAhorros"},
      {3, "Clasificado", "Tnhe:WinClaAhorro"},
      {3, "Extractos", "Zade:WinExtAhorro"},
      {3, "Ahorro Por Empleado", "AHE600"},
      {3, "Ahorro por Concepto", "AHE610"},
      {2, "Registro", "?RegistroAhorros"},
      {3, "Clases de Ahorros", "Tnhe:BrwCHE"},
      {3, "Definición de Envios", "Tlgen:EnvioModulo"},
      {3, "Registro de Envios", "Nom:BrwENV"},
  };
  return items;
}

const std::vector<MenuItem>& helpMenuItems() {
  static const std::vector<MenuItem> items = {
      {2, "Ayuda", "AyudasdelSistema"},
      {3, "Registro", "Tha:BrwTHY"},
      {3, "Buscar Ayuda sobre...", "Tha:TreeAyuda"},
      {3, "Generar Ayuda sobre...", "Tha:GenAyuda"},
  };
  return items;
}

namespace {
// With the tree's security on, each item (headings included) needs a right of its own: the
// administrator's tools accept these names.
struct RightNames {
  RightNames() {
    for (const auto* items : {&moduleMenuItems(), &helpMenuItems()})
      for (const auto& i : *items) registerRightName(i.procedure);
  }
} gRightNames;
}  // namespace

long menuIcon(const std::string& procedure, const std::string& module, int level) {
  std::string p = upper(procedure);
  if (level == -1 || level == 1) return 1;
  if (module == "Ayuda") return level <= 2 ? 2 : 6;
  if (p == "?ZADE:SLCAHEACU") return 5;
  if (!p.empty() && p[0] == '?') return 2;
  if (p == "AHE800" || p == "AHE810" || p == "ZADE:SLCEXTRACTO") return 5;
  if (p == "AHE600" || p == "AHE610" || p == "TNHE:WINCLAAHORRO" || p == "ZADE:WINEXTAHORRO") return 4;
  return 3;
}

const char* menuIconName(long icon) {
  switch (icon) {
    case 1: return "raiz";
    case 2: return "carpeta";
    case 3: return "ventana";
    case 4: return "informe";
    case 5: return "consulta";
    case 6: return "ayuda";
    default: return "";
  }
}

}  // namespace zade
