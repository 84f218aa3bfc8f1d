// Sums of amounts. Amounts are doubles, as the suite defines them, but a total of thousands of
// them must come out to the cent a person adding the same figures gets: every sum of amounts
// (report and statement totals, treasury groups, collective totals, exports) adds in whole
// cents and rounds once, when the total is read, half away from zero as every amount rounds.
#pragma once

namespace zade {

// Whole cents when the amount is one (to well under a cent's millionth); false otherwise.
bool amountCents(double v, long long& cents);

// a + b in whole cents when both are whole cents; the plain sum otherwise.
double addAmounts(double a, double b);

// A running total of amounts: exact in cents for any count of amounts that are whole cents; a
// part finer than a cent (a computed figure not yet rounded) is kept apart and added at the end.
class MoneySum {
 public:
  MoneySum() = default;
  explicit MoneySum(double start) { add(start); }
  void add(double amount);
  void subtract(double amount) { add(-amount); }
  MoneySum& operator+=(double amount) {
    add(amount);
    return *this;
  }
  MoneySum& operator-=(double amount) {
    add(-amount);
    return *this;
  }
  // The total as an amount.
  double value() const;
  // The total rounded half away from zero to `decimals` places (0: the currency's whole unit).
  double rounded(int decimals = 0) const;
  void reset() { *this = MoneySum(); }

 private:
  long long cents_ = 0;
  double fraction_ = 0;  // the parts that were not whole cents
};

}  // namespace zade
