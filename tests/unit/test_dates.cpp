#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "suite/core/dates.h"

namespace zade {

TEST(Dates, KnownDayNumbers) {
  struct Row { int y, m, d; Date expected; };
  const std::vector<Row> rows = {
      {1801, 1, 1, 5},          // day 1 is 28 Dec 1800
      {1801, 1, 2, 6},
      {1801, 12, 31, 369},
      {1900, 3, 1, 36223},      // 1900 is not a leap year
      {2000, 2, 29, 72747},     // 2000 is
      {2024, 1, 1, 81454},
      {2024, 3, 5, 81518},
      {9999, 12, 31, 2994627},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(dateOf(r.y, r.m, r.d), r.expected) << r.y << "-" << r.m << "-" << r.d;
    int y, m, d;
    ASSERT_TRUE(splitDate(r.expected, y, m, d));
    EXPECT_EQ(y, r.y);
    EXPECT_EQ(m, r.m);
    EXPECT_EQ(d, r.d);
    EXPECT_EQ(yearOf(r.expected), r.y);
    EXPECT_EQ(monthOf(r.expected), r.m);
    EXPECT_EQ(dayOf(r.expected), r.d);
  }
}

TEST(Dates, ImpossibleAndOutOfRange) {
  EXPECT_EQ(dateOf(2024, 2, 31), 0);
  EXPECT_EQ(dateOf(2023, 2, 29), 0);
  EXPECT_EQ(dateOf(1900, 2, 29), 0);
  EXPECT_NE(dateOf(2024, 2, 29), 0);
  EXPECT_EQ(dateOf(2024, 13, 1), 0);
  EXPECT_EQ(dateOf(2024, 0, 1), 0);
  EXPECT_EQ(dateOf(2024, 4, 31), 0);
  EXPECT_EQ(dateOf(1800, 12, 31), 0);
  EXPECT_EQ(dateOf(10000, 1, 1), 0);
  int y, m, d;
  EXPECT_FALSE(splitDate(0, y, m, d));
  EXPECT_FALSE(splitDate(4, y, m, d));  // December 1800 is before the range
  EXPECT_FALSE(splitDate(2994628, y, m, d));
  EXPECT_EQ(yearOf(0), 0);
}

TEST(Dates, ConsecutiveDaysRoundTrip) {
  Date start = dateOf(1999, 12, 1);
  for (Date d = start; d < start + 1200; ++d) {
    int y, m, dd;
    ASSERT_TRUE(splitDate(d, y, m, dd));
    ASSERT_EQ(dateOf(y, m, dd), d);
  }
}

TEST(Dates, YmdAndIso) {
  Date d = dateOf(2024, 3, 5);
  EXPECT_EQ(toYmd(d), 20240305);
  EXPECT_EQ(fromYmd(20240305), d);
  EXPECT_EQ(toYmd(0), 0);
  EXPECT_EQ(fromYmd(0), 0);
  EXPECT_EQ(fromYmd(20240231), 0);
  EXPECT_EQ(toIso(d), "2024-03-05");
  EXPECT_EQ(toIso(0), "");
  EXPECT_EQ(fromIso("2024-03-05"), d);
  EXPECT_EQ(fromIso("2024-03-05 00:00:00"), d);
  EXPECT_EQ(fromIso("2024-02-30"), 0);
  EXPECT_EQ(fromIso("2024/03/05"), 0);
  EXPECT_EQ(fromIso(""), 0);
}

TEST(Dates, Times) {
  EXPECT_EQ(timeOf(0, 0, 0), 1);
  EXPECT_EQ(timeOf(14, 30, 5), 14 * 360000 + 30 * 6000 + 500 + 1);
  EXPECT_EQ(timeOf(23, 59, 59, 99), 8640000);
  EXPECT_EQ(timeOf(24, 0, 0), 0);
  EXPECT_EQ(timeOf(10, 60, 0), 0);
}

TEST(Dates, TodayAndClockFollowLocalTime) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  Date d = today();
  EXPECT_GE(d, dateOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
  EXPECT_LE(d, dateOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + 1);  // midnight may pass
  Time now = clockNow();
  EXPECT_GE(now, 1);
  EXPECT_LE(now, 8640000);
}

}  // namespace zade
