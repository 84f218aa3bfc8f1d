// zade migrate (migrate.h): the source is read in one snapshot, table by table, each row
// through the table's record (so dates, amounts and names take the target engine's forms), and
// written in one transaction of the target by its fastest way (COPY on PostgreSQL, a prepared
// INSERT on SQLite). The target's tallies are taken inside that transaction, before it commits:
// a move whose counts or sums differ leaves nothing behind.
#include "host/migrate.h"

#include <sodium.h>
#include <soci/soci.h>

#include <cstring>
#include <memory>

#include "suite/core/numbers.h"
#include "suite/data/backup.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/data/file_manager.h"
#include "suite/data/kept_counts.h"
#include "suite/data/table_def.h"

namespace zade::host {

namespace {

constexpr int kBatch = 5000;            // rows a cursor hands over at a time
constexpr long long kProgressRows = 100000;

std::vector<const FieldDef*> storedColumns(const TableDef& t) {
  std::vector<const FieldDef*> out;
  for (const auto& f : t.fields)
    if (t.writable(f)) out.push_back(&f);
  return out;
}

// Every column in the record's order: the rows fill the record by position.
std::string selectAll(const TableDef& t) {
  std::string s = "SELECT ";
  for (size_t i = 0; i < t.fields.size(); ++i) s += (i ? "," : "") + std::string(t.fields[i].name);
  return s + " FROM " + t.code;
}

// A row's hash, from its stored columns as the record holds them: the same on both engines.
std::uint64_t rowHash(const std::vector<const FieldDef*>& columns, const void* rec) {
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, sizeof(std::uint64_t));
  for (const FieldDef* f : columns) {
    std::string v = fieldText(*f, rec);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(v.data()), v.size());
    const unsigned char sep = 0x1f;
    crypto_generichash_update(&st, &sep, 1);
  }
  unsigned char out[sizeof(std::uint64_t)];
  crypto_generichash_final(&st, out, sizeof out);
  std::uint64_t h;
  std::memcpy(&h, out, sizeof h);
  return h;
}

// A table's record buffer of its own, for the length of one pass.
struct Record {
  explicit Record(const TableDef& t) : def(t), rec(t.create()) {}
  ~Record() { def.destroy(rec); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  const TableDef& def;
  void* rec;
};

// Every row of `t` on `s`, a batch at a time where the engine reads through a cursor (inside
// the caller's transaction), each handed to `each` in `rec`.
template <class F>
void readRows(soci::session& s, const SqlDialect& d, const TableDef& t, void* rec, F each) {
  std::string q = selectAll(t);
  if (!d.readsThroughCursor()) {
    soci::row r;
    soci::statement st = (s.prepare << q, soci::into(r));
    st.execute(false);
    while (st.fetch()) {
      fillFromRow(t, rec, r);
      each();
    }
    return;
  }
  const std::string cursor = "zade_migra";
  s << d.declareCursor(cursor, q);
  for (;;) {
    soci::row r;
    soci::statement st = (s.prepare << d.fetchFromCursor(cursor, kBatch), soci::into(r));
    st.execute(false);
    int n = 0;
    while (st.fetch()) {
      fillFromRow(t, rec, r);
      each();
      ++n;
    }
    if (n < kBatch) break;
  }
  s << d.closeCursor(cursor);
}

TableTally tallyOn(soci::session& s, const SqlDialect& d, const TableDef& t) {
  TableTally out{t.code, 0, 0};
  Record r(t);
  auto columns = storedColumns(t);
  readRows(s, d, t, r.rec, [&] {
    ++out.rows;
    out.checksum += rowHash(columns, r.rec);
  });
  return out;
}

// Nobody else may use a side of the move: a server writing into the source after its
// snapshot would lose those writes; one on the target would serve half a company.
std::shared_ptr<void> sideToOurselves(Database& db, ConnectionLease& lease, const char* side) {
  try {
    auto held = db.dialect().hold(*lease, true);
    auto others = db.dialect().otherUsers(*lease, db.backendIds());
    if (!others.empty()) {
      std::string who;
      for (const auto& o : others) who += (who.empty() ? "" : ", ") + o;
      throw MigrateError(std::string("La base de datos de ") + side + " " + urlWithoutPassword(db.url()) +
                         " está en uso (" + who + "). Detenga los servidores (sudo systemctl stop zade) y repita");
    }
    return held;
  } catch (const BackupError& e) {
    throw MigrateError(std::string("La base de datos de ") + side + ": " + e.what());
  }
}

// The target's transaction, rolled back unless committed.
struct TargetTransaction {
  TargetTransaction(ConnectionLease& l, const SqlDialect& d) : lease(l), dialect(d) { dialect.begin(*lease); }
  ~TargetTransaction() {
    if (done) return;
    try {
      dialect.rollback(*lease);
    } catch (const std::exception&) {
      lease.markBroken();
    }
  }
  void commit() {
    dialect.commit(*lease);
    done = true;
  }
  ConnectionLease& lease;
  const SqlDialect& dialect;
  bool done = false;
};

// The source's snapshot: one read of everything, whatever is committed meanwhile.
struct SourceSnapshot {
  SourceSnapshot(ConnectionLease& l, const SqlDialect& d) : lease(l), dialect(d) { dialect.beginSnapshot(*lease); }
  ~SourceSnapshot() {
    try {
      dialect.rollback(*lease);
    } catch (const std::exception&) {
      lease.markBroken();
    }
  }
  ConnectionLease& lease;
  const SqlDialect& dialect;
};

std::string rowsText(long long n) { return numberText(static_cast<double>(n)); }

}  // namespace

