// The dialect of each engine (see dialect.h): SQLite, PostgreSQL, and the engines whose
// first-row forms the module's SQL text knows by name (Informix, Oracle) without this library
// connecting to them.
#include "suite/data/dialect.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/stat.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <stdexcept>

#include "suite/core/log.h"
#include "suite/core/text.h"
#include "suite/data/backup.h"
#include "suite/data/collation.h"
#include "suite/data/ddl.h"

namespace zade {

// ---- What most engines share ----------------------------------------------------------------

void SqlDialect::begin(soci::session& s) const { s.begin(); }
void SqlDialect::commit(soci::session& s) const { s.commit(); }
void SqlDialect::rollback(soci::session& s) const { s.rollback(); }
void SqlDialect::beginSnapshot(soci::session& s) const { s << "BEGIN"; }

DriverFault SqlDialect::classify(const std::exception& e) const {
  DriverFault f;
  if (auto* se = dynamic_cast<const soci::soci_error*>(&e))
    f.connection = se->get_error_category() == soci::soci_error::connection_error;
  return f;
}

std::string SqlDialect::columnDefault(const FieldDef& f) const {
  if (f.kind == FieldKind::Text) return " NOT NULL DEFAULT ''";
  // "No date" is a value, not NULL: it sorts first and keyset paging never loses it.
  return " NOT NULL DEFAULT 0";
}

std::string SqlDialect::dateValue(Date d) const { return std::to_string(toYmd(d)); }

std::string SqlDialect::textLiteral(const std::string& value) const {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += "''";
    else out += c;
  }
  return out + "'";
}

void SqlDialect::backup(soci::session&, const std::string&) const {
  throw BackupError(std::string("No se pueden sacar copias de una base de datos ") + name() + " con zade");
}
void SqlDialect::restore(soci::session&, const std::string&) const {
  throw BackupError(std::string("No se pueden restaurar copias en una base de datos ") + name() + " con zade");
}

std::string SqlDialect::limitRows(const std::string& select, long long n) const {
  return trim(select) + " LIMIT " + std::to_string(n);
}

std::string SqlDialect::offsetRows(const std::string& select, long long n, long long offset) const {
  // LIMIT -1 is SQLite's "no limit"; LIMIT ALL is PostgreSQL's: both take a count.
  return limitRows(select, n > 0 ? n : 1000000000000LL) + " OFFSET " + std::to_string(offset);
}

std::string SqlDialect::collate(const std::string& expr, Collation c) const {
  return c == Collation::Name ? expr + " COLLATE " + kNameCollation : expr;
}

std::string SqlDialect::arrayUpdate(const TableDef&, const std::string&, const std::vector<const FieldDef*>&) const {
  throw std::logic_error(std::string("El motor ") + name() + " no recibe arreglos de valores");
}

std::string SqlDialect::arrayValue(const std::vector<std::string>&) const {
  throw std::logic_error(std::string("El motor ") + name() + " no recibe arreglos de valores");
}

std::string containsFolded(const SqlDialect& d, const std::vector<std::string>& exprs, const std::string& typed) {
  std::string text = foldForSearch(trim(typed));
  if (text.empty() || exprs.empty()) return {};
  // '!' escapes the pattern's own characters, so what was typed matches as it stands.
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') pattern += '!';
    pattern += c;
  }
  pattern += '%';
  std::string literal = d.textLiteral(pattern);
  std::string out = "(";
  for (size_t i = 0; i < exprs.size(); ++i) {
    if (i) out += " OR ";
    out += d.folded(exprs[i]) + " LIKE " + literal + " ESCAPE '!'";
  }
  return out + ")";
}

