// The module's lifecycle as a host drives it: load, exports by name, ZADE:INIT and ZADE:KILL
// with their once-only flags and sibling order; and the zade program's answers to bad input.
//
// The lifecycle flags are process-wide and this binary links the module already, so each
// scenario runs in a fresh process: this same binary, started again on one test.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "module/menu_tree.h"
#include "module/module.h"
#include "suite/runtime/procedures.h"
#include "suite/siblings/siblings.h"
#include "support/command.h"
#include "support/fixture.h"
#include "support/sibling_recorder.h"

namespace zade::test {
namespace {

// The host's view of the module: ZADE:INIT, ZADE:KILL and every procedure of the module's list.
const char* const kExports[] = {
    "ZADE:INIT", "ZADE:KILL",
#define ZADE_BUILT(room, exportName, ...) exportName,
#define ZADE_PENDING(room, exportName, ...) exportName,
#define ZADE_ITEM(...)
#define ZADE_HELP(...)
#include "module/procedures.def"
#undef ZADE_BUILT
#undef ZADE_PENDING
#undef ZADE_ITEM
#undef ZADE_HELP
};

using Output = CommandOutput;

// Runs a command, stdout and stderr together.
Output run(const std::string& command) { return runCommand(command + " 2>&1"); }

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

const char* scenario() {
  const char* s = std::getenv("ZADE_LIFECYCLE_SCENARIO");
  return s && *s ? s : nullptr;
}

// Starts this binary again on the fresh-process test for one scenario.
void runScenario(const std::string& name) {
  Output o = run("ZADE_LIFECYCLE_SCENARIO=" + name + " " + quoted(selfPath()) +
                 " --gtest_filter=ModuleLifecycleFresh.Scenario --gtest_color=no");
  EXPECT_EQ(o.code, 0) << o.text;
  EXPECT_NE(o.text.find("[  PASSED  ] 1 test"), std::string::npos) << o.text;
}

TEST(ModuleLifecycle, BothManagersNull) { runScenario("nulls"); }
TEST(ModuleLifecycle, OnlyAnIniManager) { runScenario("ini"); }
TEST(ModuleLifecycle, OnlyAnErrorManager) { runScenario("errors"); }

// The scenarios, in the fresh process: one ordered walk through the module's states.
TEST(ModuleLifecycleFresh, Scenario) {
  if (!scenario()) GTEST_SKIP() << "runs only in the process its scenario starts";
  std::string which = scenario();
  ModuleObjects& m = moduleObjects();
  ASSERT_FALSE(m.InitDone);
  ASSERT_FALSE(m.KillDone);

  // Loaded: the module's own managers, the own INI on "ZADE.INI", the fuzzy matcher's options.
  ASSERT_NE(m.OwnErrors, nullptr);
  ASSERT_NE(m.OwnINI, nullptr);
  EXPECT_EQ(m.CurrentErrors, m.OwnErrors);
  EXPECT_EQ(m.CurrentINI, m.OwnINI);
  EXPECT_EQ(m.OwnINI->fileName(), "ZADE.INI");
  EXPECT_EQ(m.OwnErrors->status(), &threadErrorStatus());
  ASSERT_NE(m.FuzzyMatcher, nullptr);
  EXPECT_EQ(m.FuzzyMatcher->ignoreCase, 1);
  EXPECT_EQ(m.FuzzyMatcher->wholeWords, 0);
  EXPECT_EQ(boundErrors("AHE"), nullptr);

  // The host's view: the library by path, every export by its exact name.
  void* h = dlopen(ZADE_BINARY_DIR "/libzade.so", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(h, name), nullptr) << name;
  EXPECT_EQ(std::size(kExports), 34u);
  auto init = reinterpret_cast<void (*)(ErrorClass*, INIClass*)>(dlsym(h, "ZADE:INIT"));
  auto kill = reinterpret_cast<void (*)()>(dlsym(h, "ZADE:KILL"));
  ASSERT_TRUE(init && kill);

  ErrorClass hostErrors, otherErrors;
  INIClass hostIni, otherIni;
  hostIni.init("HOST.INI");
  ErrorClass* givenErrors = which == "errors" ? &hostErrors : nullptr;
  INIClass* givenIni = which == "ini" ? &hostIni : nullptr;
  SiblingRecorder siblings;
  init(givenErrors, givenIni);
  EXPECT_TRUE(m.InitDone);
  EXPECT_EQ(m.CurrentErrors, givenErrors ? givenErrors : m.OwnErrors);
  EXPECT_EQ(m.CurrentINI, givenIni ? givenIni : m.OwnINI);

  // Siblings get the arguments exactly as the host passed them, in the fixed order.
  std::string args = std::string(givenErrors ? "E" : "-") + ":" + (givenIni ? "I" : "-");
  std::vector<std::string> expectInit;
  for (const auto& lib : siblingLibraries()) expectInit.push_back("init:" + lib + ":" + args);
  EXPECT_EQ(siblings.calls(), expectInit);
  ASSERT_EQ(siblingLibraries().size(), 10u);
  EXPECT_EQ(siblingLibraries().front(), "datos");
  EXPECT_EQ(siblingLibraries().back(), "bancos");

  // Every file code is bound on the calling thread, also codes without a table of ours.
  ASSERT_EQ(boundFileCodes().size(), 373u);
  EXPECT_EQ(boundFileCodes().front(), "EXLS");
  EXPECT_EQ(boundFileCodes().back(), "EBB");
  for (const auto& code : boundFileCodes()) EXPECT_EQ(boundErrors(code), m.CurrentErrors) << code;
  ErrorClass* elsewhere = &hostErrors;
  std::thread([&] { elsewhere = boundErrors("AHE"); }).join();
  EXPECT_EQ(elsewhere, nullptr) << "only the calling thread's file managers are bound";

  // A second INIT with other managers changes nothing.
  ErrorClass* errorsBefore = m.CurrentErrors;
  INIClass* iniBefore = m.CurrentINI;
  init(&otherErrors, &otherIni);
  EXPECT_EQ(m.CurrentErrors, errorsBefore);
  EXPECT_EQ(m.CurrentINI, iniBefore);
  EXPECT_EQ(siblings.calls().size(), 10u);

  // KILL twice closes each sibling once, in the order of INIT (not reversed).
  kill();
  kill();
  EXPECT_TRUE(m.KillDone);
  auto calls = siblings.calls();
  ASSERT_EQ(calls.size(), 20u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(calls[10 + i], "kill:" + siblingLibraries()[i]);
  // Closed, the module's objects still exist; INIT after KILL does nothing.
  EXPECT_NE(m.OwnINI, nullptr);
  EXPECT_NE(m.Translator, nullptr);
  init(&otherErrors, &otherIni);
  EXPECT_EQ(m.CurrentErrors, errorsBefore);
  EXPECT_EQ(siblings.calls().size(), 20u);

  dlclose(h);
}

// Every export of the list reaches a procedure (a built one whose subsystem does not register
// it would not), and every tree item starts a registered procedure and is a right name.
TEST(ModuleProcedureList, ExportsItemsAndRightsAgree) {
  for (size_t i = 2; i < std::size(kExports); ++i) EXPECT_TRUE(hasProcedure(kExports[i])) << kExports[i];
  for (const auto* items : {&moduleMenuItems(), &helpMenuItems()})
    for (const MenuItem& m : *items) {
      EXPECT_TRUE(isRightName(m.procedure)) << m.procedure;
      if (m.starts) {
        EXPECT_TRUE(hasProcedure(m.starts)) << m.procedure << " -> " << m.starts;
      }
    }
}

// ---- The zade program ------------------------------------------------------------------------

class ZadeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("zade-cli-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::string zade() { return quoted(ZADE_BINARY_DIR "/zade"); }
  std::filesystem::path dir;
};

TEST_F(ZadeProgram, BadDatabasesAreReportedAndNothingIsCreated) {
  struct Case {
    const char* label;
    std::string args;
    const char* says;
  };
  std::string missing = (dir / "nada.db").string();
  std::string noFolder = (dir / "no-existe" / "x.db").string();
  const Case cases[] = {
      {"demo on a file that does not exist", "demo --db sqlite:" + missing + " --employees 5", "no existe"},
      {"demo in a folder that does not exist", "demo --db sqlite:" + noFolder + " --employees 5", "no existe"},
      {"init-db in a folder that does not exist", "init-db --db sqlite:" + noFolder, "no existe"},
      {"a URL of an unknown engine", "init-db --db mysql://localhost/zade", "no reconocida"},
      {"demo with a URL of an unknown engine", "demo --db mysql://localhost/zade", "no reconocida"},
      {"a server that does not answer", "init-db --db postgresql://nadie@127.0.0.1:1/zade", "No se pudo abrir"},
      {"user add on a file that does not exist", "user add --db sqlite:" + noFolder + " ana --password x",
       "No se pudo abrir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Output o = run(zade() + " " + c.args);
    EXPECT_NE(o.code, 0) << o.text;
    EXPECT_NE(o.text.find(c.says), std::string::npos) << o.text;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-existe"));
}

TEST_F(ZadeProgram, DemoNeedsTheSchemaAndRefusesASecondLoad) {
  std::string file = (dir / "empresa.db").string();
  // A file that exists but has no schema.
  { std::ofstream(file).put('\0'); }
  std::filesystem::resize_file(file, 0);
  Output o = run(zade() + " demo --db sqlite:" + file + " --employees 5");
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("init-db"), std::string::npos) << o.text;

  std::filesystem::remove(file);
  o = run(zade() + " init-db --db sqlite:" + file + " --admin-password secreto");
  ASSERT_EQ(o.code, 0) << o.text;
  o = run(zade() + " demo --db sqlite:" + file + " --employees 40 --seed 7");
  ASSERT_EQ(o.code, 0) << o.text;
  EXPECT_NE(o.text.find("100%"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("clerk"), std::string::npos) << o.text;
  o = run(zade() + " demo --db sqlite:" + file + " --employees 40");
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("ya tiene datos"), std::string::npos) << o.text;
  // Unknown options and commands are refused by the parser with a non-zero exit.
  EXPECT_NE(run(zade() + " demo --db sqlite:" + file + " --employees 0").code, 0);
  EXPECT_NE(run(zade() + " no-such-command").code, 0);
}

TEST_F(ZadeProgram, UnknownProceduresAndUsersAreRefused) {
  std::string db = "sqlite:" + (dir / "derechos.db").string();
  ASSERT_EQ(run(zade() + " init-db --db " + db + " --admin-password secreto").code, 0);
  ASSERT_EQ(run(zade() + " user add --db " + db + " ana --password clave1").code, 0);
  Output o = run(zade() + " user grant --db " + db + " ana NO:EXISTE");
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("El procedimiento 'NO:EXISTE' no existe"), std::string::npos) << o.text;
  o = run(zade() + " user grant --db " + db + " nadie TNHE:BRWAHE");
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("no existe"), std::string::npos) << o.text;
  o = run(zade() + " user grant --db " + db + " ana TNHE:BRWAHE --rights ejecutar,volar");
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.text.find("Derecho desconocido"), std::string::npos) << o.text;
  // Nothing of the refused grants was stored; a good one is.
  o = run(zade() + " user grant --db " + db + " ana tnhe:brwahe --rights ejecutar");
  EXPECT_EQ(o.code, 0) << o.text;
  auto d = Database::open(db, 1);
  setDatabase(d.get());
  auto rows = queryRows("SELECT PROCEDIMIENTO, EJECUTA, A_ADI FROM ZSYDER WHERE SUJETO = 'ana'", {});
  releaseConnection();
  setDatabase(nullptr);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"TNHE:BRWAHE", "1", "0"}}));
}

}  // namespace
}  // namespace zade::test
