// Views: keyset pages both ways, locating by a prefix, orders on non-unique columns, filters,
// row checks, and changes made between two pages.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "suite/core/dates.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/payroll/payroll.h"
#include "suite/ui/paged_list.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

class ViewPaging : public ZadeTest {
 protected:
  // 60 plans of 20 employees (three each), classes cycling over five values, some without a
  // deposit date, states A and S.
  void SetUp() override {
    ZadeTest::SetUp();
    Transaction tr;
    for (int i = 0; i < 60; ++i) addPlan(i);
    tr.commit();
  }
  void addPlan(int i, const std::string& employee = "") {
    fm(AHE).clear();
    AHE.N_AHORRO = "2024" + zeroFill(i + 1, 8);
    AHE.EMPLEADO = employee.empty() ? "E" + zeroFill(i / 3, 3) : employee;
    AHE.CPTO = "21" + zeroFill(i % 3, 2);
    AHE.CLASE_AHE = "A" + std::to_string(i % 5);
    AHE.ESTADO = i % 4 == 0 ? "S" : "A";
    AHE.ACUMULADO = i * 1000.0;
    AHE.F_DEPOSITO = i % 7 == 0 ? 0 : dateOf(2024, 1 + i % 12, 1 + i % 28);
    fm(AHE).insert();
  }
  static View byEmployee() {
    return View("AHE", View::columnsOf(AHE.def()), {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
  }
  static std::string keyOf(const View& v, const ViewRow& r) { return r.values[v.columnIndex("AHE.N_AHORRO")]; }
  static std::vector<std::string> keys(const View& v, const std::vector<ViewRow>& rows) {
    std::vector<std::string> k;
    for (const auto& r : rows) k.push_back(keyOf(v, r));
    return k;
  }
  // Every row of the view, page by page, forwards.
  static std::vector<std::string> walk(View& v, int pageSize) {
    std::vector<std::string> all;
    std::vector<ViewRow> page = v.page(nullptr, pageSize);
    while (!page.empty()) {
      for (const auto& r : page) all.push_back(keyOf(v, r));
      // A keyset that does not advance would page for ever.
      if (all.size() > 1000) {
        ADD_FAILURE() << "paging does not advance";
        break;
      }
      ViewRow last = page.back();
      page = v.page(&last, pageSize);
    }
    return all;
  }
  // The same rows straight from SQL.
  static std::vector<std::string> expected(const std::string& where, const std::string& order) {
    std::vector<std::string> k;
    for (const auto& r : queryRows("SELECT N_AHORRO FROM AHE " + where + " ORDER BY " + order, {})) k.push_back(r[0]);
    return k;
  }
};

TEST_F(ViewPaging, ForwardAndBackwardPagesCoverEveryRowOnce) {
  View v = byEmployee();
  auto all = expected("", "EMPLEADO, CPTO, N_AHORRO");
  ASSERT_EQ(all.size(), 60u);
  for (int size : {1, 7, 60, 100}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(walk(v, size), all);
  }
  // Backwards from the end, pages come in display order and join up to the whole list.
  std::vector<std::string> back;
  std::vector<ViewRow> page = v.page(nullptr, 7, true);
  ASSERT_EQ(page.size(), 7u);
  EXPECT_EQ(keyOf(v, page.back()), all.back());
  while (!page.empty()) {
    auto k = keys(v, page);
    back.insert(back.begin(), k.begin(), k.end());
    ViewRow first = page.front();
    page = v.page(&first, 7, true);
  }
  EXPECT_EQ(back, all);
  // The page before a row ends just before it.
  ViewRow mid;
  for (const auto& r : v.page(nullptr, 30)) mid = r;
  auto before = keys(v, v.page(&mid, 5, true));
  EXPECT_EQ(before, std::vector<std::string>(all.begin() + 24, all.begin() + 29));
  EXPECT_EQ(v.position(mid), 29);
}

TEST_F(ViewPaging, LocateByPrefix) {
  View v = byEmployee();
  auto rows = v.locate({"E005"}, 4);
  ASSERT_EQ(rows.size(), 4u);
  v.load(rows[0]);
  EXPECT_EQ(AHE.EMPLEADO, "E005");
  // A prefix that no employee has lands on the next one.
  rows = v.locate({"E0055"}, 1);
  ASSERT_EQ(rows.size(), 1u);
  v.load(rows[0]);
  EXPECT_EQ(AHE.EMPLEADO, "E006");
  // Two columns of the order.
  rows = v.locate({"E010", "2102"}, 1);
  v.load(rows[0]);
  EXPECT_EQ(AHE.EMPLEADO, "E010");
  EXPECT_EQ(AHE.CPTO, "2102");
  // Past the end: nothing; before the start: the first row.
  EXPECT_TRUE(v.locate({"Z"}, 3).empty());
  EXPECT_EQ(keys(v, v.locate({""}, 1)), std::vector<std::string>{"202400000001"});
}

TEST_F(ViewPaging, NonUniqueColumnsPageWithTheKey) {
  // Twelve plans share each class: pages smaller than a group must neither skip nor repeat.
  View v("AHE", View::columnsOf(AHE.def()), {"AHE.CLASE_AHE", "AHE.N_AHORRO"});
  EXPECT_EQ(walk(v, 5), expected("", "CLASE_AHE, N_AHORRO"));
  // A real column, a date with rows that have none, and the key.
  View byDate("AHE", View::columnsOf(AHE.def()), {"AHE.F_DEPOSITO", "AHE.N_AHORRO"});
  auto all = walk(byDate, 4);
  std::set<std::string> distinct(all.begin(), all.end());
  EXPECT_EQ(all.size(), 60u) << "rows without a date must still be paged";
  EXPECT_EQ(distinct.size(), 60u);
  View byAmount("AHE", View::columnsOf(AHE.def()), {"AHE.ACUMULADO", "AHE.N_AHORRO"});
  EXPECT_EQ(walk(byAmount, 9), expected("", "ACUMULADO, N_AHORRO"));
}

TEST_F(ViewPaging, FilterAndRowCheck) {
  View v = byEmployee();
  v.setFilter("AHE.ESTADO = " + FNSQLFMT("S"));
  EXPECT_EQ(walk(v, 4), expected("WHERE ESTADO = 'S'", "EMPLEADO, CPTO, N_AHORRO"));
  // The row check runs on the rows read into the buffers; pages stay full while rows remain.
  View c = byEmployee();
  c.setRowCheck([] { return AHE.ACUMULADO >= 30000 && AHE.CLASE_AHE != "A1"; });
  auto page = c.page(nullptr, 10);
  ASSERT_EQ(page.size(), 10u);
  for (const auto& r : page) {
    c.load(r);
    EXPECT_GE(AHE.ACUMULADO, 30000);
    EXPECT_NE(AHE.CLASE_AHE, "A1");
  }
  EXPECT_EQ(walk(c, 6), expected("WHERE ACUMULADO >= 30000 AND CLASE_AHE <> 'A1'", "EMPLEADO, CPTO, N_AHORRO"));
  // Both together, and a filter the engine refuses is an error, not an empty list.
  c.setFilter("AHE.ESTADO = 'A'");
  EXPECT_EQ(walk(c, 3), expected("WHERE ACUMULADO >= 30000 AND CLASE_AHE <> 'A1' AND ESTADO = 'A'",
                                 "EMPLEADO, CPTO, N_AHORRO"));
  c.setFilter("AHE.NO_SUCH_COLUMN = 1");
  EXPECT_THROW(c.page(nullptr, 3), DbError);
}

// A second heading click reverses the whole order: pages, jumps, positions and the locator
// all read it backwards.
TEST_F(ViewPaging, DescendingOrderJumpsAndCounts) {
  View v = byEmployee();
  auto all = expected("", "EMPLEADO, CPTO, N_AHORRO");
  std::vector<std::string> rev(all.rbegin(), all.rend());
  v.setDescending(true);
  for (int size : {1, 7, 100}) EXPECT_EQ(walk(v, size), rev) << size;
  auto back = keys(v, v.page(nullptr, 4, true));
  EXPECT_EQ(back, std::vector<std::string>(rev.end() - 4, rev.end()));
  auto jump = v.pageAt(25, 5);
  EXPECT_EQ(keys(v, jump), std::vector<std::string>(rev.begin() + 25, rev.begin() + 30));
  EXPECT_EQ(v.position(jump.front()), 25);
  // Employee E005 has plans 16 to 18: backwards, the locator lands on the last of them.
  auto at = v.locate({"E005"}, 2);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(keyOf(v, at[0]), "202400000018");
  EXPECT_EQ(v.count(), 60);
  v.setFilter("AHE.ESTADO = " + FNSQLFMT("S"));
  EXPECT_EQ(v.count(), 15);
}

// A list's count and a row's position are kept for the next opening until a write ends:
// a statement of the runtime outside a transaction or a committed transaction. A row written
// behind the runtime's back (here a bare statement) is not seen until then, which shows the
// count was kept; inside a transaction the thread counts its own rows and keeps nothing.
TEST_F(ViewPaging, CountsAreKeptUntilAWriteEnds) {
  View v = byEmployee();
  ViewRow last = v.page(nullptr, 1, true).front();
  ASSERT_EQ(v.count(), 60);
  ASSERT_EQ(v.position(last), 59);
  sql() << "INSERT INTO AHE (N_AHORRO, EMPLEADO, CPTO, CLASE_AHE, ESTADO, ACUMULADO) "
           "VALUES ('209900000001', 'E000', '2100', 'A0', 'A', 0)";
  EXPECT_EQ(v.count(), 60);
  EXPECT_EQ(v.position(last), 59);
  addPlan(60);  // autocommit through the runtime, after the last row
  EXPECT_EQ(v.count(), 62);
  EXPECT_EQ(v.position(last), 60);
  {
    Transaction tr;
    addPlan(61, "E000");
    EXPECT_EQ(v.count(), 63);
  }
  EXPECT_EQ(v.count(), 62);  // rolled back, and not kept from inside
  {
    Transaction tr;
    fm(AHE).clear();
    AHE.N_AHORRO = "209900000001";
    ASSERT_TRUE(fm(AHE).fetch());
    fm(AHE).remove();
    tr.commit();
  }
  EXPECT_EQ(v.count(), 61);
  EXPECT_EQ(v.position(last), 59);
  v.setFilter("AHE.ESTADO = " + FNSQLFMT("S"));
  EXPECT_EQ(v.count(), 16);  // another statement, another count
}

// The list model sorts by a heading, backwards on the second click, and counts its rows and
// its position while the window waits, with or without a row check.
TEST_F(ViewPaging, ListSortsBackwardsAndCountsWhileIdle) {
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    auto m = std::make_shared<PagedListModel>(std::make_shared<View>(byEmployee()));
    m->columns = {{"Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"},
                  {"Acumulado", "@n12", [] { return numberText(AHE.ACUMULADO); }, ""}};
    if (check) m->rowCheck = [] { return AHE.ESTADO == "A"; };
    m->pageSize = 5;
    m->reset();
    EXPECT_EQ(m->count, -1);
    while (m->idle()) {
    }
    EXPECT_EQ(m->count, check ? 45 : 60);
    ASSERT_TRUE(m->sortBy(0));
    EXPECT_FALSE(m->descending);
    ASSERT_TRUE(m->sortBy(0));
    EXPECT_TRUE(m->descending);
    EXPECT_EQ(m->rows[0][0], check ? "202400000060" : "202400000060");
    EXPECT_FALSE(m->sortBy(1));  // not a sortable column, and no default order
    // A jump down the scroll bar lands on the row at that position.
    while (m->idle()) {
    }
    m->scroll(30);
    EXPECT_EQ(m->first, 30);
    ASSERT_EQ(m->rows.size(), 5u);
    long long n = 60 - 1 - 30;
    if (!check) {
      EXPECT_EQ(m->rows[0][0], "2024" + zeroFill(n + 1, 8));
    }
    m->sortBy(0);
    EXPECT_FALSE(m->descending);
  }
}

// On a desktop the whole count runs on a connection of its own and wakes the window when it
// ends. A count started before the list was refreshed counted the list as it was: the footer
// shows the count made again, not that one.
TEST_F(ViewPaging, ACountMadeOnItsOwnIsShownOnlyForTheListItCounted) {
  auto m = std::make_shared<PagedListModel>(std::make_shared<View>(byEmployee()));
  m->columns = {{"Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"}};
  std::mutex mu;
  std::condition_variable cv;
  int wakes = 0;
  m->wake = [&] {
    std::lock_guard<std::mutex> l(mu);
    ++wakes;
    cv.notify_all();
  };
  auto woken = [&](int n) {
    std::unique_lock<std::mutex> l(mu);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return wakes >= n; });
  };
  m->reset();
  EXPECT_FALSE(m->idle());
  EXPECT_TRUE(m->awaiting());
  ASSERT_TRUE(woken(1));
  addPlan(60);
  m->refresh();
  EXPECT_FALSE(m->idle());
  EXPECT_EQ(m->count, -1);
  ASSERT_TRUE(woken(2));
  EXPECT_TRUE(m->idle());
  EXPECT_EQ(m->count, 61);
  EXPECT_FALSE(m->awaiting());
  EXPECT_FALSE(m->idle());
  // Inside a transaction the list counts on the thread's own connection, which sees its writes.
  Transaction tr;
  addPlan(61);
  m->refresh();
  EXPECT_TRUE(m->idle());
  EXPECT_EQ(m->count, 62);
  EXPECT_FALSE(m->awaiting());
}

