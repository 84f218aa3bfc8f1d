// The accumulations that make a savings plan's balance and the way each moves it: the class's
// savings concept, its refund concept, its interest concept and the concepts of the savings
// concept's grouping all count; the refund concept lowers the balance and every other one
// raises it. The statements print their lines by this rule and the interest pays on the
// balance it gives, so both read a plan's money the same way.
#pragma once
#include <string>
#include <vector>

#include "records.h"

namespace zade {

struct PlanConcepts {
  // Savings, refund and interest concepts of the class, then the grouping's concepts in the
  // order of the grouping queue, as the class and the queue hold them.
  std::vector<std::string> codes;
  std::string refund;  // trimmed at both ends, as accumulation codes are compared with it

  // The concepts of class `c`; `grouping` is the savings concept's grouping code ("AheAgrEq"),
  // empty when it has none. The grouping's concepts come from GLO:QCAD.
  static PlanConcepts of(const CHERecord& c, const std::string& grouping);

  // An accumulation of concept `code` (trimmed) lowers the balance.
  bool lowers(const std::string& code) const { return code == refund; }
  // What an accumulation of concept `code` (trimmed) adds to the balance.
  double movement(const std::string& code, double value) const { return lowers(code) ? -value : value; }
};

}  // namespace zade
