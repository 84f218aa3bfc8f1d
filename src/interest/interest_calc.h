// The interest of one savings plan for one payroll period, from the plan's balance day by day:
// the terms it is paid on (method, kind of rate, day base, withholding), the count of days on
// either base, and the accrual that takes the plan's accumulations in date order and gives the
// interest once the period ends. Nothing here reads the database: the run feeds it.
#pragma once
#include <string>

#include "suite/core/dates.h"
#include "suite/core/money.h"

namespace zade::interest {

enum class Method { Minimum, Daily };   // the lowest daily balance, or the sum over the days
enum class RateKind { Effective, Nominal };  // effective annual, or nominal annual

struct Terms {
  Method method = Method::Minimum;
  RateKind kind = RateKind::Effective;
  int base = 365;  // 365 actual days, or 360 (the commercial year, each month 30 days)
  // Withholding: a percentage of the interest, withheld when the interest reaches `threshold`
  // and sent with `concept`; none without a concept or with a rate of 0.
  double withholdRate = 0, withholdThreshold = 0;
  std::string withholdConcept;
  bool withholds() const { return withholdRate > 0 && !withholdConcept.empty(); }
};

// Days from `from` up to, not including, `to` on the base: on 365 the calendar's days; on 360
// each month has 30 (the 31st is the 30th, and the last day of a month closes it at 30).
int daysBetween(Date from, Date to, int base);
// Days of the period from `start` to `end`, both included.
int periodDays(Date start, Date end, int base);

// The rate that `days` days earn at an annual rate of `percent`.
double periodRate(double percent, int days, const Terms& t);

// Why a plan earns nothing.
enum class Reason { None, NoBalance, Refunded };

struct Result {
  int days = 0;           // days with a balance above zero
  double balance = 0;     // the balance the method pays on: the minimum, or the average daily balance
  double interest = 0;    // rounded to the currency's unit
  double withholding = 0; // rounded to the currency's unit
  Reason reason = Reason::None;
};

// One plan's period. Its accumulations come in payment-date order (those after the period's
// end left out): the ones before the start make the opening balance, and one dated on a day
// counts in that day's balance.
class Accrual {
 public:
  Accrual(Date start, Date end, const Terms& terms);
  void add(Date paid, double movement);  // movement already signed (a refund negative)
  Result finish(double percent);

 private:
  void segment(int days);  // the open segment's days at the balance it held
  Date start_, end_;
  Terms terms_;
  MoneySum balance_;
  Date from_;               // first day of the open segment
  bool held_ = false;       // a day had a balance above zero
  bool dropped_ = false;    // after one, a day had none (refunded or overdrawn)
  double minimum_ = 0;
  int days_ = 0;
  MoneySum daily_;          // the sum of the balances above zero, day by day
};

}  // namespace zade::interest
