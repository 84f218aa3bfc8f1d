#include "suite/core/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zade {

namespace {

constexpr bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Days since 1 March of year 0 of the proleptic Gregorian calendar (H. Hinnant's method).
constexpr long daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void civilFromDays(long z, int& y, int& m, int& d) {
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr long kDayZero = daysFromCivil(1800, 12, 28) - 1;  // so that 28 Dec 1800 is day 1
constexpr Date kFirst = static_cast<Date>(daysFromCivil(1801, 1, 1) - kDayZero);
constexpr Date kLast = static_cast<Date>(daysFromCivil(9999, 12, 31) - kDayZero);

std::tm localNow(int& hundredths) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  hundredths = static_cast<int>(ms / 10);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

Date dateOf(int year, int month, int day) {
  if (year < 1801 || year > 9999 || month < 1 || month > 12) return 0;
  if (day < 1 || day > daysInMonth(year, month)) return 0;
  return static_cast<Date>(daysFromCivil(year, month, day) - kDayZero);
}

bool splitDate(Date d, int& year, int& month, int& day) {
  if (d < kFirst || d > kLast) return false;
  civilFromDays(d + kDayZero, year, month, day);
  return true;
}

int yearOf(Date d) {
  int y, m, dd;
  return splitDate(d, y, m, dd) ? y : 0;
}

int monthOf(Date d) {
  int y, m, dd;
  return splitDate(d, y, m, dd) ? m : 0;
}

int dayOf(Date d) {
  int y, m, dd;
  return splitDate(d, y, m, dd) ? dd : 0;
}

Date today() {
  int h;
  std::tm tm = localNow(h);
  return dateOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Time clockNow() {
  int h;
  std::tm tm = localNow(h);
  return timeOf(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, h);
}

Time timeOf(int hours, int minutes, int seconds, int hundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99)
    return 0;
  return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths + 1;
}

int32_t toYmd(Date d) {
  int y, m, dd;
  return splitDate(d, y, m, dd) ? y * 10000 + m * 100 + dd : 0;
}

Date fromYmd(int32_t v) {
  if (v <= 0) return 0;
  return dateOf(v / 10000, v / 100 % 100, v % 100);
}

// Accepts "yyyy-mm-dd", optionally followed by a time part (" hh:mm:ss" or "Thh:mm:ss").
Date fromIso(const std::string& s) {
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return 0;
  if (s.size() > 10 && s[10] != ' ' && s[10] != 'T') return 0;
  int parts[3] = {0, 0, 0};
  const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < len[p]; ++i) {
      char c = s[from[p] + i];
      if (c < '0' || c > '9') return 0;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  return dateOf(parts[0], parts[1], parts[2]);
}

std::string toIso(Date d) {
  int y, m, dd;
  if (!splitDate(d, y, m, dd)) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
  return buf;
}

}  // namespace zade
