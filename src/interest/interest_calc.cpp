// The interest of one plan for one period (interest_calc.h).
#include "interest/interest_calc.h"

#include <algorithm>
#include <cmath>

#include "suite/core/text.h"

namespace zade::interest {

namespace {

// The commercial-year position of a day: 30 days a month, the 31st as the 30th. `closing`
// makes the last day of a month its 30th's end, so that February closes at 30 days too.
long commercialDay(Date d, bool closing) {
  int y = 0, m = 0, day = 0;
  splitDate(d, y, m, day);
  if (closing) {
    bool lastOfMonth = monthOf(d + 1) != m;
    if (lastOfMonth || day >= 30) return static_cast<long>(y) * 360 + m * 30;
    return static_cast<long>(y) * 360 + (m - 1) * 30 + day;
  }
  return static_cast<long>(y) * 360 + (m - 1) * 30 + std::min(day, 30) - 1;
}

}  // namespace

int daysBetween(Date from, Date to, int base) {
  if (to <= from) return 0;
  if (base != 360) return to - from;
  return static_cast<int>(std::max(0L, commercialDay(to, false) - commercialDay(from, false)));
}

int periodDays(Date start, Date end, int base) {
  if (end < start) return 0;
  if (base != 360) return end - start + 1;
  return static_cast<int>(std::max(0L, commercialDay(end, true) - commercialDay(start, false)));
}

double periodRate(double percent, int days, const Terms& t) {
  double r = percent / 100.0, years = static_cast<double>(days) / t.base;
  return t.kind == RateKind::Effective ? std::pow(1.0 + r, years) - 1.0 : r * years;
}

Accrual::Accrual(Date start, Date end, const Terms& terms) : start_(start), end_(end), terms_(terms), from_(start) {}

void Accrual::add(Date paid, double movement) {
  if (paid > end_) return;
  if (paid > from_) {
    segment(daysBetween(from_, paid, terms_.base));
    from_ = paid;
  }
  balance_ += movement;
}

void Accrual::segment(int days) {
  if (days <= 0) return;
  double b = balance_.value();
  if (b > 0) {
    minimum_ = held_ ? std::min(minimum_, b) : b;
    held_ = true;
    days_ += days;
    daily_ += b * days;
  } else if (held_) {
    dropped_ = true;
  }
}

Result Accrual::finish(double percent) {
  // The last segment runs to the period's end, that day included.
  segment(periodDays(from_, end_, terms_.base));
  Result r;
  r.days = days_;
  if (!held_) {
    r.reason = Reason::NoBalance;
    return r;
  }
  double raw = 0;
  if (terms_.method == Method::Minimum) {
    // A plan emptied inside the period earns nothing on the lowest balance: it was zero.
    if (dropped_) {
      r.reason = Reason::Refunded;
      return r;
    }
    r.balance = minimum_;
    raw = minimum_ * periodRate(percent, days_, terms_);
  } else {
    r.balance = roundHalfAway(daily_.value() / days_, 2);
    raw = daily_.value() * periodRate(percent, 1, terms_);
  }
  r.interest = roundHalfAway(raw, 0);
  if (r.interest <= 0) {
    r.interest = 0;
    r.reason = Reason::NoBalance;
    return r;
  }
  if (terms_.withholds() && r.interest >= terms_.withholdThreshold)
    r.withholding = roundHalfAway(r.interest * terms_.withholdRate / 100.0, 0);
  return r;
}

}  // namespace zade::interest