// A plan the list's own form adds is shown selected; the total takes it without a count, its
// number comes from the start or from the page shown before when it is near, and otherwise
// the list waits for the user to move before it counts where it is. Both directions of sort.
TEST_F(ViewPaging, AnAddedRowIsNumberedFromNearbyOrWhenTheUserMoves) {
  struct Case {
    const char* employee;  // of the new plan (ascending; mirrored when the list runs backwards)
    bool numbered;         // numbered at once from the page shown before it
    bool move;             // the user then scrolls one row and the list counts while it waits
  };
  const Case cases[] = {
      {"E008", true, false},   // a few rows after the shown page
      {"E007", true, false},   // a few rows before it: the new row moved that page one down
      {"E019", false, true},   // far from both the start and the page: total alone, then a move
      {"E001", false, false},  // far from the page, near the start
  };
  for (bool down : {false, true}) {
    SCOPED_TRACE(down);
    auto m = std::make_shared<PagedListModel>(std::make_shared<View>(byEmployee()));
    m->columns = {{"Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"}};
    m->pageSize = 5;
    m->countLimit = 8;
    m->view->setDescending(down);
    m->reset();
    while (m->idle()) {
    }
    m->scroll(20);
    ASSERT_TRUE(m->exactNumbers());
    int n = 100;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.employee);
      std::string employee = c.employee;
      if (down) employee = "E" + zeroFill(19 - std::stoi(employee.substr(1)), 3);
      addPlan(n, employee);
      std::string key = AHE.N_AHORRO;
      m->showAdded(m->bufferOrderValues());
      ++n;
      auto order = expected("", down ? "EMPLEADO DESC, CPTO DESC, N_AHORRO DESC" : "EMPLEADO, CPTO, N_AHORRO");
      long long at = std::find(order.begin(), order.end(), key) - order.begin();
      ASSERT_EQ(m->rows.at(0).at(0), key);
      EXPECT_EQ(m->selected, m->first);
      EXPECT_EQ(m->count, static_cast<long long>(order.size()));
      bool near = c.numbered || at < m->countLimit;
      EXPECT_EQ(m->exactNumbers(), near);
      if (near) {
        EXPECT_EQ(m->first, at);
      }
      // Nothing is counted after the save; a move counts the position while the window waits.
      EXPECT_FALSE(m->idle());
      if (c.move) {
        m->scroll(m->first + 1);
        while (m->idle()) {
        }
        ASSERT_TRUE(m->exactNumbers());
        EXPECT_EQ(m->first, at + 1);
      }
    }
    // A drag of the scroll bar far from rows numbered from a located one lands on the row at
    // that place from the start.
    addPlan(n, down ? "E000" : "E019");
    m->showAdded(m->bufferOrderValues());
    ASSERT_FALSE(m->exactNumbers());
    m->scroll(40);
    auto order = expected("", down ? "EMPLEADO DESC, CPTO DESC, N_AHORRO DESC" : "EMPLEADO, CPTO, N_AHORRO");
    EXPECT_TRUE(m->exactNumbers());
    EXPECT_EQ(m->first, 40);
    EXPECT_EQ(m->rows.at(0).at(0), order.at(40));
    // A row the list does not hold (its filter leaves it out) has the total counted again.
    m->view->setFilter("AHE.ESTADO = " + FNSQLFMT("S"));
    m->reset();
    while (m->idle()) {
    }
    addPlan(201, "E010");
    ASSERT_EQ(AHE.ESTADO, "A");
    m->showAdded(m->bufferOrderValues());
    while (m->idle()) {
    }
    std::vector<std::string> held;
    ASSERT_TRUE(queryRow("SELECT COUNT(*) FROM AHE WHERE ESTADO = 'S'", {}, held));
    EXPECT_EQ(m->count, std::stoll(held.at(0)));
    execute("DELETE FROM AHE WHERE N_AHORRO > '202400000060'");
  }
  // A short list with a row check (numbered only by walking it) is numbered while it waits.
  auto m = std::make_shared<PagedListModel>(std::make_shared<View>(byEmployee()));
  m->columns = {{"Ahorro", "@s12", [] { return AHE.N_AHORRO; }, "AHE.N_AHORRO"}};
  m->rowCheck = [] { return AHE.ESTADO == "A"; };
  m->pageSize = 5;
  m->reset();
  while (m->idle()) {
  }
  addPlan(301, "E012");
  m->showAdded(m->bufferOrderValues());
  EXPECT_EQ(m->count, 46);
  while (m->idle()) {
  }
  ASSERT_TRUE(m->exactNumbers());
  EXPECT_EQ(m->first, 27 + 1);  // the A plans of E000..E011, and one of E012 before it
}