namespace {

// ---- SQLite ---------------------------------------------------------------------------------

int compareNames(void* collator, int aLength, const void* a, int bLength, const void* b) {
  return static_cast<const NameCollator*>(collator)->compare(
      std::string_view(static_cast<const char*>(a), static_cast<size_t>(aLength)),
      std::string_view(static_cast<const char*>(b), static_cast<size_t>(bLength)));
}
void closeCollator(void* collator) { std::unique_ptr<NameCollator> owned(static_cast<NameCollator*>(collator)); }

// zade_fold(text): the text as foldForSearch folds it; NULL stays NULL.
void foldFunction(sqlite_api::sqlite3_context* ctx, int, sqlite_api::sqlite3_value** argv) {
  const unsigned char* v = sqlite_api::sqlite3_value_text(argv[0]);
  if (!v) {
    sqlite_api::sqlite3_result_null(ctx);
    return;
  }
  std::string folded = foldForSearch(std::string_view(reinterpret_cast<const char*>(v),
                                                      static_cast<size_t>(sqlite_api::sqlite3_value_bytes(argv[0]))));
  sqlite_api::sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()),
                                  reinterpret_cast<sqlite_api::sqlite3_destructor_type>(-1));  // a copy is taken
}

class SqliteDialect : public SqlDialect {
 public:
  const char* name() const override { return "SQLITE"; }
  const soci::backend_factory& backend() const override {
    // SQLite counts the memory it holds under one lock of the whole process unless told not
    // to, and every statement it prepares allocates: with fifty sessions preparing pages at
    // once that lock was where their threads queued. It is told before it starts, when the
    // first connection is about to be made.
    // Nor does it need a lock of its own on each connection: a connection goes to one thread
    // at a time (a lease of the pool), and in its serialised mode SQLite took that lock at
    // every column read, a tenth of a statement's time where it reads many rows.
    static const bool told = [] {
      if (sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK &&
          sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK)
        return true;
      logWarning("SQLite ya estaba iniciado: sigue contando su memoria y usando sus conexiones bajo candados");
      return false;
    }();
    (void)told;
    return *soci::factory_sqlite3();
  }

