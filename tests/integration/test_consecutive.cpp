// Consecutive numbers under concurrency: callers on many threads never get the same number,
// on either engine, also when the module's counter does not exist yet.
#include <algorithm>
#include <latch>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class Consecutive : public ZadeTest {
 protected:
  // 8 threads x 50 calls; half through OGENCNS (GLO:MODULO), half by module name. Inside a
  // transaction of the caller's, as a form's save takes the change log's number.
  std::vector<long> hammer(const std::string& module, bool inCallersTransaction = false) {
    GLO.MODULO = module;
    std::vector<long> all;
    std::mutex m;
    std::vector<std::string> errors;
    Session* s = session.get();
    std::vector<std::thread> threads;
    // All start together, so the first number is asked for by several at once.
    std::latch ready(8);
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        setCurrentSession(s);
        std::vector<std::string> warm;
        queryRow("SELECT 1", {}, warm);  // the thread's connection is open before the race
        ready.arrive_and_wait();
        std::vector<long> mine;
        try {
          for (int i = 0; i < 50; ++i) {
            std::optional<Transaction> tr;
            if (inCallersTransaction) tr.emplace();
            if (t % 2 == 0) {
              long n = OGENCNS();
              if (CNS.CONSECUTIVO != n || CNS.MODULO != module) throw std::runtime_error("CNS no quedó con el número");
              mine.push_back(n);
            } else {
              mine.push_back(nextConsecutive(module));
            }
            if (tr) tr->commit();
          }
        } catch (const std::exception& e) {
          std::lock_guard<std::mutex> l(m);
          errors.push_back(e.what());
        }
        releaseConnection();
        std::lock_guard<std::mutex> l(m);
        all.insert(all.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(errors.empty()) << errors.front();
    return all;
  }
};

TEST_F(Consecutive, ConcurrentCallersGetDistinctNumbersFromAFreshCounter) {
  auto all = hammer("TNHE");
  ASSERT_EQ(all.size(), 400u);
  std::set<long> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 400u);
  EXPECT_EQ(*distinct.begin(), 1);
  // With 400 distinct numbers, a lowest of 1 and a highest of 400 leave no room for a gap.
  EXPECT_EQ(*distinct.rbegin(), 400) << "no number is skipped either";
  std::vector<std::string> r;
  ASSERT_TRUE(queryRow("SELECT CONSECUTIVO FROM CNS WHERE MODULO = 'TNHE'", {}, r));
  EXPECT_EQ(r[0], "400");
}

// The first numbers of a counter taken by several saves at once: the one whose row came second
// must not fail the save it runs in.
TEST_F(Consecutive, FreshCounterInsideCallersTransactions) {
  auto all = hammer("ZSYLOG", true);
  ASSERT_EQ(all.size(), 400u);
  std::set<long> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 400u);
  EXPECT_EQ(*distinct.rbegin(), 400);
}

TEST_F(Consecutive, ContinuesAfterTheStoredNumberAndKeepsModulesApart) {
  execute("INSERT INTO CNS (MODULO, CONSECUTIVO, DESCRIPCION) VALUES ('TNHE', 2024, '')");
  auto all = hammer("TNHE");
  std::set<long> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 400u);
  EXPECT_EQ(*distinct.begin(), 2025);
  EXPECT_EQ(*distinct.rbegin(), 2424);
  EXPECT_EQ(nextConsecutive("OTRO"), 1);
  // 2024 plus 400 calls ends at 2424, so 2425 comes next, and the call for OTRO in between has not
  // moved this counter.
  EXPECT_EQ(nextConsecutive("TNHE"), 2425);
}

}  // namespace
}  // namespace zade::test