TEST_F(ViewPaging, ChangesBetweenPagesNeitherRepeatNorSkip) {
  View v = byEmployee();
  auto first = v.page(nullptr, 10);
  ViewRow last = first.back();
  v.load(last);
  ASSERT_EQ(AHE.EMPLEADO, "E003");
  // Another user adds a plan before the page just read and one after it, and removes one
  // that the next page would have shown.
  addPlan(100, "E001");
  addPlan(101, "E015");
  execute("DELETE FROM AHE WHERE N_AHORRO = :k", {"2024" + zeroFill(40, 8)});
  std::vector<std::string> rest;
  std::vector<ViewRow> page = v.page(&last, 10);
  while (!page.empty()) {
    for (const auto& r : page) rest.push_back(keyOf(v, r));
    ViewRow l = page.back();
    page = v.page(&l, 10);
  }
  auto now = expected("", "EMPLEADO, CPTO, N_AHORRO");
  auto firstKeys = keys(v, first);
  // The rest is exactly what now follows the last row read.
  auto at = std::find(now.begin(), now.end(), keyOf(v, last));
  ASSERT_NE(at, now.end());
  EXPECT_EQ(rest, std::vector<std::string>(at + 1, now.end()));
  EXPECT_NE(std::find(rest.begin(), rest.end(), "2024" + zeroFill(102, 8)), rest.end());
  EXPECT_EQ(std::find(rest.begin(), rest.end(), "2024" + zeroFill(101, 8)), rest.end());
  for (const auto& k : firstKeys) EXPECT_EQ(std::find(rest.begin(), rest.end(), k), rest.end()) << k;
}