  void setUpConnection(soci::session& s) const override {
    s << "PRAGMA journal_mode=WAL";
    s << "PRAGMA busy_timeout=30000";
    s << "PRAGMA synchronous=NORMAL";
    s << "PRAGMA foreign_keys=OFF";
    // Each connection gets its own collator (a connection is used by one thread at a time);
    // SQLite owns it from here and closes it with the connection.
    auto* backend = static_cast<soci::sqlite3_session_backend*>(s.get_backend());
    auto collator = std::make_unique<NameCollator>();
    int rc = sqlite_api::sqlite3_create_collation_v2(backend->conn_, kNameCollation, SQLITE_UTF8, collator.get(),
                                                     compareNames, closeCollator);
    if (rc != SQLITE_OK)
      throw std::runtime_error(std::string("No se pudo registrar el orden alfabético en SQLite: ") +
                               sqlite_api::sqlite3_errstr(rc));
    (void)collator.release();
    rc = sqlite_api::sqlite3_create_function_v2(backend->conn_, "zade_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                nullptr, foldFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
      throw std::runtime_error(std::string("No se pudo registrar la búsqueda por nombre en SQLite: ") +
                               sqlite_api::sqlite3_errstr(rc));
    // Extended result codes tell a duplicate key from the other refusals.
    sqlite_api::sqlite3_extended_result_codes(backend->conn_, 1);
  }

  void finishStatement(soci::statement& st) const override {
    sqlite_api::sqlite3_reset(static_cast<soci::sqlite3_statement_backend*>(st.get_backend())->stmt_);
  }

  bool reusable(soci::session& s) const override {
    return sqlite_api::sqlite3_get_autocommit(static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_) != 0;
  }

  // The device and inode of the file at the connection's path: a file put in its place has
  // others, and a removed one has none.
  std::string connectionIdentity(soci::session& s, const std::string&) const override {
    const char* path =
        sqlite_api::sqlite3_db_filename(static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_, "main");
    struct stat st {};
    if (!path || !*path || ::stat(path, &st) != 0) return "-";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  DriverFault classify(const std::exception& e) const override {
    auto* lite = dynamic_cast<const soci::sqlite3_soci_error*>(&e);
    if (!lite) return SqlDialect::classify(e);
    DriverFault f;
    int code = lite->result();
    switch (code & 0xff) {  // the primary code; the extended one is the whole value
      case SQLITE_CONSTRAINT:
        f.constraint = true;
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) f.kind = ConstraintKind::Unique;
        else if (code == SQLITE_CONSTRAINT_NOTNULL) f.kind = ConstraintKind::NotNull;
        else if (code == SQLITE_CONSTRAINT_FOREIGNKEY) f.kind = ConstraintKind::ForeignKey;
        else if (code == SQLITE_CONSTRAINT_CHECK) f.kind = ConstraintKind::Check;
        break;
      case SQLITE_IOERR:
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
      case SQLITE_CANTOPEN:
        f.connection = true;
        break;
      default: break;
    }
    return f;
  }

  void backup(soci::session& s, const std::string& file) const override {
    sqliteBackup(static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_, file);
  }
  void restore(soci::session& s, const std::string& file) const override {
    sqliteRestore(static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_, file);
  }
  std::shared_ptr<void> hold(soci::session& s, bool exclusive) const override {
    return sqliteHold(static_cast<soci::sqlite3_session_backend*>(s.get_backend())->conn_, exclusive);
  }

  // An immediate transaction takes SQLite's write lock at once, so two writers queue
  // instead of failing when one upgrades from reading.
  void begin(soci::session& s) const override { s << "BEGIN IMMEDIATE"; }
  void commit(soci::session& s) const override { s << "COMMIT"; }
  void rollback(soci::session& s) const override { s << "ROLLBACK"; }

  std::string tableExistsQuery() const override {
    return "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=:t";
  }

  std::string columnType(const FieldDef& f) const override {
    switch (f.kind) {
      case FieldKind::Text:
        // Fixed texts compare after trimming trailing blanks, as the module's SQL expects (a
        // blank literal matches an empty column); the name collation trims them too.
        return f.collation == Collation::Name ? std::string("TEXT COLLATE ") + kNameCollation : "TEXT COLLATE RTRIM";
      case FieldKind::Real: return "REAL";
      case FieldKind::Date:
      case FieldKind::Time:
      case FieldKind::Long: return "INTEGER";
    }
    return "TEXT";
  }

  std::string generatedFrom(const char* source) const override {
    return std::string(" GENERATED ALWAYS AS (") + source + ") VIRTUAL";
  }

  // SQLite cannot change a column's collation in place: the table is made again under its
  // definition and its rows copied over.
  std::vector<std::string> recollate(const TableDef& t) const override {
    bool names = false;
    for (const auto& f : t.fields) names = names || f.collation == Collation::Name;
    if (!names) return {};
    std::vector<std::string> out;
    for (const auto& k : t.keys)
      if (!k.primary) out.push_back("DROP INDEX IF EXISTS " + t.code + "_" + k.name);
    std::string old = t.code + "_ANTERIOR";
    out.push_back("ALTER TABLE " + t.code + " RENAME TO " + old);
    for (auto& s : tableDdl(*this, t)) out.push_back(std::move(s));
    std::string cols;
    for (const auto& f : t.fields)
      if (t.writable(f)) cols += (cols.empty() ? "" : ",") + std::string(f.name);
    out.push_back("INSERT INTO " + t.code + " (" + cols + ") SELECT " + cols + " FROM " + old);
    out.push_back("DROP TABLE " + old);
    return out;
  }

  std::string collate(const std::string& expr, Collation c) const override {
    return expr + " COLLATE " + (c == Collation::Name ? kNameCollation : "RTRIM");
  }
  std::string folded(const std::string& expr) const override { return "zade_fold(" + expr + ") COLLATE BINARY"; }

  // SQLite sorts in memory up to its page cache.
  std::string raiseSortMemory(soci::session& s, long kib) const override {
    long long before = 0;
    s << "PRAGMA cache_size", soci::into(before);
    s << ("PRAGMA cache_size = " + std::to_string(-kib));
    return "PRAGMA cache_size = " + std::to_string(before);
  }
};

// ---- PostgreSQL -----------------------------------------------------------------------------

// Rows sent by COPY ... FROM STDIN in its text form, one COPY a buffer of about 4 MiB: the
// server takes them at the speed of a restore instead of a round trip a row.
class PostgresqlCopySink : public RowSink {
 public:
  static constexpr size_t kBuffer = 4 << 20;

