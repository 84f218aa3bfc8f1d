// The demo company as the module offers it to the host: `zade demo` loads the module, opens
// the database and checks its schema, then calls zadeDemoCompany by name. It fills the suite's
// and the module's tables in one transaction, so the host never needs the module's tables.
#include <chrono>
#include <iostream>

#include "demo/demo_internal.h"
#include "records.h"
#include "suite/core/text.h"
#include "suite/data/query.h"
#include "suite/services/security.h"

namespace zade::demo {

namespace {

const char* const kCompanyName = "COMERCIAL ANDINA";  // fits the bank file header (16)
const char* const kNit = "900456789";
// The demo's second user. Its password is part of the demo data and is printed; it is not a
// built-in secret of the program.
const char* const kClerk = "clerk";

long long countOf(const std::string& table) {
  std::vector<std::string> r;
  queryRow("SELECT COUNT(*) FROM " + table, {}, r);
  return std::atoll(r[0].c_str());
}

void clerkUser(bool& created) {
  UserInfo u;
  created = !findUser(kClerk, u);
  if (created)
    execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
            "VALUES (:u, :n, 'NOM', :h, '01', 1, 0)",
            {kClerk, "Auxiliar de Nómina (demostración)", hashPassword(kClerk)});
  // Every procedure, with every right; the security definition stays with administrators.
  grantRight("NOMINA", kClerk, false, "*", true, true, true, true, false);
  grantRight("NOMINA", kClerk, false, "KRF045", false, false, false, false, false);
}

int loadDemoCompany(int employees, unsigned seed) {
  long long already = countOf("EMP") + countOf("CHE") + countOf("VSY") + countOf("AHE");
  if (already > 0) {
    std::cerr << "La base de datos ya tiene datos (" << countOf("EMP") << " empleados, " << countOf("AHE")
              << " ahorros): la demostración solo se carga en una base recién creada con zade init-db. "
                 "No se cambió nada.\n";
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  std::cout << "Cargando la empresa de demostración (" << employees << " empleados, semilla " << seed << ") en "
            << database().engineName() << "...\n";
  Catalog c;
  Counters n;
  bool clerkCreated = false;
  try {
    Rng rng(seed);
    Date now = today();
    c.refYear = yearOf(now);
    c.refMonth = monthOf(now);
    Transaction tr;
    loadCatalog(c, rng, kCompanyName, kNit);
    loadPeople(c, rng, employees, n);
    // Plan numbers continue after the last one given here.
    execute("DELETE FROM CNS WHERE MODULO = 'TNHE'");
    execute("INSERT INTO CNS (MODULO, CONSECUTIVO, DESCRIPCION) VALUES ('TNHE', :n, 'Consecutivo de ahorros')",
            {std::to_string(n.planSeq)});
    clerkUser(clerkCreated);
    tr.commit();
  } catch (const std::exception& e) {
    std::cerr << "No se pudo cargar la demostración; la base de datos quedó como estaba.\n" << e.what() << "\n";
    if (auto* d = dynamic_cast<const DbError*>(&e); d && !d->sql.empty()) std::cerr << d->sql << "\n";
    return 1;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "Listo en " << static_cast<long>(secs * 10) / 10.0 << " s: " << n.employees << " empleados, " << n.plans
            << " ahorros (" << n.byState[0] << " activos, " << n.byState[1] << " suspendidos, " << n.byState[2]
            << " por devolver, " << n.byState[3] << " devueltos), " << n.accumulations << " acumulados, " << n.loans
            << " préstamos con " << n.deductions << " descuentos.\n";
  if (clerkCreated)
    std::cout << "Usuario de demostración sin privilegios de administrador: " << kClerk << ", clave: " << kClerk
              << " (cámbiela con zade user passwd si la base no es solo de prueba).\n";
  else
    std::cout << "El usuario " << kClerk << " ya existía: se le dieron derechos sobre todos los procedimientos.\n";
  return 0;
}

}  // namespace

}  // namespace zade::demo

// The host's way in, found by name in the loaded module: the demo company of `employees`
// people drawn from `seed`, into the database the calling thread uses. It says what it did or
// why it did nothing and returns the command's exit code; nothing escapes it.
extern "C" __attribute__((visibility("default"))) int zadeDemoCompany(int employees, unsigned seed) {
  try {
    return zade::demo::loadDemoCompany(employees, seed);
  } catch (const std::exception& e) {
    std::cerr << "No se pudo cargar la demostración: " << e.what() << "\n";
    return 1;
  }
}