TEST_F(ViewPaging, JoinFillsBothBuffers) {
  fm(EMP).clear();
  EMP.EMPLEADO = "E002";
  EMP.APELLIDO = "Muñoz Peña";
  EMP.NOMBRE = "José";
  fm(EMP).insert();
  auto cols = View::columnsOf(AHE.def());
  for (const auto& c : View::columnsOf(EMP.def())) cols.push_back(c);
  View v("AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO", cols, {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
  auto rows = v.locate({"E002"}, 4);
  ASSERT_EQ(rows.size(), 4u);
  v.load(rows[0]);
  EXPECT_EQ(AHE.EMPLEADO, "E002");
  EXPECT_EQ(EMP.APELLIDO, "Muñoz Peña");
  v.load(rows[3]);
  EXPECT_EQ(AHE.EMPLEADO, "E003");
  EXPECT_EQ(EMP.APELLIDO, "") << "an employee that is missing shows blanks";
}

// Joins declared lookups: the pages are limited on the plans before the employees are joined,
// and counts read the plans alone, with the same rows, counts and positions as the plain join;
// an order or a filter that names the employee keeps the plain join.
TEST_F(ViewPaging, LookupJoinsReadThePageOfTheFirstTableThenJoin) {
  for (int i = 0; i < 20; i += 2) {
    fm(EMP).clear();
    EMP.EMPLEADO = "E" + zeroFill(i, 3);
    EMP.APELLIDO = "Apellido " + std::to_string(i);
    fm(EMP).insert();
  }
  auto cols = View::columnsOf(AHE.def());
  for (const auto& c : View::columnsOf(EMP.def())) cols.push_back(c);
  const std::string from = "AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO";
  View plain(from, cols, {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
  View lookups(from, cols, {"AHE.EMPLEADO", "AHE.CPTO", "AHE.N_AHORRO"});
  lookups.setJoinsAreLookups(true);
  EXPECT_NE(lookups.statement("", false, 5).find("FROM (SELECT * FROM AHE"), std::string::npos);
  for (int size : {1, 7}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(walk(lookups, size), expected("", "EMPLEADO, CPTO, N_AHORRO"));
  }
  int surname = lookups.columnIndex("EMP.APELLIDO");
  auto located = lookups.locate({"E004"}, 4);
  ASSERT_EQ(located.size(), 4u);
  EXPECT_EQ(located[0].values[surname], "Apellido 4");
  EXPECT_EQ(located[3].values[surname], "") << "an employee that is missing shows blanks";
  EXPECT_EQ(keys(lookups, lookups.pageAt(10, 5)), keys(plain, plain.pageAt(10, 5)));
  EXPECT_EQ(keys(lookups, lookups.page(&located[1], 3, true)), keys(plain, plain.page(&located[1], 3, true)));
  EXPECT_EQ(lookups.count(), 60);
  EXPECT_EQ(lookups.position(located[0]), plain.position(located[0]));

  // Naming the employee's columns, the page is the join's.
  View bySurname(from, cols, {"EMP.APELLIDO", "AHE.N_AHORRO"});
  bySurname.setJoinsAreLookups(true);
  EXPECT_EQ(bySurname.statement("", false, 5).find("FROM (SELECT"), std::string::npos);
  lookups.setFilter("EMP.APELLIDO <> ''");
  EXPECT_EQ(lookups.statement("", false, 5).find("FROM (SELECT"), std::string::npos);
  EXPECT_EQ(lookups.count(), 30);
}

// Sorting by a column of a joined table: rows the join found nothing for sort as the blank
// they show, first, on every engine, and no page loses them.
TEST_F(ViewPaging, SortByAJoinedColumnKeepsTheRowsWithoutAMatch) {
  const char* surnames[] = {"Zúñiga", "Álvarez", "Ñandú", "Nuñez"};
  for (int i = 0; i < 4; ++i) {
    fm(EMP).clear();
    EMP.EMPLEADO = "E" + zeroFill(i * 3, 3);
    EMP.APELLIDO = surnames[i];
    fm(EMP).insert();
  }
  auto cols = View::columnsOf(AHE.def());
  for (const auto& c : View::columnsOf(EMP.def())) cols.push_back(c);
  View v("AHE LEFT JOIN EMP ON EMP.EMPLEADO = AHE.EMPLEADO", cols, {"EMP.APELLIDO", "AHE.N_AHORRO"});
  int surname = v.columnIndex("EMP.APELLIDO");
  for (int size : {1, 7}) {
    SCOPED_TRACE(size);
    auto forward = walk(v, size);
    ASSERT_EQ(forward.size(), 60u);
    EXPECT_EQ(std::set<std::string>(forward.begin(), forward.end()).size(), 60u);
    std::vector<std::string> backward;
    std::vector<ViewRow> page = v.page(nullptr, size, true);
    while (!page.empty() && backward.size() <= 60) {
      for (auto r = page.rbegin(); r != page.rend(); ++r) backward.push_back(keyOf(v, *r));
      ViewRow first = page.front();
      page = v.page(&first, size, true);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
  }
  std::vector<std::string> order;
  for (const auto& r : v.page(nullptr, 60))
    if (order.empty() || order.back() != r.values[surname]) order.push_back(r.values[surname]);
  EXPECT_EQ(order, (std::vector<std::string>{"", "Álvarez", "Nuñez", "Ñandú", "Zúñiga"}));
}

}  // namespace
}  // namespace zade::test
