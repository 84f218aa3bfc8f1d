// The process's registry of figures (see metrics.h), kept with the Prometheus client library's
// counters, gauges and histograms and written out by its text serializer, plus the process's own
// figures read from /proc at each scrape.
#include "suite/core/metrics.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <list>
#include <map>
#include <type_traits>
#include <vector>
#include <mutex>
#include <sstream>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "suite/core/log.h"
#include "suite/core/numbers.h"

namespace zade::metrics {

namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;
using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Histogram;

// Latencies of answers and events: from a few milliseconds to what a user would give up on.
const Histogram::BucketBoundaries kLatency{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
// Runs of reports and batches: seconds to a quarter of an hour.
const Histogram::BucketBoundaries kRuns{0.1, 0.5, 1, 2.5, 5, 10, 30, 60, 120, 300, 900};

// A family's series by their label values, found without building a new series (and, for a
// histogram, its buckets) at each update as the family's own Add would.
template <class T>
class Series {
 public:
  Series(Family<T>& family, std::vector<std::string> names, Histogram::BucketBoundaries buckets = {})
      : family_(family), names_(std::move(names)), buckets_(std::move(buckets)) {}
  // Finds the series for these values or adds it to the family on first use; the lock covers both
  // steps, so two threads meeting the same new values cannot both add it. The reference stays
  // usable after the lock is released, since made_ points to series the family owns and nothing
  // here removes one. `values` needs an entry for each label name.
  T& at(const std::vector<std::string>& values) {
    std::lock_guard<std::mutex> l(m_);
    auto it = made_.find(values);
    if (it != made_.end()) return *it->second;
    prometheus::Labels labels;
    for (size_t i = 0; i < names_.size(); ++i) labels[names_[i]] = values[i];
    T* made;
    if constexpr (std::is_same_v<T, Histogram>) made = &family_.Add(labels, buckets_);
    else made = &family_.Add(labels);
    made_.emplace(values, made);
    return *made;
  }

 private:
  Family<T>& family_;
  std::vector<std::string> names_;
  Histogram::BucketBoundaries buckets_;
  std::mutex m_;
  std::map<std::vector<std::string>, T*> made_;
};

// These lists are indexed by the enums of metrics.h, so each must keep its enum's order:
// SignIn::Wait is 2 and gives "espera". A kind added to an enum needs its text at the same place
// here, or the index counts under the wrong label or runs past the end.
constexpr const char* kSignInOutcomes[] = {"ingreso", "rechazo", "espera", "sin_base", "sin_directorio"};
constexpr const char* kStatementFaults[] = {"restriccion", "conexion_perdida", "otra"};
constexpr const char* kRefusals[] = {"por_direccion", "demasiadas_conexiones", "demasiado_grande", "otro_nombre"};
constexpr const char* kCuts[] = {"cabecera", "cuerpo"};  // in the order of Cut

struct Registry {
  // Must stay the first member: the initializers below register their families in *r, and members
  // are built in the order of declaration.
  std::shared_ptr<prometheus::Registry> r = std::make_shared<prometheus::Registry>();

  Family<Counter>& counter(const char* name, const char* help) {
    return BuildCounter().Name(name).Help(help).Register(*r);
  }
  Family<Gauge>& gauge(const char* name, const char* help) { return BuildGauge().Name(name).Help(help).Register(*r); }
  Family<Histogram>& histogram(const char* name, const char* help) {
    return BuildHistogram().Name(name).Help(help).Register(*r);
  }

  Series<Counter> httpRequests{counter("zade_http_requests_total", "Respuestas HTTP por ruta, método y clase de estado"),
                               {"route", "method", "code"}};
  Series<Histogram> httpLatency{
      histogram("zade_http_request_duration_seconds", "Latencia de las respuestas por ruta (sin la espera larga)"),
      {"route", "method"}, kLatency};
  Series<Counter> httpRefused{counter("zade_http_connections_refused_total", "Conexiones o solicitudes rechazadas por un límite"),
                              {"reason"}};
  Series<Counter> httpCut{counter("zade_http_requests_timed_out_total", "Solicitudes cortadas por un plazo vencido"), {"phase"}};
  Series<Gauge> procedures{gauge("zade_procedure_threads", "Hilos de procedimientos en marcha por procedimiento"), {"procedure"}};
  Series<Histogram> events{histogram("zade_events_duration_seconds", "Eventos atendidos por procedimiento y su duración"),
                           {"procedure"}, kLatency};
  Series<Counter> signIns{counter("zade_sign_ins_total", "Ingresos por resultado"), {"outcome"}};
  // A figure without labels has a single series, made here with empty labels and kept as a
  // reference, so updating it needs no lookup and it shows from the first scrape.
  Histogram& poolWait =
      histogram("zade_db_pool_wait_seconds", "Esperas por una conexión del grupo y su duración").Add({}, kLatency);
  Gauge& poolWaiting = gauge("zade_db_pool_waiting", "Hilos esperando una conexión del grupo").Add({});
  Series<Counter> statementsFailed{counter("zade_db_statements_failed_total", "Sentencias rechazadas por clase"), {"kind"}};
  Counter& rollbacks = counter("zade_db_transactions_rolled_back_total", "Transacciones deshechas").Add({});
  Counter& reportPages = counter("zade_report_pages_total", "Páginas de informe armadas").Add({});
  Series<Histogram> reportRuns{histogram("zade_report_run_duration_seconds", "Corridas de informes por informe y su duración"),
                               {"report"}, kRuns};
  Counter& statementRuns = counter("zade_statement_runs_total", "Extractos generados").Add({});
  Histogram& refundRuns =
      histogram("zade_refund_run_duration_seconds", "Generaciones de devoluciones confirmadas y su duración").Add({}, kRuns);
  Counter& refundPlans = counter("zade_refund_plans_paid_total", "Ahorros pagados por las generaciones de devoluciones").Add({});
  Counter& refundAmount = counter("zade_refund_amount_paid_total", "Valor pagado por las generaciones de devoluciones").Add({});
  Counter& collectivePlans = counter("zade_collective_plans_created_total", "Ahorros creados por la programación colectiva").Add({});
  Family<Gauge>& build = gauge("zade_build_info", "Versión del programa (siempre 1)");

  // The scrape-time figures, made on first use: a figure nobody reads is not shown.
  std::mutex liveMutex;
  // One slot for each value of Live, null until setLive first sets that figure; guarded by
  // liveMutex.
  std::array<Gauge*, 11> live{};
  std::mutex scraping;  // one scrape at a time; a sampler goes only between scrapes
  std::list<std::function<void()>> samplers;

  // The series of fixed kinds exist from the start at 0, so a rate over them (an alert on
  // failed sign-ins) reads from the first scrape.
  Registry() {
    for (const char* o : kSignInOutcomes) signIns.at({o});
    for (const char* k : kStatementFaults) statementsFailed.at({k});
    for (const char* w : kRefusals) httpRefused.at({w});
    for (const char* p : kCuts) httpCut.at({p});
  }

  // Call with liveMutex held, as setLive does: testing the slot and filling it are separate steps.
  // kLive follows the order of Live, so WindowsOpen (1) takes "zade_windows_open"; a new value
  // needs an entry in kLive and both array sizes raised.
  Gauge& liveGauge(Live which) {
    static constexpr std::array<std::pair<const char*, const char*>, 11> kLive{{
        {"zade_sessions_signed_in", "Sesiones abiertas"},
        {"zade_windows_open", "Ventanas abiertas en todas las sesiones"},
        {"zade_http_open_connections", "Conexiones HTTP abiertas"},
        {"zade_sign_in_password_checks_running", "Claves en comprobación"},
        {"zade_sign_in_password_checks_waiting", "Claves esperando su turno de comprobación"},
        {"zade_db_pool_connections_in_use", "Conexiones del grupo en uso"},
        {"zade_db_pool_connections_idle", "Conexiones del grupo libres"},
        {"zade_db_schema_version", "Versión del esquema de la base de datos"},
        {"zade_backups_total", "Copias de la base de datos sacadas (según la auditoría)"},
        {"zade_backup_last_time_seconds", "Momento de la última copia (segundos desde 1970; 0: ninguna)"},
        {"zade_db_standby_lag_seconds", "Retraso de la réplica de lectura (segundos; -1: no responde)"},
    }};
    auto i = static_cast<size_t>(which);
    if (!live[i]) live[i] = &gauge(kLive[i].first, kLive[i].second).Add({});
    return *live[i];
  }
};

Registry& reg() {
  static Registry r;
  return r;
}

// The calling thread's event being handled, if any.
struct TimedEvent {
  Histogram* histogram = nullptr;
  std::chrono::steady_clock::time_point start;
};
// One per thread, so eventTaken and eventDone pair up without a lock, provided both are called on
// the thread that handles the event.
thread_local TimedEvent tEvent;

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string statusClass(int status) { return status >= 100 && status < 600 ? std::to_string(status / 100) + "xx" : "otro"; }

// Matches exactly, upper case included, so "get" gives "otro". The method comes with the request,
// and without the fixed list each invented word would add a series that stays.
std::string methodLabel(std::string_view m) {
  for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
    if (m == known) return known;
  return "otro";
}

// ---- The process's own figures, in the names monitoring systems expect -----------------------

prometheus::MetricFamily one(const char* name, const char* help, prometheus::MetricType type, double value) {
  prometheus::MetricFamily f;
  f.name = name;
  f.help = help;
  f.type = type;
  prometheus::ClientMetric m;
  if (type == prometheus::MetricType::Counter) m.counter.value = value;
  else m.gauge.value = value;
  f.metric.push_back(m);
  return f;
}

// These families are built afresh at each call and not registered; scrapeText appends them to the
// collected ones. If /proc/self/stat cannot be read, no ')' is found and the figures taken from it
// are left out.
std::vector<prometheus::MetricFamily> processFamilies() {
  using prometheus::MetricType;
  std::vector<prometheus::MetricFamily> out;
  std::ifstream statFile("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // The fields after the command's name (which may hold blanks) closed by its last ')'.
  auto close = stat.rfind(')');
  if (close != std::string::npos) {
    // Skips the ')' and the blank after it, so the first word read is field 3 and field n lands in
    // f[n - 3]: utime, field 14, is f[11], and rss, field 24, is f[21].
    std::istringstream in(stat.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    // Counted from field 3 (the state): utime 14, stime 15, threads 20, starttime 22, vsize 23, rss 24.
    if (f.size() > 21) {
      double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
      double page = static_cast<double>(sysconf(_SC_PAGESIZE));
      double cpu = (storedNumber(f[11]) + storedNumber(f[12])) / tick;
      out.push_back(one("process_cpu_seconds_total", "Tiempo de CPU del proceso (usuario y sistema)", MetricType::Counter, cpu));
      out.push_back(one("process_threads", "Hilos del proceso", MetricType::Gauge, storedNumber(f[17])));
      out.push_back(one("process_virtual_memory_bytes", "Memoria virtual del proceso", MetricType::Gauge, storedNumber(f[20])));
      out.push_back(one("process_resident_memory_bytes", "Memoria residente del proceso", MetricType::Gauge, storedNumber(f[21]) * page));
      std::ifstream uptime("/proc/uptime");
      double up = 0;
      if (uptime >> up) {
        // starttime counts ticks from boot, so the uptime minus it is the process's age: with 1000
        // s up, 40000 ticks and 100 ticks a second, it started 400 s after boot and is 600 s old.
        // The wall clock minus that age gives the start.
        double startedAgo = up - storedNumber(f[19]) / tick;
        double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        out.push_back(one("process_start_time_seconds", "Inicio del proceso (segundos desde 1970)", MetricType::Gauge, now - startedAgo));
      }
    }
  }
  std::error_code ec;
  double fds = 0;
  // The error_code forms do not throw: a directory that cannot be read, or an error midway, ends
  // the loop with the count so far.
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++fds;
  out.push_back(one("process_open_fds", "Descriptores de archivo abiertos", MetricType::Gauge, fds));
  out.push_back(one("process_max_fds", "Descriptores de archivo permitidos", MetricType::Gauge,
                    static_cast<double>(sysconf(_SC_OPEN_MAX))));
  return out;
}

}  // namespace

// `letter` tells a name from a bare number: "ABC_1:2" passes, "12345" has only allowed characters
// and still gives "otro", and a lower-case letter or a blank ends the check at once.
std::string procedureLabel(std::string_view name) {
  bool letter = false;
  if (name.empty() || name.size() > 40) return "otro";
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') letter = true;
    else if (!(c >= '0' && c <= '9') && c != ':' && c != '_') return "otro";
  }
  return letter ? std::string(name) : "otro";
}

// Each answer is counted, but only a timed one goes into the latency histogram, whose series leave
// out the status class. The route becomes a label as given, so callers must pass the pattern and
// not the requested path: each different text makes a series that stays.
void httpAnswered(std::string_view method, std::string_view route, int status, double seconds, bool timed) {
  auto& r = reg();
  std::string routeLabel = route.empty() ? "ninguna" : std::string(route);
  std::string m = methodLabel(method);
  r.httpRequests.at({routeLabel, m, statusClass(status)}).Increment();
  if (timed) r.httpLatency.at({routeLabel, m}).Observe(seconds);
}

void httpRefused(Refusal why) {
  reg().httpRefused.at({kRefusals[static_cast<int>(why)]}).Increment();
}

void httpCut(Cut where) { reg().httpCut.at({kCuts[static_cast<int>(where)]}).Increment(); }

// Keeps the series it incremented, so the destructor lowers the same one without a second lookup.
// The pointer is held as void* because the header does not name the library's types.
ProcedureRunning::ProcedureRunning(std::string_view procedure) {
  auto& g = reg().procedures.at({procedureLabel(procedure)});
  g.Increment();
  gauge_ = &g;
}

ProcedureRunning::~ProcedureRunning() { static_cast<Gauge*>(gauge_)->Decrement(); }

void eventTaken(std::string_view procedure) {
  tEvent.histogram = &reg().events.at({procedureLabel(procedure)});
  tEvent.start = std::chrono::steady_clock::now();
}

// Does nothing when no event is open, as before the thread's first one. Clearing the histogram
// keeps a repeated call from observing the same event twice.
void eventDone() {
  if (!tEvent.histogram) return;
  tEvent.histogram->Observe(secondsSince(tEvent.start));
  tEvent.histogram = nullptr;
}


void signIn(SignIn outcome) {
  reg().signIns.at({kSignInOutcomes[static_cast<int>(outcome)]}).Increment();
}

PoolWait::PoolWait() : start_(std::chrono::steady_clock::now()) { reg().poolWaiting.Increment(); }

// Runs also when the wait ends by an exception, so the gauge comes back down and the failed wait
// is timed as well.
PoolWait::~PoolWait() {
  reg().poolWaiting.Decrement();
  reg().poolWait.Observe(secondsSince(start_));
}

void statementFailed(StatementFault kind) {
  reg().statementsFailed.at({kStatementFaults[static_cast<int>(kind)]}).Increment();
}

void transactionRolledBack() { reg().rollbacks.Increment(); }

void reportPageMade() { reg().reportPages.Increment(); }

ReportRun::ReportRun(std::string_view report)
    : report_(procedureLabel(report)), start_(std::chrono::steady_clock::now()) {}

ReportRun::~ReportRun() { reg().reportRuns.at({report_}).Observe(secondsSince(start_)); }

void statementRun() { reg().statementRuns.Increment(); }

void refundRun(long long plans, double amountPaid, double seconds) {
  auto& r = reg();
  r.refundRuns.Observe(seconds);
  r.refundPlans.Increment(static_cast<double>(plans));
  // A counter may only grow; the test keeps out zero, negative and NaN amounts.
  if (amountPaid > 0) r.refundAmount.Increment(amountPaid);
}

void collectivePlansCreated(long long plans) { reg().collectivePlans.Increment(static_cast<double>(plans)); }

void setLive(Live which, double value) {
  auto& r = reg();
  std::lock_guard<std::mutex> l(r.liveMutex);
  r.liveGauge(which).Set(value);
}

// The handle owns no object: it is a null pointer with a deleter, which still runs when the last
// copy goes. Testing it as a bool therefore gives false even while the sampler is registered, and
// dropping the result at once unregisters the sampler.
std::shared_ptr<void> onScrape(std::function<void()> sample) {
  auto& r = reg();
  std::list<std::function<void()>>::iterator it;
  {
    std::lock_guard<std::mutex> l(r.liveMutex);
    // The deleter erases by this iterator, which a list keeps valid while other samplers come and
    // go.
    it = r.samplers.insert(r.samplers.end(), std::move(sample));
  }
  return std::shared_ptr<void>(nullptr, [it](void*) {
    auto& r = reg();
    // Waits for a scrape in progress, so once the handle is gone the sampler is not running and
    // what it reads may be destroyed. The two locks are taken in the same order as in scrapeText.
    // A sampler must not release a handle itself: the scrape holds this mutex on the same thread
    // and would wait for itself.
    std::lock_guard<std::mutex> one(r.scraping);
    std::lock_guard<std::mutex> l(r.liveMutex);
    r.samplers.erase(it);
  });
}

// Meant for one version in the life of the process: a different one adds a second series beside
// the first, also at 1.
void setBuildVersion(std::string_view version) { reg().build.Add({{"version", std::string(version)}}).Set(1); }

std::string scrapeText() {
  auto& r = reg();
  {
    // A sampler that fails leaves its figures as they were and says why.
    std::lock_guard<std::mutex> one(r.scraping);
    std::list<std::function<void()>> samplers;
    {
      std::lock_guard<std::mutex> l(r.liveMutex);
      // Copied so that liveMutex is free while the samplers run: they call setLive, which takes
      // it. A sampler registered during the scrape runs from the next one.
      samplers = r.samplers;
    }
    for (auto& s : samplers) {
      try {
        s();
      } catch (const std::exception& e) {
        logWarning(std::string("No se pudo leer una cifra para las métricas: ") + e.what());
      }
    }
  }
  auto families = r.r->Collect();
  for (auto& f : processFamilies()) families.push_back(std::move(f));
  return prometheus::TextSerializer().Serialize(families);
}

}  // namespace zade::metrics
