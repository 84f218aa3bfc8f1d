// SQL dialects: one object per engine holds everything that differs between engines (the
// driver and the set-up of a new connection, how a transaction begins, schema probes and column
// types, the bound form of dates, text literals, the first-row and row-limit forms, row locks,
// server cursors and collation). The data library asks the database for its dialect
// (database().dialect()) instead of asking which engine it is, so no other code branches on
// the engine.
//
// The module's own SQL text is written for the engine named in GLO.MOTOR; dialectNamed()
// gives the dialect of such a name, and knows the first-row forms of engines reached through
// other engines ("INFORMIX", "ORACLE") besides the connected ones ("SQLITE", "POSTGRESQL").
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "suite/core/dates.h"
#include "suite/data/table_def.h"

namespace soci {
class statement;
class session;
class backend_factory;
}  // namespace soci

namespace zade {

// The rule of a table that a refused row broke, as the back end's own codes tell it.
enum class ConstraintKind { Unique, NotNull, ForeignKey, Check, Other };

// What a driver's exception means, read from its SQL state (PostgreSQL) or extended result
// code (SQLite), never from its message text.
struct DriverFault {
  bool constraint = false;
  ConstraintKind kind = ConstraintKind::Other;
  bool connection = false;  // the connection cannot be trusted any more
};

// New rows for one table sent the engine's fastest way (see SqlDialect::rowSink): appended as
// the text values bindText gives, with their NULL marks, and sent a buffer at a time and at
// finish(). The rows are not in the table before they are sent; a refused one is reported,
// as the driver's error, when its buffer is sent.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void add(const std::vector<std::string>& values, const std::vector<char>& nulls) = 0;
  virtual void finish() = 0;
};

class SqlDialect {
 public:
  virtual ~SqlDialect() = default;

  // The engine's name as GLO.MOTOR carries it: "SQLITE", "POSTGRESQL", "INFORMIX", ...
  virtual const char* name() const = 0;

  // ---- Connections
  // The driver a connection is made with (engines this library only writes SQL text for have
  // none: asking throws).
  virtual const soci::backend_factory& backend() const = 0;
  // Run on every new connection before it is used: settings, and on SQLite the collation
  // that the name columns are declared with.
  virtual void setUpConnection(soci::session& s) const {}
  // How a write transaction begins, commits and rolls back on this engine.
  virtual void begin(soci::session& s) const;
  virtual void commit(soci::session& s) const;
  virtual void rollback(soci::session& s) const;
  // A read-only transaction whose reads all see one moment (a whole company read table after
  // table while others commit); ended with rollback().
  virtual void beginSnapshot(soci::session& s) const;
  // True when a connection given back may serve the next lease: its link is alive and no
  // transaction is left open on it (otherwise the next user would inherit a dead link or
  // someone else's writes).
  virtual bool reusable(soci::session& s) const { return false; }
  // Lets a statement kept prepared for its next run give up what its last run still holds:
  // SQLite's statement stepped short of its end keeps its read snapshot, and every change
  // made since would stay out of sight of this connection. PostgreSQL's results are read whole.
  virtual void finishStatement(soci::statement& st) const {}
  // False when the connection is known dead without a round trip: the server closed it (a
  // restart, an administrator's terminate) and said so on its socket.
  virtual bool alive(soci::session& s) const { return true; }
  // What the connection was opened on, where that can change under an open connection: for an
  // SQLite file, the file now at its path (a restore or an administrator may put another one
  // there). A connection whose identity has changed reads a file nobody else sees.
  virtual std::string connectionIdentity(soci::session& s, const std::string& url) const { return {}; }
  // ---- Backups
  // Writes an online, consistent copy of the database `s` is connected to into `file` while
  // others keep writing; the copy is checked before this returns. Engines this library only
  // writes SQL text for throw.
  virtual void backup(soci::session& s, const std::string& file) const;
  // Replaces the database's contents with the copy in `file`, all or nothing.
  virtual void restore(soci::session& s, const std::string& file) const;
  // A hold on the database by this process while it serves (shared) or restores (exclusive),
  // where the engine has no server to ask who is connected (an SQLite file): released with the
  // returned object; nothing where the engine's server answers otherUsers() itself. Throws
  // BackupError naming who holds it when an exclusive hold meets any other, or a shared one
  // meets a restore.
  virtual std::shared_ptr<void> hold(soci::session& s, bool exclusive) const { return nullptr; }
  // Who else is connected to the database `s` is on, one description each ("3 conexiones de
  // zade desde 10.0.0.5"), leaving out the connections whose backendId() is in `ours`.
  virtual std::vector<std::string> otherUsers(soci::session& s, const std::vector<std::string>& ours) const {
    return {};
  }
  // What the server calls this connection, where it has a server ("" otherwise).
  virtual std::string backendId(soci::session& s) const { return {}; }
  // What an exception thrown by this engine's driver means.
  virtual DriverFault classify(const std::exception& e) const;

