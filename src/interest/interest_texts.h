// How the interest's terms and outcomes read in its report, questions and messages.
#pragma once
#include <string>

#include "interest/interest_calc.h"

namespace zade::interest {

// "Saldo mínimo, E.A. 365 días": the terms a class is paid on.
std::string termsText(const Terms& t);
// Why a plan was left out: "Tasa en cero", "Sin saldo", "Devuelto en el periodo".
std::string leftOutText(double percent, Reason r);
// An amount as the messages show it: grouped, without decimals.
std::string amountText(double v);

}  // namespace zade::interest
