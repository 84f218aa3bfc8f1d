// Sums of amounts in whole cents (money.h).
#include "suite/core/money.h"

#include <algorithm>
#include <cmath>

#include "suite/core/text.h"

namespace zade {

// Scales to cents and accepts only a result next to a whole number: 0.29 gives 28.999999999999996,
// taken as 29, while 1.005 gives about 100.5 and is refused. `cents` is written only on true.
bool amountCents(double v, long long& cents) {
  if (!std::isfinite(v)) return false;
  double c = v * 100.0;
  double r = std::round(c);
  if (std::fabs(c - r) > 1e-6 * std::max(1.0, std::fabs(c)) || std::fabs(r) > 9e15) return false;
  cents = static_cast<long long>(r);
  return true;
}

double addAmounts(double a, double b) {
  long long ca = 0, cb = 0;
  if (amountCents(a, ca) && amountCents(b, cb)) return static_cast<double>(ca + cb) / 100.0;
  return a + b;
}

void MoneySum::add(double amount) {
  long long c = 0;
  // Staying under 9e15 keeps the cents below 2^53, where a double still holds every whole number,
  // so value() converts them exactly.
  if (amountCents(amount, c) && std::fabs(static_cast<double>(cents_) + static_cast<double>(c)) < 9e15) cents_ += c;
  else fraction_ += amount;
}

double MoneySum::value() const {
  double whole = static_cast<double>(cents_) / 100.0;
  return fraction_ == 0 ? whole : whole + fraction_;
}

double MoneySum::rounded(int decimals) const { return roundHalfAway(value(), decimals); }

}  // namespace zade