  PostgresqlCopySink(soci::session& s, const TableDef& t, const std::vector<const FieldDef*>& columns)
      : conn_(static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_) {
    command_ = "COPY " + t.code + " (";
    for (size_t i = 0; i < columns.size(); ++i) command_ += (i ? "," : "") + std::string(columns[i]->name);
    command_ += ") FROM STDIN";
    buffer_.reserve(kBuffer + 64 * 1024);
  }

  void add(const std::vector<std::string>& values, const std::vector<char>& nulls) override {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) buffer_ += '\t';
      if (nulls[i]) {
        buffer_ += "\\N";
        continue;
      }
      for (char c : values[i]) {
        switch (c) {
          case '\\': buffer_ += "\\\\"; break;
          case '\t': buffer_ += "\\t"; break;
          case '\n': buffer_ += "\\n"; break;
          case '\r': buffer_ += "\\r"; break;
          default: buffer_ += c;
        }
      }
    }
    buffer_ += '\n';
    if (buffer_.size() >= kBuffer) send();
  }

  void finish() override { send(); }

 private:
  // The driver's error with the server's SQL state, as every statement's error reads.
  [[noreturn]] void fail(PGresult* r) {
    std::string message = PQerrorMessage(conn_);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (r) {
      if (const char* m = PQresultErrorMessage(r); m && *m) message = m;
      PQclear(r);
    }
    // Whatever is left of the exchange is read, so the connection is ready for what follows.
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
    throw soci::postgresql_soci_error(message, state ? state : "XX000");
  }

  void send() {
    if (buffer_.empty()) return;
    PGresult* r = PQexec(conn_, command_.c_str());
    if (!r || PQresultStatus(r) != PGRES_COPY_IN) fail(r);
    PQclear(r);
    if (PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1 ||
        PQputCopyEnd(conn_, nullptr) != 1)
      fail(nullptr);
    buffer_.clear();
    PGresult* done = PQgetResult(conn_);
    if (!done || PQresultStatus(done) != PGRES_COMMAND_OK) fail(done);
    PQclear(done);
    while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
  }

  PGconn* conn_;
  std::string command_;
  std::string buffer_;
};

class PostgresqlDialect : public SqlDialect {
 public:
  const char* name() const override { return "POSTGRESQL"; }
  const soci::backend_factory& backend() const override { return *soci::factory_postgresql(); }
  void setUpConnection(soci::session& s) const override { s << "SET client_min_messages TO WARNING"; }

  void backup(soci::session& s, const std::string& file) const override {
    postgresqlBackup(static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_, file);
  }
  void restore(soci::session& s, const std::string& file) const override {
    postgresqlRestore(static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_, file);
  }
  std::vector<std::string> otherUsers(soci::session& s, const std::vector<std::string>& ours) const override {
    return postgresqlOtherUsers(static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_, ours);
  }
  void beginSnapshot(soci::session& s) const override { s << "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"; }
  std::string backendId(soci::session& s) const override {
    return std::to_string(PQbackendPID(static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_));
  }

  bool reusable(soci::session& s) const override {
    PGconn* pg = static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_;
    return PQstatus(pg) == CONNECTION_OK && PQtransactionStatus(pg) == PQTRANS_IDLE;
  }

