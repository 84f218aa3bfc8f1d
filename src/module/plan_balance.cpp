// The concepts of a savings plan's balance (plan_balance.h).
#include "module/plan_balance.h"

#include "suite/core/text.h"
#include "suite/runtime/session.h"
#include "suite/runtime/shared_vars.h"

namespace zade {

PlanConcepts PlanConcepts::of(const CHERecord& c, const std::string& grouping) {
  PlanConcepts p;
  p.codes = {c.CONCEPTO, c.CPTO_DEV, c.CPTO_INT};
  p.refund = trim(c.CPTO_DEV);
  // A blank grouping ends here, since it would otherwise match each queue entry whose AGRUPACION
  // is blank.
  std::string group = upper(trim(grouping));
  if (group.empty()) return p;
  // Codes are appended as the queue holds them, without checking for repeats of the class's three.
  for (const QcadEntry& e : GLO.QCAD.get())
    if (upper(trim(e.AGRUPACION)) == group) p.codes.push_back(e.CONCEPTO);
  return p;
}

}  // namespace zade
