#include <iostream>
#include "host/host.h"
namespace zade::host {
int cmdServe(const ServeOptions&) {
  std::cerr << "El servidor web todavía no está disponible en esta versión.\n";
  return 2;
}
}  // namespace zade::host