  // Reads what the server has sent meanwhile without waiting for more: a server that shut
  // down or ended the session has sent its notice and closed the socket, which turns the
  // connection bad here.
  bool alive(soci::session& s) const override {
    PGconn* pg = static_cast<soci::postgresql_session_backend*>(s.get_backend())->conn_;
    if (PQstatus(pg) != CONNECTION_OK) return false;
    if (PQtransactionStatus(pg) != PQTRANS_IDLE) return true;  // busy: only its own statement can tell
    // The notice and the close come apart: read while there is something to read (a few
    // rounds at most: an idle connection is sent next to nothing).
    for (int round = 0; round < 4; ++round) {
      int fd = PQsocket(pg);
      if (fd < 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;  // nothing more sent: as alive as can be told without a trip
      if (PQconsumeInput(pg) == 0) return false;
    }
    return PQstatus(pg) == CONNECTION_OK;
  }

  DriverFault classify(const std::exception& e) const override {
    auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e);
    if (!pg) return SqlDialect::classify(e);
    DriverFault f;
    std::string state = pg->sqlstate();
    if (startsWith(state, "23")) {
      f.constraint = true;
      if (state == "23505") f.kind = ConstraintKind::Unique;
      else if (state == "23502") f.kind = ConstraintKind::NotNull;
      else if (state == "23503") f.kind = ConstraintKind::ForeignKey;
      else if (state == "23514") f.kind = ConstraintKind::Check;
    } else if (startsWith(state, "08") || startsWith(state, "57P")) {
      // Connection exceptions, and the server ending the session (shutdown, crash, terminate).
      f.connection = true;
    }
    return f;
  }

  std::vector<std::string> schemaPreamble() const override {
    return {std::string("CREATE COLLATION IF NOT EXISTS ") + kNameCollation + " (provider = icu, locale = '" +
            kNameCollationLocale + "')"};
  }
  std::string tableExistsQuery() const override {
    return "SELECT COUNT(*) FROM information_schema.tables WHERE lower(table_name)=lower(:t)";
  }

  std::string columnType(const FieldDef& f) const override {
    switch (f.kind) {
      case FieldKind::Text:
        return elementType(f) +
               (f.collation == Collation::Name ? std::string(" COLLATE ") + kNameCollation : " COLLATE \"C\"");
      case FieldKind::Real: return "DOUBLE PRECISION";
      case FieldKind::Date: return "DATE";
      case FieldKind::Time:
      case FieldKind::Long: return "INTEGER";
    }
    return "TEXT";
  }
  std::string columnDefault(const FieldDef& f) const override {
    if (f.kind == FieldKind::Date) return " NOT NULL DEFAULT DATE '0001-01-01'";
    return SqlDialect::columnDefault(f);
  }
  std::string generatedFrom(const char* source) const override {
    return std::string(" GENERATED ALWAYS AS (") + source + ") STORED";
  }
  std::vector<std::string> recollate(const TableDef& t) const override {
    std::vector<std::string> out;
    for (const auto& f : t.fields)
      if (f.collation == Collation::Name)
        out.push_back("ALTER TABLE " + t.code + " ALTER COLUMN " + f.name + " TYPE " + columnType(f));
    return out;
  }

  std::string dateValue(Date d) const override { return d ? toIso(d) : "0001-01-01"; }
  // With a backslash in it the literal takes the escape form, so it reads the same whatever
  // the server's standard_conforming_strings says.
  std::string textLiteral(const std::string& value) const override {
    if (value.find('\\') == std::string::npos) return SqlDialect::textLiteral(value);
    std::string out = "E'";
    for (char c : value) {
      if (c == '\'') out += "''";
      else if (c == '\\') out += "\\\\";
      else out += c;
    }
    return out + "'";
  }

