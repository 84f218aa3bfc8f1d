// Day-number dates and time-of-day counts.
//
// A date is a day number: day 1 is 28 December 1800, so 1 January 1801 is day 5; 0 means
// "no date". A time is hundredths of a second since midnight plus one (1 = 00:00:00.00);
// 0 means "no time".
// Valid dates are 1 Jan 1801 (day 5) to 31 Dec 9999 (day 2994627); 1 Jan 2024 is day 81454.
// timeOf gives 0 for an impossible time (hours 24, minutes 60...).
#pragma once
#include <cstdint>
#include <string>

namespace zade {

using Date = int32_t;
using Time = int32_t;

Date dateOf(int year, int month, int day);            // 0 when the date does not exist
bool splitDate(Date d, int& year, int& month, int& day);  // false for 0 or out of range
int yearOf(Date d);
int monthOf(Date d);
int dayOf(Date d);
Date today();
Time clockNow();
Time timeOf(int hours, int minutes, int seconds, int hundredths = 0);
// Stored form of a date in SQLite and the digits of SQL date literals: yyyymmdd as a number.
int32_t toYmd(Date d);           // 0 for no date
Date fromYmd(int32_t yyyymmdd);  // 0 for 0 or an invalid value
// ISO text "yyyy-mm-dd", as PostgreSQL returns a DATE.
Date fromIso(const std::string& s);
std::string toIso(Date d);

}  // namespace zade
