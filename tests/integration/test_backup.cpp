// Online backups: a copy taken while several threads keep adding plans holds every plan
// committed before it began, opens, passes the engine's own check, and restores whole; a
// damaged copy is refused and leaves the database as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "suite/data/backup.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class Backup : public ZadeTest {
 protected:
  std::string copyFile(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("zade-backup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto f = dir / name;
    std::filesystem::remove(f);
    return f.string();
  }
  static void addPlan(const std::string& number) {
    Transaction tr;
    execute("INSERT INTO AHE (EMPLEADO, CPTO, CLASE_AHE, N_AHORRO, VR_CUOTA, ESTADO) VALUES ('E1', 'C1', 'A1', :n, 1000, 'A')",
            {number});
    tr.commit();
  }
  static std::set<std::string> plans() {
    std::set<std::string> out;
    for (auto& r : queryRows("SELECT N_AHORRO FROM AHE", {})) out.insert(r[0]);
    return out;
  }
};

TEST_F(Backup, CopyTakenWhileClerksWriteHoldsEveryEarlierPlanAndRestoresWhole) {
  for (int i = 0; i < 300; ++i) addPlan("P" + std::to_string(i));
  releaseConnection();

  std::atomic<bool> stop{false};
  std::atomic<int> committed{0};
  std::mutex m;
  std::vector<std::string> errors;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      try {
        for (int i = 0; !stop; ++i) {
          addPlan("W" + std::to_string(t) + "-" + std::to_string(i));
          ++committed;
        }
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> l(m);
        errors.push_back(e.what());
      }
      releaseConnection();
    });
  // The writers are well under way before the copy starts, and go on after it ends.
  while (committed < 40 && errors.empty()) std::this_thread::yield();
  std::set<std::string> before = plans();
  releaseConnection();
  std::string file = copyFile("copia.bak");
  int atStart = committed;
  ASSERT_NO_THROW(backupDatabase(*db, file));
  int atEnd = committed;
  while (committed < atEnd + 40 && errors.empty()) std::this_thread::yield();
  stop = true;
  for (auto& w : writers) w.join();
  ASSERT_TRUE(errors.empty()) << "a writer failed while the copy ran: " << errors.front();
  std::set<std::string> all = plans();
  releaseConnection();
  RecordProperty("writes_during_copy", atEnd - atStart);

  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a copy holds password hashes: its owner alone reads it";
  EXPECT_FALSE(std::filesystem::exists(file + ".parcial-" + std::to_string(::getpid())));

  if (!onPostgres()) {
    // The copy is a database of its own that SQLite finds sound.
    auto copy = Database::open("sqlite:" + file, 2);
    auto s = copy->acquire();
    std::string check;
    *s << "PRAGMA integrity_check", soci::into(check);
    EXPECT_EQ(check, "ok");
  }

  ASSERT_NO_THROW(restoreDatabase(*db, file));
  std::set<std::string> restored = plans();
  for (const auto& p : before) ASSERT_TRUE(restored.count(p)) << "plan " << p << " committed before the copy is missing";
  for (const auto& p : restored) ASSERT_TRUE(all.count(p)) << "plan " << p << " was never committed";
  EXPECT_LT(restored.size(), all.size()) << "the copy is a snapshot: plans added after it are not in it";
  // The restored database takes writes again.
  EXPECT_NO_THROW(addPlan("DESPUES"));
}

TEST_F(Backup, DamagedOrForeignCopiesAreRefusedAndChangeNothing) {
  addPlan("P1");
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"basura.bak", std::string(8192, 'x')}, {"vacia.bak", ""}};
  for (const auto& c : cases) {
    std::string f = copyFile(c.name);
    std::ofstream(f, std::ios::binary) << c.content;
    EXPECT_THROW(restoreDatabase(*db, f), BackupError) << c.name;
    EXPECT_EQ(plans(), std::set<std::string>{"P1"}) << c.name;
  }
  EXPECT_THROW(restoreDatabase(*db, copyFile("no-existe.bak")), BackupError);
  // A copy cannot be written where no folder is.
  EXPECT_THROW(backupDatabase(*db, "/no/existe/copia.bak"), BackupError);
}

// A restore under a running server would have it write into the restored data: refused, saying
// who uses the database, until the server has gone; a copy of the other engine is told so.
TEST_F(Backup, RestoreWaitsForTheServersToStopAndKnowsTheOtherEnginesCopies) {
  addPlan("P1");
  std::string copy = copyFile("en-uso.bak");
  backupDatabase(*db, copy);
  addPlan("P2");
  {
    auto server = Database::open(db->url(), 2);  // another server on the same database
    auto lease = server->acquire();
    auto serving = server->dialect().hold(*lease, false);
    try {
      restoreDatabase(*db, copy);
      ADD_FAILURE() << "restored under a running server";
    } catch (const BackupError& e) {
      EXPECT_NE(std::string(e.what()).find("está en uso"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("systemctl stop zade"), std::string::npos) << e.what();
    }
    EXPECT_EQ(plans(), (std::set<std::string>{"P1", "P2"}));
  }
  restoreDatabase(*db, copy);
  EXPECT_EQ(plans(), std::set<std::string>{"P1"});

  std::string other = copyFile("otro-motor.bak");
  std::ofstream(other, std::ios::binary) << (onPostgres() ? std::string("SQLite format 3") + '\0' + std::string(100, 'x')
                                                          : std::string("PGDMP") + std::string(100, '\0'));
  try {
    restoreDatabase(*db, other);
    ADD_FAILURE() << "a copy of the other engine was restored";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(onPostgres() ? "copia de una base de datos SQLite" : "copia de una base de datos PostgreSQL"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(plans(), std::set<std::string>{"P1"});
}

// A backup killed before its end left its partial file (a whole database, password hashes
// included): the next backup of the same target removes it, and leaves alone the partials of a
// backup still running and those of other targets. A partial is only ever its owner's.
TEST_F(Backup, PartialFilesOfKilledBackupsAreRemovedByTheNextOne) {
  std::string target = copyFile("diaria.bak");
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    std::string file;
    bool stays;
  } cases[] = {
      {target + ".parcial-" + std::to_string(gone), false},
      {target + ".parcial-" + std::to_string(gone) + "-journal", false},
      {target + ".parcial-" + std::to_string(::getppid()), true},  // a process that is running
      {copyFile("otra.bak") + ".parcial-" + std::to_string(gone), true},
      {target + ".parcial-nota", true},
  };
  for (const auto& c : cases) std::ofstream(c.file) << "copia a medias";
  backupDatabase(*db, target);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(c.file), c.stays) << c.file;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace zade::test