  std::string lockForUpdate() const override { return " FOR UPDATE"; }
  std::string collate(const std::string& expr, Collation c) const override {
    return expr + " COLLATE " + (c == Collation::Name ? kNameCollation : "\"C\"");
  }
  // The accented letters translated to their base letter, then the rest lower-cased.
  std::string folded(const std::string& expr) const override {
    std::string from, to;
    for (const auto& l : foldedLetters()) {
      from += l.accented;
      to += l.base;
    }
    return "LOWER(TRANSLATE(" + expr + ", '" + from + "', '" + to + "')) COLLATE \"C\"";
  }

  // PostgreSQL's driver takes a whole result at once; a cursor read in batches keeps a long
  // report's memory flat on that engine too.
  bool readsThroughCursor() const override { return true; }
  std::string declareCursor(const std::string& cursor, const std::string& select) const override {
    return "DECLARE " + cursor + " NO SCROLL CURSOR WITH HOLD FOR " + select;
  }
  std::string fetchFromCursor(const std::string& cursor, int rows) const override {
    return "FETCH " + std::to_string(rows) + " FROM " + cursor;
  }
  std::string closeCursor(const std::string& cursor) const override { return "CLOSE " + cursor; }

  // The time since the last transaction replayed grows while the primary is idle, though
  // nothing is missing: a standby that replayed all it received is not behind. A server that
  // is not in recovery (a promoted standby) is not behind either.
  std::string standbyLagQuery() const override {
    return "SELECT CASE WHEN NOT pg_is_in_recovery() THEN 0 "
           "WHEN pg_last_wal_receive_lsn() IS NOT NULL AND pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() "
           "THEN 0 ELSE COALESCE(EXTRACT(EPOCH FROM now() - pg_last_xact_replay_timestamp()), 0) END";
  }

  // One array a column, whatever the number of rows: the statement is parsed and planned once,
  // and a batch is two values instead of a list of thousands.
  std::unique_ptr<RowSink> rowSink(soci::session& s, const TableDef& t,
                                   const std::vector<const FieldDef*>& columns) const override {
    return std::make_unique<PostgresqlCopySink>(s, t, columns);
  }

  bool batchUpdateTakesArrays() const override { return true; }
  std::string arrayUpdate(const TableDef& t, const std::string& assignment,
                          const std::vector<const FieldDef*>& match) const override {
    std::string arrays, names, where;
    for (size_t j = 0; j < match.size(); ++j) {
      std::string c = "c" + std::to_string(j + 1);
      arrays += (j ? ", CAST(:v" : "CAST(:v") + std::to_string(j) + " AS " + elementType(*match[j]) + "[])";
      names += (j ? "," : "") + c;
      where += (j ? " AND " : "") + t.code + "." + match[j]->name + " = zade_v." + c;
    }
    return "UPDATE " + t.code + " SET " + assignment + " FROM unnest(" + arrays + ") AS zade_v(" + names +
           ") WHERE " + where + " RETURNING " + t.code + "." + match[0]->name;
  }
  std::string arrayValue(const std::vector<std::string>& values) const override {
    std::string a = "{";
    for (const auto& v : values) {
      if (a.size() > 1) a += ',';
      // Every element quoted, so no value reads as NULL or splits the array.
      a += '"';
      for (char c : v) {
        if (c == '"' || c == '\\') a += '\\';
        a += c;
      }
      a += '"';
    }
    return a + '}';
  }

 private:
  // A column's type without its collation (an array's element is compared in the column's).
  // Fixed texts: CHAR compares without trailing blanks, as the module's SQL expects.
  std::string elementType(const FieldDef& f) const {
    if (f.kind == FieldKind::Text) return f.width <= 255 ? "CHAR(" + std::to_string(f.width) + ")" : "TEXT";
    return columnType(f);
  }
};

// ---- Engines the module's SQL text names but this library does not connect to ---------------

