#include "module/module.h"

#include <map>
#include <mutex>

#include "suite/core/text.h"
#include "suite/runtime/log.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/siblings/siblings.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {

ModuleObjects gObjects;
thread_local std::map<std::string, ErrorClass*> tBound;

// Load: the module-wide objects exist before any export is called.
struct ModuleLoad {
  ModuleLoad() {
    GLO.RPTFILE = "";
    GLO.ARHTMP = "";
    gObjects.Translator = new TranslatorClass();
    gObjects.FuzzyMatcher = new FuzzyClass();
    gObjects.OwnErrors = new ErrorClass();
    gObjects.OwnINI = new INIClass();
    gObjects.OwnErrors->init(&threadErrorStatus());
    gObjects.OwnINI->init("ZADE.INI");
    gObjects.CurrentINI = gObjects.OwnINI;
    if (!gObjects.CurrentErrors) gObjects.CurrentErrors = gObjects.OwnErrors;
    gObjects.Translator->init();
    gObjects.FuzzyMatcher->init();
    gObjects.FuzzyMatcher->setOption(1, 1);
    gObjects.FuzzyMatcher->setOption(2, 0);
  }
  // Unload: kill, then destroy, in the module's order.
  ~ModuleLoad() {
    gObjects.FuzzyMatcher->kill();
    gObjects.Translator->kill();
    gObjects.OwnINI->kill();
    gObjects.CurrentINI = nullptr;
    gObjects.CurrentErrors = nullptr;
    delete gObjects.OwnINI;
    delete gObjects.OwnErrors;
    delete gObjects.Translator;
    delete gObjects.FuzzyMatcher;
    gObjects.OwnINI = nullptr;
    gObjects.OwnErrors = nullptr;
    gObjects.Translator = nullptr;
    gObjects.FuzzyMatcher = nullptr;
  }
};
ModuleLoad gLoad;

}  // namespace

ModuleObjects& moduleObjects() { return gObjects; }
ErrorClass& currentErrors() { return *gObjects.CurrentErrors; }
INIClass& currentINI() { return *gObjects.CurrentINI; }

ErrorClass* boundErrors(const std::string& code) {
  auto it = tBound.find(upper(code));
  return it == tBound.end() ? nullptr : it->second;
}

void zadeInit(ErrorClass* errors, INIClass* ini) {
  if (gObjects.InitDone) return;
  gObjects.InitDone = true;
  if (errors) gObjects.CurrentErrors = errors;
  if (ini) gObjects.CurrentINI = ini;
  // The calling thread's file managers, including codes this installation declares no table for.
  for (const auto& code : boundFileCodes()) tBound[code] = gObjects.CurrentErrors;
  for (size_t i = 0; i < siblingLibraries().size(); ++i) siblingInit(i, errors, ini);
}

void zadeKill() {
  if (gObjects.KillDone) return;
  gObjects.KillDone = true;
  // Same order as at init, not reversed.
  for (size_t i = 0; i < siblingLibraries().size(); ++i) siblingKill(i);
}

__attribute__((noinline)) void zadeInitNoexcept(ErrorClass* e, INIClass* i) noexcept {
  try {
    zadeInit(e, i);
  } catch (const std::exception& x) {
    logError(std::string("ZADE:INIT falló: ") + x.what());
  } catch (...) {
    logError("ZADE:INIT falló con una excepción desconocida");
  }
}
__attribute__((noinline)) void zadeKillNoexcept() noexcept {
  try {
    zadeKill();
  } catch (const std::exception& x) {
    logError(std::string("ZADE:KILL falló: ") + x.what());
  } catch (...) {
    logError("ZADE:KILL falló con una excepción desconocida");
  }
}

void registerPendingProcedure(const std::string& exportedName, const std::string& title) {
  registerDefaultProcedure(exportedName, [exportedName, title](const std::vector<std::string>&) {
    message("\"" + title + "\" (" + exportedName + ") todavía no está disponible en esta versión.", "Atencion",
            Icon::Information);
  });
}

