#include <iostream>
#include "host/host.h"
namespace zade::host {
int cmdDemo(const std::string&, int, unsigned) {
  std::cerr << "La carga de demostración todavía no está disponible en esta versión.\n";
  return 2;
}
}  // namespace zade::host
