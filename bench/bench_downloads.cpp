// An offered file of 256 MiB downloaded through the web host: its rate, and how far the
// process's peak memory grows meanwhile (the server streams the file in pieces, so the growth
// should stay a small fraction of the file). The client counts the bytes without keeping them.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "host/web_server.h"
#include "suite/data/database.h"
#include "suite/data/query.h"
#include "suite/services/security.h"

namespace {

// The figure is a high-water mark that never falls, so a difference between two calls shows only
// growth beyond the earlier peak. A reading of 51,200 gives 50 MiB.
double peakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Server and client share this process, so the measured peak includes both sides.
void BM_OfferedFileDownload256MiB(benchmark::State& state) {
  constexpr size_t kSize = size_t(256) << 20;
  auto dir = std::filesystem::temp_directory_path() / ("zade-bench-download-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto db = zade::Database::open("sqlite:" + (dir / "z.db").string(), 4);
  db->createSchema();
  zade::setDatabase(db.get());
  // The password is stored as its hash, while the login below sends the plain text.
  zade::execute("INSERT INTO ZSYUSR (USUARIO, NOMBRE, GRUPO, CLAVE_HASH, COMPANIA, ACTIVO, ADMINISTRADOR) "
                "VALUES ('admin', 'Administrador', 'ADM', :h, '01', 1, 1)",
                {zade::hashPassword("clave")});
  zade::releaseConnection();
  zade::host::WebServer server(zade::host::HostConfig{}, (dir / "data").string(),
                               std::string(ZADE_SOURCE_DIR) + "/web");
  // Port 0 lets the system pick a free port, which the client then asks the server for.
  if (!server.start("127.0.0.1", 0)) {
    state.SkipWithError("no se pudo escuchar");
    return;
  }
  httplib::Client http("127.0.0.1", server.port());
  http.set_read_timeout(120, 0);
  auto r = http.Post("/api/session", R"({"user":"admin","password":"clave"})", "application/json");
  if (!r || r->status != 200) {
    state.SkipWithError("no se pudo ingresar");
    return;
  }
  std::string set = r->get_header_value("Set-Cookie");
  // Keeps the name=value pair and drops the attributes after the first semicolon; without one, the
  // whole header is kept.
  std::string cookie = set.substr(0, set.find(';'));
  zade::host::Request req;
  req.headers.emplace_back("Cookie", cookie);
  // A request built by hand with the same cookie reaches the logged-in session, so the file can be
  // offered from inside it.
  auto ws = server.sessionOf(req);
  // Written in pieces, so making the file does not raise the peak itself.
  std::string path = ws->session->outputPath("grande.bin");
  {
    std::ofstream f(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 7919 % 251);
    // Writes 256 pieces of 1 MiB. The size must stay a multiple of the piece, or the file would be
    // longer than the count checked after each download.
    for (size_t done = 0; done < kSize; done += piece.size()) f.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  ws->session->desktop.offer(zade::Offer{"download", "", "grande.bin", path, ""});
  std::string url = "/api/files/" + ws->session->desktop.offers().back().id;

  // Read after the file is written and offered, so the setup's own peak is already in the
  // baseline.
  double before = peakMiB(), seconds = 0;
  size_t received = 0;
  for (auto _ : state) {
    received = 0;
    auto t0 = std::chrono::steady_clock::now();
    auto res = http.Get(url.c_str(), {{"Cookie", cookie}}, [&](const char*, size_t n) {
      received += n;
      // Returning true tells httplib to continue; false would cancel the download.
      return true;
    });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!res || res->status != 200 || received != kSize) state.SkipWithError("la descarga no llegó entera");
  }
  // Taken before the teardown, so that stopping the server cannot add to it.
  double growth = peakMiB() - before;
  // The session reference goes first, then the server, then the database, and last the directory
  // that holds its file.
  ws.reset();
  server.stop(5000);
  zade::setDatabase(nullptr);
  db.reset();
  std::filesystem::remove_all(dir);
  // Three downloads in 1.5 seconds give 512 MiB per second.
  state.counters["MiB_per_s"] = seconds > 0 ? static_cast<double>(state.iterations()) * 256.0 / seconds : 0;
  state.counters["peak_growth_MiB"] = growth;
}

// Real time is used because much of the work happens outside the calling thread, whose CPU time
// would miss it.
BENCHMARK(BM_OfferedFileDownload256MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
