// What the module registers with the suite when it loads: its tables beside the suite's, its
// own shared variables in each session, and its menu procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "module/module_vars.h"
#include "records.h"
#include "suite/data/table_def.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"

namespace zade::test {
namespace {

TEST(Registrations, TheModulesTablesJoinTheSuitesOnce) {
  std::vector<const TableDef*> all = allTables();
  auto count = [&](const char* code) {
    return std::count_if(all.begin(), all.end(), [&](auto* t) { return t->code == code; });
  };
  // This gives a position in the registration order, or the list's size for a code that is absent.
  // A missing AHE would therefore pass the order check below on its own, which is why the counts
  // are checked first.
  auto at = [&](const char* code) {
    return std::find_if(all.begin(), all.end(), [&](auto* t) { return t->code == code; }) - all.begin();
  };
  for (const char* code : {"EMP", "ZSYVER", "AHE", "CHE"}) EXPECT_EQ(count(code), 1) << code;
  EXPECT_LT(at("ZSYVER"), at("AHE")) << "the suite registers first";
  // Lookup ignores case, and the addresses are compared to show that the registry hands out the
  // record's own definition.
  EXPECT_EQ(&tableDef("ahe"), &AHERecord::def());
  EXPECT_THROW(tableDef("NOEXISTE"), std::logic_error);
}

TEST(Registrations, AnUnloadedLibrarysTablesLeaveTheRegistry) {
  TableDef def{};
  def.code = "ZZPRUEBA";
  {
    // The registration works with a pointer to def, so def is declared outside the block and
    // outlives it. Leaving the block is what withdraws the table.
    TableRegistration r({&def});
    EXPECT_EQ(findTable("zzprueba"), &def);
  }
  EXPECT_EQ(findTable("ZZPRUEBA"), nullptr);
  EXPECT_NE(findTable("AHE"), nullptr);
}

TEST(Registrations, EachSessionHasItsOwnModuleVariables) {
  Session ana("ana"), luis("luis");
  setCurrentSession(&ana);
  ZGLO.APENMB = "PEREZ ANA";
  setCurrentSession(&luis);
  // ZGLO resolves through the current session at each use, so the same expression reads blank here
  // although ana's value is already set.
  EXPECT_EQ(ZGLO.APENMB.get(), "");
  ZGLO.APENMB = "GOMEZ LUIS";
  setCurrentSession(&ana);
  EXPECT_EQ(ZGLO.APENMB.get(), "PEREZ ANA");
  // Both sessions are locals of this test, so the current one is cleared before they are
  // destroyed.
  setCurrentSession(nullptr);
}

TEST(Registrations, TheModuleNamesItsMenu) {
  EXPECT_EQ(menuProcedure(), "XKHEM:TREEAPP");
  EXPECT_TRUE(hasProcedure(menuProcedure()));
}

}  // namespace
}  // namespace zade::test
