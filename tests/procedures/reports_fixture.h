// A small company for the report tests, and what a finished report run printed.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "records.h"
#include "reports/report_frame.h"
#include "support/fixture.h"
#include "suite/core/dates.h"
#include "suite/core/text.h"
#include "suite/report/page.h"
#include "suite/runtime/procedures.h"
#include "suite/services/report_services.h"

namespace zade::test {

// What one run left: each page's lines (texts at one height joined by "|", left to right),
// the export rows, and how the run ended.
struct RunCapture {
  bool ran = false, completed = false;
  std::vector<std::vector<std::string>> pages;
  std::vector<QdatEntry> qdat;
  std::string query, pdf;
  int copied = 0;
  std::vector<std::string> pageFiles;
};

inline std::vector<std::string> pageLines(const report::Page& p) {
  std::map<int, std::vector<std::pair<int, std::string>>> byY;
  for (const auto& o : p.ops)
    if (o.kind == report::DrawOp::Text) byY[o.y].push_back({o.x, trim(o.text)});
  std::vector<std::string> lines;
  for (auto& [y, items] : byY) {
    std::sort(items.begin(), items.end());
    std::string l;
    for (auto& [x, t] : items) l += (l.empty() ? "" : "|") + t;
    lines.push_back(l);
  }
  return lines;
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ReportsTest : public ZadeTest {
 protected:
  void SetUp() override {
    ZadeTest::SetUp();
    // An output folder of this process and test alone: session names repeat between test
    // processes, and a folder left by another run must not answer for this one.
    static int n = 0;
    outDir = (std::filesystem::temp_directory_path() /
              ("zade-reports-" + std::to_string(::getpid()) + "-" + std::to_string(++n)))
                 .string();
    std::error_code ec;
    std::filesystem::remove_all(outDir, ec);
    setCurrentSession(nullptr);
    session = std::make_unique<Session>("reports" + std::to_string(n), outDir);
    setCurrentSession(session.get());
    signIn("admin", "");
    ReportFrame::afterRun = [this](ReportFrame& r) {
      run.ran = true;
      run.completed = r.completed;
      run.qdat = r.QDAT;
      run.query = r.queryText;
      run.pdf = r.pdfPath;
      run.copied = r.pagesCopied;
      run.pageFiles = r.pageList;
      for (const auto& p : r.pageList) run.pages.push_back(pageLines(report::readPage(pageListFile(p))));
    };
  }
  void TearDown() override {
    ZadeTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(outDir, ec);
    ReportFrame::afterRun = nullptr;
    registerProcedure("O_GETDEV", [](const std::vector<std::string>&) { reportSetupWindow(); });
  }

  void employee(const std::string& code, const std::string& surname, const std::string& name) {
    fm(EMP).clear();
    EMP.EMPLEADO = code;
    EMP.APELLIDO = surname;
    EMP.NOMBRE = name;
    EMP.COMPANIA = "01";
    fm(EMP).insert();
  }
  void addConcept(const std::string& code, const std::string& description) {
    fm(CPT).clear();
    CPT.CONCEPTO = code;
    CPT.DESCRIPCION = description;
    fm(CPT).insert();
  }
  void plan(const std::string& number, const std::string& emp, const std::string& cpto, double cuota, double acumulado,
            Date deposit = dateOf(2024, 1, 15), Date last = dateOf(2024, 6, 30), const std::string& state = "A") {
    fm(AHE).clear();
    AHE.N_AHORRO = number;
    AHE.EMPLEADO = emp;
    AHE.CPTO = cpto;
    AHE.CLASE_AHE = "C1";
    AHE.F_DEPOSITO = deposit;
    AHE.F_ULT_AHOR = last;
    AHE.TIPO_CUOTA = "P";
    AHE.VR_CUOTA = cuota;
    AHE.ACUMULADO = acumulado;
    AHE.ESTADO = state;
    fm(AHE).insert();
  }
  void drivingRow() { execute("INSERT INTO VSV (IDVARIABLE, TIPO, DESCRIPCION, VALOR) VALUES ('Rpt:Logo','Alfanumerica','Logo','')"); }

  // Employees and plans of the examples: surnames without accents so every engine orders them
  // alike; names with them.
  void company() {
    Transaction tr;
    employee("E001", "Gomez", "Ana María");
    employee("E002", "Alvarez", "Luis");
    employee("E003", "Munoz", "Iñaki");
    employee("E004", "Zapata", "Eva");
    addConcept("0010", "Ahorro navideño");
    addConcept("0020", "Ahorro vivienda");
    plan("202400000001", "E001", "0010", 100000, 500000);
    plan("202400000002", "E001", "0020", 50000, 200000);
    plan("202400000003", "E002", "0010", 30000, 90000);
    plan("202400000004", "E003", "0030", 20000, 40000, dateOf(2023, 12, 1), 0, "S");
    plan("202400000005", "E004", "0010", 10000, 10000);
    plan("202400000006", "E009", "0010", 7000, 7000);  // no employee row
    tr.commit();
    drivingRow();
  }

  // Answers the report set-up window that the run opens.
  void setUp(const std::string& destination, const std::string& file = "salida") {
    ASSERT_TRUE(ui().isOpen("O_GETDEV")) << "no se abrió la configuración del reporte";
    ui().type("?KRF:DESTINO", destination);
    if (destination != "Impresora") ui().type("?KRF:TMPFILE", file);
    ui().press("?OK");
  }
  // A set-up that leaves the given destination as it is typed (any case).
  void fakeSetUp(const std::string& destination, const std::string& file) {
    registerProcedure("O_GETDEV", [destination, file](const std::vector<std::string>&) {
      KRF.DESTINO = destination;
      KRF.TMPFILE = file;
      KRF.NCOPIAS = 1;
      GLOBALREQUEST() = 0;
    });
  }
  std::string out(const std::string& name) { return session->outputPath(name); }
  bool offered(const std::string& kind, const std::string& name) {
    for (const auto& o : session->desktop.offers())
      if (o.kind == kind && o.name == name) return true;
    return false;
  }
  // Every detail line of the run, in print order (lines that start with an employee code).
  std::vector<std::string> details(const std::string& prefix = "E0") {
    std::vector<std::string> d;
    for (auto& p : run.pages)
      for (auto& l : p)
        if (l.rfind(prefix, 0) == 0) d.push_back(l);
    return d;
  }
  std::string lineStarting(size_t page, const std::string& start) {
    for (auto& l : run.pages.at(page))
      if (l.rfind(start, 0) == 0) return l;
    return "";
  }
  RunCapture run;
  std::string outDir;
};

}  // namespace zade::test