  // ---- Schema
  // Statements run once before the tables are created (the collation of the name columns).
  virtual std::vector<std::string> schemaPreamble() const { return {}; }
  // A query that counts the tables named :t (the name as declared, upper case).
  virtual std::string tableExistsQuery() const = 0;
  // Column type, with its collation for text.
  virtual std::string columnType(const FieldDef& f) const = 0;
  // NOT NULL and the default of a stored column.
  virtual std::string columnDefault(const FieldDef& f) const;
  // The clause of a read-only column computed from `source`.
  virtual std::string generatedFrom(const char* source) const = 0;
  // Statements that give the text columns of an existing table the collations its definition
  // declares now (an older schema had byte order everywhere).
  virtual std::vector<std::string> recollate(const TableDef& t) const = 0;

  // ---- Values
  // A date as it is bound for a date column (and compared with it).
  virtual std::string dateValue(Date d) const;
  // A text as an SQL literal that no value can break out of. The value is valid UTF-8
  // without NUL (the caller checks).
  virtual std::string textLiteral(const std::string& value) const;

  // ---- Statement forms
  // A SELECT limited to its first row, and to its first `n` rows.
  virtual std::string firstRowOnly(const std::string& select) const { return limitRows(select, 1); }
  virtual std::string limitRows(const std::string& select, long long n) const;
  // n rows after skipping `offset` of them (n <= 0: all the rest).
  virtual std::string offsetRows(const std::string& select, long long n, long long offset) const;
  // What a SELECT by key adds so the row stays locked until the transaction ends ("" where
  // the transaction holds the engine's write lock from its start).
  virtual std::string lockForUpdate() const { return {}; }
  // An expression compared and sorted in a collation.
  virtual std::string collate(const std::string& expr, Collation c) const;
  // A text expression folded as foldForSearch folds a text (lower case, no accents), for a
  // search by any part of a name; compared in byte order.
  virtual std::string folded(const std::string& expr) const { return "LOWER(" + expr + ")"; }

  // ---- Changing many rows by their values
  // How a batch changes many rows, each named by the values of some of its columns: one
  // statement a row where a statement costs no trip to a server (an embedded engine), or where
  // this is true one statement for the whole batch, taking one array of values a column.
  virtual bool batchUpdateTakesArrays() const { return false; }
  // That statement: sets `assignment` on every row whose columns `match` hold the values of
  // one place of the arrays bound with it (one a column, each the text arrayValue() makes) and
  // returns the first match column of each row it changed.
  virtual std::string arrayUpdate(const TableDef& t, const std::string& assignment,
                                  const std::vector<const FieldDef*>& match) const;
  // Values (as bindText gives them) as the text of an array of them.
  virtual std::string arrayValue(const std::vector<std::string>& values) const;

  // ---- Loading many new rows
  // A sink for new rows of `t`, of these columns, on connection `s` inside its transaction;
  // none where one prepared INSERT a row is the engine's fastest way (an embedded engine).
  virtual std::unique_ptr<RowSink> rowSink(soci::session& s, const TableDef& t,
                                           const std::vector<const FieldDef*>& columns) const {
    return nullptr;
  }

  // ---- Reading long results
  // True when a pass-through SELECT is read through a server cursor in batches (the driver
  // would otherwise hold the whole result in memory).
  virtual bool readsThroughCursor() const { return false; }
  virtual std::string declareCursor(const std::string& cursor, const std::string& select) const { return {}; }
  virtual std::string fetchFromCursor(const std::string& cursor, int rows) const { return {}; }
  virtual std::string closeCursor(const std::string& cursor) const { return {}; }
  // Gives the connection about `kib` of memory for sorting a large selection and returns the
  // statement that puts back what it had; empty where the engine sizes its sorts itself.
  virtual std::string raiseSortMemory(soci::session& s, long kib) const { return {}; }
};

// The dialects of the engines a database can be opened on.
std::unique_ptr<SqlDialect> sqliteDialect();
std::unique_ptr<SqlDialect> postgresqlDialect();

// The dialect of an engine name as GLO.MOTOR carries it, trimmed and in any case; a name not
// known takes the standard forms (LIMIT, like SQLite and PostgreSQL).
const SqlDialect& dialectNamed(const std::string& engineName);
// What an exception of any connected engine's driver means (each driver's exceptions are its
// own type, so the exception tells which dialect reads it).
DriverFault classifyDriverError(const std::exception& e);

// A condition true for the rows where any of the text expressions contains `typed` anywhere,
// case and accents aside; the typed text is a literal (a "%" or "_" in it is itself). Empty
// when nothing but blanks is typed.
std::string containsFolded(const SqlDialect& d, const std::vector<std::string>& exprs, const std::string& typed);

// A SELECT limited to its first row in the form of the engine named.
inline std::string firstRowOnly(const std::string& select, const std::string& engineName) {
  return dialectNamed(engineName).firstRowOnly(select);
}

// The one collation of name and description columns on every engine: ICU's Spanish order.
inline constexpr const char* kNameCollation = "zade_es";

}  // namespace zade