std::vector<TableTally> tallyTables(Database& db) {
  auto lease = db.acquire();
  SourceSnapshot snapshot(lease, db.dialect());
  std::vector<TableTally> out;
  for (const TableDef* t : allTables()) out.push_back(tallyOn(*lease, db.dialect(), *t));
  return out;
}

std::vector<TableTally> migrateDatabase(Database& from, Database& to, bool replace,
                                        const std::function<void(const std::string&)>& progress) {
  if (sodium_init() < 0) throw MigrateError("No se pudo iniciar la biblioteca criptográfica");
  if (from.url() == to.url()) throw MigrateError("El origen y el destino son la misma base de datos");
  int version = from.schemaVersion();
  if (version != Database::kSchemaVersion)
    throw MigrateError("La base de origen tiene la versión " + std::to_string(version) + " del esquema y este programa la " +
                       std::to_string(Database::kSchemaVersion) + ": actualícela primero con zade init-db --upgrade --db " +
                       urlWithoutPassword(from.url()));
  if (!to.hasSchema()) {
    to.createSchema();
    progress("Esquema creado en el destino " + urlWithoutPassword(to.url()));
  } else if (int target = to.schemaVersion(); target != Database::kSchemaVersion) {
    throw MigrateError("La base de destino tiene la versión " + std::to_string(target) + " del esquema y este programa la " +
                       std::to_string(Database::kSchemaVersion) + "; no se cambió nada");
  }

  auto source = from.acquire();
  auto target = to.acquire();
  auto heldSource = sideToOurselves(from, source, "origen");
  auto heldTarget = sideToOurselves(to, target, "destino");

  const auto tables = allTables();
  if (!replace) {
    for (const TableDef* t : tables) {
      if (t->code == "ZSYVER") continue;  // the schema's own version, written with it
      long long n = 0;
      *target << "SELECT COUNT(*) FROM " + t->code, soci::into(n);
      if (n > 0)
        throw MigrateError("La base de destino " + urlWithoutPassword(to.url()) + " ya tiene datos (" + t->code + ": " +
                           rowsText(n) + " filas); repita con --force para reemplazarlos");
    }
  }

  SourceSnapshot snapshot(source, from.dialect());
  TargetTransaction tr(target, to.dialect());
  std::vector<TableTally> read;
  const SqlDialect& out = to.dialect();
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const TableDef& t = *tables[ti];
    const std::string where = t.code + " (" + std::to_string(ti + 1) + "/" + std::to_string(tables.size()) + ")";
    progress("Tabla " + where + "...");
    *target << "DELETE FROM " + t.code;
    auto columns = storedColumns(t);
    Record r(t);
    TableTally tally{t.code, 0, 0};
    std::vector<std::string> values(columns.size());
    std::vector<char> nulls(columns.size(), 0);
    auto fill = [&] {
      for (size_t i = 0; i < columns.size(); ++i) {
        bool isNull = false;
        values[i] = bindText(out, *columns[i], r.rec, isNull);
        nulls[i] = isNull;
      }
      ++tally.rows;
      tally.checksum += rowHash(columns, r.rec);
      if (tally.rows % kProgressRows == 0) progress("  " + t.code + ": " + rowsText(tally.rows) + " filas");
    };
    if (auto sink = out.rowSink(*target, t, columns)) {
      readRows(*source, from.dialect(), t, r.rec, [&] {
        fill();
        sink->add(values, nulls);
      });
      sink->finish();
    } else {
      std::string cols, marks;
      for (size_t i = 0; i < columns.size(); ++i) {
        cols += (i ? "," : "") + std::string(columns[i]->name);
        marks += (i ? ",:v" : ":v") + std::to_string(i);
      }
      std::vector<soci::indicator> ind(columns.size(), soci::i_ok);
      soci::statement insert(*target);
      for (size_t i = 0; i < columns.size(); ++i) insert.exchange(soci::use(values[i], ind[i]));
      insert.alloc();
      insert.prepare("INSERT INTO " + t.code + " (" + cols + ") VALUES (" + marks + ")");
      insert.define_and_bind();
      readRows(*source, from.dialect(), t, r.rec, [&] {
        fill();
        for (size_t i = 0; i < columns.size(); ++i) ind[i] = nulls[i] ? soci::i_null : soci::i_ok;
        insert.execute(true);
      });
    }
    progress("Tabla " + where + ": " + rowsText(tally.rows) + " filas");
    read.push_back(tally);
  }

  // What the target holds now, read back inside its transaction, against what was read.
  std::vector<TableTally> written;
  for (size_t i = 0; i < tables.size(); ++i) {
    written.push_back(tallyOn(*target, out, *tables[i]));
    if (written.back().rows != read[i].rows || written.back().checksum != read[i].checksum)
      throw MigrateError("La tabla " + tables[i]->code + " no quedó igual en el destino (" + rowsText(read[i].rows) +
                         " filas leídas, " + rowsText(written.back().rows) + " escritas); no se grabó nada");
  }
  tr.commit();
  noteWrite();
  return written;
}

}  // namespace zade::host
