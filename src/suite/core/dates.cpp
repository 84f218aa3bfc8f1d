// Day numbers through the standard library's civil calendar (proleptic Gregorian): the count
// is the days since an epoch of our own, so only the range checks and the epoch live here.
#include "suite/core/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zade {

namespace {

namespace chr = std::chrono;

// Day 0 of the count, so that 28 Dec 1800 is day 1.
constexpr chr::sys_days kDayZero = chr::sys_days{chr::year{1800} / chr::December / 27};
constexpr chr::sys_days kFirstDay = chr::sys_days{chr::year{1801} / chr::January / 1};
constexpr chr::sys_days kLastDay = chr::sys_days{chr::year{9999} / chr::December / 31};
constexpr Date kFirst = static_cast<Date>((kFirstDay - kDayZero).count());
constexpr Date kLast = static_cast<Date>((kLastDay - kDayZero).count());
static_assert(kFirst == 5 && kLast == 2994627, "the day numbers stored in every database");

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
  // Checked before they become calendar fields, which keep only their low bits (month 257
  // would be January).
  if (year < 1801 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  chr::year_month_day ymd{chr::year{year}, chr::month{static_cast<unsigned>(month)}, chr::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return 0;  // 31 April, 29 February of a common year
  return static_cast<Date>((chr::sys_days{ymd} - kDayZero).count());
}

bool splitDate(Date d, int& year, int& month, int& day) {
  if (d < kFirst || d > kLast) return false;
  chr::year_month_day ymd{kDayZero + chr::days{d}};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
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
