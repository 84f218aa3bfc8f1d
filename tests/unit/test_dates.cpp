#include <gtest/gtest.h>

#include <cstdio>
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

// Every day of the range: its parts give it back, and it follows the day before as a calendar
// does (next day of the month, or the 1st after the last day, or 1 January after 31 December).
TEST(Dates, EveryDayFollowsTheOneBefore) {
  int py = 1800, pm = 12, pd = 31;
  for (Date d = 5; d <= 2994627; ++d) {
    int y, m, dd;
    ASSERT_TRUE(splitDate(d, y, m, dd)) << d;
    ASSERT_EQ(dateOf(y, m, dd), d);
    bool next = (y == py && m == pm && dd == pd + 1) || (y == py && m == pm + 1 && dd == 1 && dateOf(py, pm, pd + 1) == 0) ||
                (y == py + 1 && m == 1 && dd == 1 && pm == 12 && pd == 31);
    ASSERT_TRUE(next) << d << ": " << y << "-" << m << "-" << dd << " after " << py << "-" << pm << "-" << pd;
    py = y, pm = m, pd = dd;
  }
  EXPECT_EQ(py * 10000 + pm * 100 + pd, 99991231);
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

// Edge days of the calendar, each with its day number counted independently (days since
// 27 Dec 1800) and the dates either side, so a month length or leap rule off by one shows.
TEST(Dates, EdgeDaysOfTheCalendar) {
  struct Row { int y, m, d; Date expected; };
  const std::vector<Row> rows = {
      {1801, 1, 1, 5},         {1801, 2, 28, 63},       {1801, 3, 1, 64},        {1804, 2, 29, 1159},
      {1899, 12, 31, 36163},   {1900, 1, 1, 36164},     {1900, 2, 28, 36222},    {1900, 3, 1, 36223},
      {1970, 1, 1, 61731},     {1999, 12, 31, 72687},   {2000, 1, 1, 72688},     {2000, 2, 29, 72747},
      {2000, 3, 1, 72748},     {2000, 12, 31, 73053},   {2023, 4, 30, 81208},    {2024, 1, 31, 81484},
      {2024, 2, 29, 81513},    {2024, 12, 31, 81819},   {2100, 2, 28, 109271},   {2100, 3, 1, 109272},
      {2400, 2, 29, 218844},   {9999, 12, 31, 2994627},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(dateOf(r.y, r.m, r.d), r.expected) << r.y << "-" << r.m << "-" << r.d;
    EXPECT_EQ(toYmd(r.expected), r.y * 10000 + r.m * 100 + r.d) << r.expected;
    EXPECT_EQ(fromYmd(r.y * 10000 + r.m * 100 + r.d), r.expected) << r.expected;
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", r.y, r.m, r.d);
    EXPECT_EQ(toIso(r.expected), iso);
    EXPECT_EQ(fromIso(iso), r.expected) << iso;
    // The day after is the next day number: a month end is followed by the 1st.
    int y, m, d;
    if (r.expected < 2994627) {
      ASSERT_TRUE(splitDate(r.expected + 1, y, m, d));
      EXPECT_EQ(dateOf(y, m, d), r.expected + 1);
      EXPECT_TRUE(d == r.d + 1 || (d == 1 && dateOf(r.y, r.m, r.d + 1) == 0)) << r.y << "-" << r.m << "-" << r.d;
    }
  }
}

// Dates that do not exist or lie outside the range are "no date", whatever the size of the
// numbers given: none wraps round into a valid date.
TEST(Dates, NoDate) {
  struct Row { int y, m, d; };
  const std::vector<Row> none = {
      {1900, 2, 29}, {2100, 2, 29}, {2023, 2, 29}, {2024, 2, 30}, {2024, 4, 31}, {2024, 6, 31},
      {2024, 9, 31}, {2024, 11, 31}, {2024, 1, 32}, {2024, 1, 0},  {2024, 0, 1},  {2024, 13, 1},
      {1800, 12, 28}, {1800, 12, 31}, {10000, 1, 1}, {0, 1, 1},    {-2024, 1, 1}, {2024, -1, 1},
      {2024, 1, -1}, {2024, 257, 1}, {2024, 1, 257}, {67337, 1, 1}, {1801 - 65536, 1, 1},
  };
  for (const auto& r : none) EXPECT_EQ(dateOf(r.y, r.m, r.d), 0) << r.y << "-" << r.m << "-" << r.d;
  // Day 1 (28 Dec 1800) begins the count but lies before the first valid date.
  for (Date d : {0, 1, 4, -1, -100000, 2994628, 2147483647, -2147483647 - 1}) {
    int y = -7, m = -7, dd = -7;
    EXPECT_FALSE(splitDate(d, y, m, dd)) << d;
    EXPECT_EQ(yearOf(d), 0) << d;
    EXPECT_EQ(monthOf(d), 0) << d;
    EXPECT_EQ(dayOf(d), 0) << d;
    EXPECT_EQ(toYmd(d), 0) << d;
    EXPECT_EQ(toIso(d), "") << d;
  }
  for (int32_t v : {0, -20240101, 20240100, 20241301, 20230229, 100000101, 18001231, 2024011, 2147483647})
    EXPECT_EQ(fromYmd(v), 0) << v;
  EXPECT_EQ(fromYmd(18010101), 5);
  EXPECT_EQ(fromYmd(99991231), 2994627);
  for (const char* s : {"1900-02-29", "2024-00-10", "2024-1-01", "10000-01-01", "2024-01-01X", "2O24-01-01"})
    EXPECT_EQ(fromIso(s), 0) << s;
  EXPECT_EQ(fromIso("2024-01-01T10:00:00"), dateOf(2024, 1, 1));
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