// Standard SQL where the engine is not known. Dates are kept as yyyymmdd numbers, as on
// SQLite; names sort in the engine's own collation, which this library cannot create there.
class StandardDialect : public SqlDialect {
 public:
  const char* name() const override { return "ESTANDAR"; }
  const soci::backend_factory& backend() const override {
    throw std::runtime_error(std::string("No hay conexión a bases de datos ") + name() +
                             ": use sqlite:ARCHIVO o postgresql://...");
  }
  std::string tableExistsQuery() const override {
    return "SELECT COUNT(*) FROM information_schema.tables WHERE lower(table_name)=lower(:t)";
  }
  std::string columnType(const FieldDef& f) const override {
    switch (f.kind) {
      case FieldKind::Text: return "VARCHAR(" + std::to_string(f.width) + ")";
      case FieldKind::Real: return "DOUBLE PRECISION";
      case FieldKind::Date:
      case FieldKind::Time:
      case FieldKind::Long: return "INTEGER";
    }
    return "VARCHAR(255)";
  }
  std::string generatedFrom(const char* source) const override {
    return std::string(" GENERATED ALWAYS AS (") + source + ")";
  }
  std::vector<std::string> recollate(const TableDef&) const override { return {}; }
  std::string collate(const std::string& expr, Collation) const override { return expr; }
};

// SELECT FIRST n ...: the limit goes right after the keyword.
class InformixDialect : public StandardDialect {
 public:
  const char* name() const override { return "INFORMIX"; }
  std::string limitRows(const std::string& select, long long n) const override {
    std::string s = trim(select);
    if (upper(s.substr(0, 6)) == "SELECT") return "SELECT FIRST " + std::to_string(n) + s.substr(6);
    return s;
  }
  std::string offsetRows(const std::string& select, long long n, long long offset) const override {
    std::string s = trim(select);
    if (upper(s.substr(0, 6)) != "SELECT") return s;
    return "SELECT SKIP " + std::to_string(offset) + (n > 0 ? " FIRST " + std::to_string(n) : "") + s.substr(6);
  }
  std::string lockForUpdate() const override { return " FOR UPDATE"; }
};

class OracleDialect : public StandardDialect {
 public:
  const char* name() const override { return "ORACLE"; }
  std::string firstRowOnly(const std::string& select) const override {
    return "SELECT * FROM (" + trim(select) + ") WHERE ROWNUM = 1";
  }
  std::string limitRows(const std::string& select, long long n) const override {
    return "SELECT * FROM (" + trim(select) + ") WHERE ROWNUM <= " + std::to_string(n);
  }
  std::string offsetRows(const std::string& select, long long n, long long offset) const override {
    return trim(select) + " OFFSET " + std::to_string(offset) + " ROWS" +
           (n > 0 ? " FETCH NEXT " + std::to_string(n) + " ROWS ONLY" : "");
  }
  std::string lockForUpdate() const override { return " FOR UPDATE"; }
};

}  // namespace

std::unique_ptr<SqlDialect> sqliteDialect() { return std::make_unique<SqliteDialect>(); }
std::unique_ptr<SqlDialect> postgresqlDialect() { return std::make_unique<PostgresqlDialect>(); }

const SqlDialect& dialectNamed(const std::string& engineName) {
  static const SqliteDialect sqlite;
  static const PostgresqlDialect postgresql;
  static const StandardDialect standard;
  static const InformixDialect informix;
  static const OracleDialect oracle;
  std::string e = upper(trim(engineName));
  for (const SqlDialect* d : std::initializer_list<const SqlDialect*>{&sqlite, &postgresql, &informix, &oracle})
    if (e == d->name()) return *d;
  return standard;
}

DriverFault classifyDriverError(const std::exception& e) {
  if (dynamic_cast<const soci::sqlite3_soci_error*>(&e)) return dialectNamed("SQLITE").classify(e);
  if (dynamic_cast<const soci::postgresql_soci_error*>(&e)) return dialectNamed("POSTGRESQL").classify(e);
  return dialectNamed("").classify(e);
}

}  // namespace zade
