// The server's figures for a monitoring system: counters, gauges and histograms that every layer
// updates with one call where the thing happens (a request answered, a procedure started, a
// connection waited for, a refund run paid), kept in one registry of the process and written
// out in the text format monitoring systems scrape. Nothing here names the library behind it, so
// the module and the layers above never build against it.
//
// No label ever carries personal data: label values are procedure names, route patterns, status
// classes and fixed kinds, and a value that does not look like one of those (say a user's
// name, an employee code or an address) is replaced by "otro" before it is used.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zade::metrics {

// Time since it was made, for a figure whose caller times it.
class Stopwatch {
 public:
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// ---- The HTTP server ---------------------------------------------------------------------
enum class Refusal { PerAddress, TooManyConnections, TooLarge, Misdirected };
enum class Cut { Head, Body };  // a request whose head or body did not arrive in time

// An answer sent: by method, route pattern (empty: no route took it) and status class, and its
// latency unless it waited by design (the long poll).
void httpAnswered(std::string_view method, std::string_view route, int status, double seconds, bool timed);
void httpRefused(Refusal why);
void httpCut(Cut where);

// ---- Sessions and procedures ---------------------------------------------------------------
// A procedure thread running, counted by procedure while it lives.
class ProcedureRunning {
 public:
  explicit ProcedureRunning(std::string_view procedure);
  ~ProcedureRunning();
  ProcedureRunning(const ProcedureRunning&) = delete;
  ProcedureRunning& operator=(const ProcedureRunning&) = delete;

 private:
  void* gauge_;
};

// A window's thread took an event (eventTaken) and, later, waits for the next one (eventDone):
// the time between is the event's handling, counted per procedure of the window.
void eventTaken(std::string_view procedure);
void eventDone();

// ---- Sign-in -----------------------------------------------------------------------------------
// Unavailable: the database did not answer; DirectoryUnavailable: the company's directory.
enum class SignIn { SignedIn, Refused, Wait, Unavailable, DirectoryUnavailable };
void signIn(SignIn outcome);

// ---- The database --------------------------------------------------------------------------
// A thread waiting for a connection of the pool: counted while it waits, and the wait timed.
class PoolWait {
 public:
  PoolWait();
  ~PoolWait();
  PoolWait(const PoolWait&) = delete;
  PoolWait& operator=(const PoolWait&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};
enum class StatementFault { Constraint, LostConnection, Other };
void statementFailed(StatementFault kind);
void transactionRolledBack();

// ---- Work ----------------------------------------------------------------------------------------
void reportPageMade();
// A report's run, timed by report (its procedure name) while it lives.
class ReportRun {
 public:
  explicit ReportRun(std::string_view report);
  ~ReportRun();
  ReportRun(const ReportRun&) = delete;
  ReportRun& operator=(const ReportRun&) = delete;

 private:
  std::string report_;
  std::chrono::steady_clock::time_point start_;
};
void statementRun();
// A refund run that committed: the plans it paid and their amount, and how long it took.
void refundRun(long long plans, double amountPaid, double seconds);
void collectivePlansCreated(long long plans);

// ---- Figures read when scraped ------------------------------------------------------------------
// What only its owner knows (sessions, the pool, the password checks) is read at each scrape.
enum class Live {
  SessionsSignedIn,  // the order of kLive in metrics.cpp
  WindowsOpen,
  HttpOpenConnections,
  PasswordChecksRunning,
  PasswordChecksWaiting,
  PoolInUse,
  PoolIdle,
  SchemaVersion,
  BackupsTaken,
  LastBackupTime,  // seconds since 1970 of the newest backup; 0: none
  StandbyLag,      // seconds the standby is behind; -1: it cannot be reached (set only with one)
};
void setLive(Live which, double value);
// Runs `sample` at every scrape (it calls setLive) for as long as the returned handle lives.
std::shared_ptr<void> onScrape(std::function<void()> sample);

// The build's version, shown as an info series.
void setBuildVersion(std::string_view version);

// Every series in the text exposition format (samplers run first).
std::string scrapeText();
inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

// A procedure or report name fit for a label: upper-case letters, digits, ':' and '_' with a
// letter, at most 40 characters; anything else is "otro".
std::string procedureLabel(std::string_view name);

}  // namespace zade::metrics
