// Texts of the interest's terms and outcomes (interest_texts.h).
#include "interest/interest_texts.h"

#include "suite/core/pictures.h"
#include "suite/core/text.h"

namespace zade::interest {

// With Daily, Nominal and 360 it gives "Saldo diario, Nominal 360 días".
std::string termsText(const Terms& t) {
  std::string s = t.method == Method::Minimum ? "Saldo mínimo" : "Saldo diario";
  s += t.kind == RateKind::Effective ? ", E.A. " : ", Nominal ";
  s += std::to_string(t.base) + " días";
  return s;
}

std::string leftOutText(double percent, Reason r) {
  // The rate is tested first because the computation leaves the reason at None for a plan without
  // one, and that would read "Sin saldo".
  if (percent <= 0) return "Tasa en cero";
  if (r == Reason::Refunded) return "Devuelto en el periodo";
  return "Sin saldo";
}

std::string amountText(double v) { return trim(formatNumber(v, "@n-20")); }

}  // namespace zade::interest