namespace {
// Runs an export in the host's thread; a stop message ends only this procedure.
}  // namespace
// The exports stay trivial (no cleanup code of their own), so the compiler never splits them
// into parts whose names the assembler could not take.
__attribute__((noinline)) void runExport(const char* name, const char* text) noexcept {
  try {
    std::vector<std::string> args;
    if (text) args.push_back(text);
    callProcedure(name, args);
  } catch (const ProcedureAbort& a) {
    logDebug(std::string(name) + " terminó: " + a.reason);
  } catch (const std::exception& x) {
    logError(std::string(name) + " terminó con un error: " + x.what());
  } catch (...) {
    logError(std::string(name) + " terminó con una excepción desconocida");
  }
}
namespace {

struct Pending {
  Pending() {
    const std::pair<const char*, const char*> all[] = {
        {"XKHEM:TREEAPP", "Ahorros"},
        {"TNHE:BRWCHE", "Clases de Ahorros"},
        {"TNHE:FRMCHE", "Registro de Clases de Ahorro"},
        {"TNHE:BRWAHE", "Registro de Ahorro"},
        {"TNHE:FRMAHE", "Registro de Ahorros por Empleado"},
        {"TNHE:BRWAHEINI", "Saldos Iniciales"},
        {"TNHE:FRMAHEINI", "Saldo Inicial"},
        {"TNHE:BRWAHEDEV", "Devolución y/o Suspensión"},
        {"TNHE:FRMAHEDEV", "Devolución y/o Suspensión"},
        {"ZADE:FRMQCL", "Rango de Clasificación"},
        {"ZADE:WINSLCEMP", "Selección de Empleados"},
        {"ZADE:FRMQAHE", "Valores por Empleado"},
        {"ZADE:WINCOLECTIVAS", "Ahorros Colectivos"},
        {"ZADE:GENTESODEV", "Devoluciónes a Tesoreria"},
        {"AHE600", "Ahorro Por Empleado"},
        {"TNHE:AHE600R", "Informe de Ahorro Por Empleado"},
        {"AHE610", "Ahorro por Concepto"},
        {"TNHE:AHE610R", "Informe de Ahorro por Concepto"},
        {"AHE800", "Consulta de Ahorro Por Empleado"},
        {"AHE810", "Consulta de Ahorro por Concepto"},
        {"ZADE:SLCAHEACU", "Ahorros Acumulados Por Empleado"},
        {"TNHE:FRMQCLCAP", "Captura de Clasificación"},
        {"TNHE:DISRMPTOAHORROS", "Descripción de Agrupación"},
        {"TNHE:WINCLAAHORRO", "Clasificado"},
        {"TNHE:RPTAHORROS", "Informe Clasificado"},
        {"ZADE:WINEXTAHORRO", "Extractos"},
        {"ZADE:RPTEXTAHE", "Extracto de Ahorros de Empleados"},
        {"ZADE:RPTEXTAHE_TIPO_NOM", "Extracto con Préstamos"},
        {"ZADE:RPTEXTAHE_MSP", "Extracto con Préstamos Detallado"},
        {"ZADE:SLCEXTRACTO", "Extractos de Ahorros"},
    };
    for (const auto& [name, title] : all) registerPendingProcedure(name, title);
  }
} gPending;
}  // namespace

}  // namespace zade

// ---- Exported entry points, under their exact names ----------------------------------------
#define ZADE_EXPORT(fn, name) \
  extern "C" __attribute__((visibility("default"))) void fn() __asm__("\"" name "\""); \
  extern "C" void fn() { zade::runExport(name, nullptr); }
#define ZADE_EXPORT_TEXT(fn, name) \
  extern "C" __attribute__((visibility("default"))) void fn(const char*) __asm__("\"" name "\""); \
  extern "C" void fn(const char* text) { zade::runExport(name, text ? text : ""); }

extern "C" __attribute__((visibility("default"))) void zadeInitExport(zade::ErrorClass*, zade::INIClass*) __asm__("\"ZADE:INIT\"");
extern "C" void zadeInitExport(zade::ErrorClass* e, zade::INIClass* i) { zade::zadeInitNoexcept(e, i); }
extern "C" __attribute__((visibility("default"))) void zadeKillExport() __asm__("\"ZADE:KILL\"");
extern "C" void zadeKillExport() { zade::zadeKillNoexcept(); }

ZADE_EXPORT(xkhemTreeApp, "XKHEM:TREEAPP")
ZADE_EXPORT(tnheBrwChe, "TNHE:BRWCHE")
ZADE_EXPORT(tnheFrmChe, "TNHE:FRMCHE")
ZADE_EXPORT(tnheBrwAhe, "TNHE:BRWAHE")
ZADE_EXPORT(tnheFrmAhe, "TNHE:FRMAHE")
ZADE_EXPORT(tnheBrwAheIni, "TNHE:BRWAHEINI")
ZADE_EXPORT(tnheFrmAheIni, "TNHE:FRMAHEINI")
ZADE_EXPORT(tnheBrwAheDev, "TNHE:BRWAHEDEV")
ZADE_EXPORT(tnheFrmAheDev, "TNHE:FRMAHEDEV")
ZADE_EXPORT(zadeFrmQcl, "ZADE:FRMQCL")
ZADE_EXPORT(zadeWinSlcEmp, "ZADE:WINSLCEMP")
ZADE_EXPORT(zadeFrmQahe, "ZADE:FRMQAHE")
ZADE_EXPORT(zadeWinColectivas, "ZADE:WINCOLECTIVAS")
ZADE_EXPORT(zadeGenTesoDev, "ZADE:GENTESODEV")
ZADE_EXPORT(ahe600, "AHE600")
ZADE_EXPORT(tnheAhe600r, "TNHE:AHE600R")
ZADE_EXPORT(ahe610, "AHE610")
ZADE_EXPORT(tnheAhe610r, "TNHE:AHE610R")
ZADE_EXPORT(ahe800, "AHE800")
ZADE_EXPORT(ahe810, "AHE810")
ZADE_EXPORT(zadeSlcAheAcu, "ZADE:SLCAHEACU")
ZADE_EXPORT(tnheFrmQclCap, "TNHE:FRMQCLCAP")
ZADE_EXPORT(tnheDisRmptoAhorros, "TNHE:DISRMPTOAHORROS")
ZADE_EXPORT(tnheWinClaAhorro, "TNHE:WINCLAAHORRO")
ZADE_EXPORT(tnheRptAhorros, "TNHE:RPTAHORROS")
ZADE_EXPORT(zadeWinExtAhorro, "ZADE:WINEXTAHORRO")
ZADE_EXPORT(zadeRptExtAhe, "ZADE:RPTEXTAHE")
ZADE_EXPORT_TEXT(zadeRptExtAheTipoNom, "ZADE:RPTEXTAHE_TIPO_NOM")
ZADE_EXPORT_TEXT(zadeRptExtAheMsp, "ZADE:RPTEXTAHE_MSP")
ZADE_EXPORT(zadeSlcExtracto, "ZADE:SLCEXTRACTO")
