// Sending a period's interest to the payroll, and undoing it: the novelties of NIN and the
// period's mark in TEV under the interest's own sending code, written (or deleted) in one
// transaction with their audit record. An undo is refused once the payroll accumulated the
// interest of the period (an ACU row of a sent concept).
#pragma once
#include <string>

#include "interest/interest_run.h"

namespace zade::interest {

struct Totals {
  long plans = 0;
  double interest = 0, withholding = 0;
  bool operator==(const Totals&) const = default;
};

// The figures the sending would write, without writing.
Totals computeTotals(const Selection& s, const Settings& settings);

// The period's mark under the interest's sending code exists.
bool periodSent(const Period& p, const std::string& sending);

enum class SendOutcome { Sent, AlreadySent, Nothing, Changed };
// Writes the novelties of the selection and marks the period. `expected` are the figures the
// user agreed to; when the figures computed inside the transaction differ (someone changed
// the plans or the accumulations meanwhile), nothing is written and Changed says so.
SendOutcome sendToPayroll(const Selection& s, const Settings& settings, const Totals& expected, Totals& sent);

enum class UndoOutcome { Undone, NotSent, Accumulated };
// Deletes the period's novelties and its mark; `removed` tells how many novelties went.
UndoOutcome undoSending(const Period& p, const Settings& settings, long& removed);

}  // namespace zade::interest
