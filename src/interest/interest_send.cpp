// Sending the interest to the payroll and undoing it (interest_send.h).
#include "interest/interest_send.h"

#include "records.h"
#include "suite/core/dates.h"
#include "suite/core/money.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"
#include "suite/data/database.h"
#include "suite/data/dialect.h"
#include "suite/data/file_manager.h"
#include "suite/data/prepared.h"
#include "suite/data/query.h"
#include "suite/runtime/shared_vars.h"
#include "suite/services/audit.h"

namespace zade::interest {

namespace {

// Adds a plan's figures to running totals kept in cents.
struct Tally {
  long plans = 0;
  MoneySum interest, withholding;
  void add(const PlanLine& l) {
    ++plans;
    interest += l.result.interest;
    withholding += l.result.withholding;
  }
  // The sums become doubles only here, after the last plan, so two runs over the same lines give
  // equal values and sendToPayroll can compare them exactly.
  Totals totals() const { return {plans, interest.value(), withholding.value()}; }
};

// The values stand in the order of :v0 to :v4 in kPeriodMatch; a change to one needs the same
// change in the other.
std::vector<std::string> periodKey(const Period& p) { return {p.tipo, p.clase, p.ano, p.mes, p.periodo}; }

const char* kPeriodMatch = "TIPO_NOM = :v0 AND CLASE_NOM = :v1 AND ANO = :v2 AND MES = :v3 AND PERIODO = :v4";

AuditDetails periodDetails(const Period& p, const std::string& sending) {
  return {{"periodo", p.text()}, {"envio", sending}};
}

}  // namespace

// Uses the same computation and the same leftOut test as sendToPayroll, so its result can serve
// there as `expected`. A plan without a rate or without interest counts in none of the three
// figures.
Totals computeTotals(const Selection& s, const Settings& settings) {
  Tally t;
  Computation c(s, settings, [&t](const PlanLine& l) {
    if (!l.leftOut()) t.add(l);
  });
  c.runAll();
  return t.totals();
}

bool periodSent(const Period& p, const std::string& sending) {
  fm(TEV).clear();
  TEV.TIPO_NOM = p.tipo;
  TEV.CLASE_NOM = p.clase;
  TEV.ANO = p.ano;
  TEV.MES = p.mes;
  TEV.PERIODO = p.periodo;
  TEV.ENVIO = sending;
  return fm(TEV).fetch("TEVLLAVE1");
}

SendOutcome sendToPayroll(const Selection& s, const Settings& settings, const Totals& expected, Totals& sent) {
  // The outcomes other than Sent return before the commit, so the mark and the novelties inserted
  // by then are dropped with the transaction.
  Transaction tr;
  // The period's mark goes first: its key makes a second sending of the period fail, also one
  // started at the same moment from another window or server.
  fm(TEV).clear();
  TEV.TIPO_NOM = s.period.tipo;
  TEV.CLASE_NOM = s.period.clase;
  TEV.ANO = s.period.ano;
  TEV.MES = s.period.mes;
  TEV.PERIODO = s.period.periodo;
  TEV.ENVIO = settings.sending;
  TEV.F_GENERA = today();
  TEV.USUARIO = GLO.USUARIO.get();
  try {
    fm(TEV).insert();
  } catch (const ConstraintError& e) {
    // Only a repeated key means the period was already sent; another constraint that fails is a
    // real error and goes on to the caller.
    if (e.kind == ConstraintKind::Unique) return SendOutcome::AlreadySent;
    throw;
  }
  Tally t;
  {
    PreparedInsert novelty(NIN.def(), &NIN);
    // The insert takes its values from the NIN buffer, so each row starts from a cleared buffer
    // and no field of the row before it stays behind.
    auto write = [&](const PlanLine& l, const std::string& code, double value) {
      fm(NIN).clear();
      NIN.TIPO_NOM = s.period.tipo;
      NIN.CLASE_NOM = s.period.clase;
      NIN.ANO = s.period.ano;
      NIN.MES = s.period.mes;
      NIN.PERIODO = s.period.periodo;
      NIN.N_AHORRO = l.nAhorro;
      NIN.CONCEPTO = code;
      NIN.EMPLEADO = l.empleado;
      NIN.VALOR = value;
      NIN.ENVIO = settings.sending;
      NIN.F_GENERA = today();
      NIN.USUARIO = GLO.USUARIO.get();
      novelty.insert();
    };
    // Novelties are written while the plans are still being computed, before the totals are known;
    // the checks after the run decide whether they stay.
    Computation c(s, settings, [&](const PlanLine& l) {
      if (l.leftOut()) return;
      t.add(l);
      write(l, l.concepto, l.result.interest);
      // The withholding is a second novelty of the same plan under its own concept. A plan with
      // interest 50000 and withholding 3500 writes two rows but adds 1 to the plans.
      if (l.result.withholding > 0) write(l, l.terms.withholdConcept, l.result.withholding);
    });
    c.runAll();
  }
  sent = t.totals();
  if (sent.plans == 0) return SendOutcome::Nothing;
  // The plan count and both sums must all match exactly: one plan more or less stops the sending
  // even when the money is the same.
  if (!(sent == expected)) return SendOutcome::Changed;
  AuditDetails d = periodDetails(s.period, settings.sending);
  d.push_back({"ahorros", std::to_string(sent.plans)});
  d.push_back({"total", numberText(sent.interest)});
  d.push_back({"retencion", numberText(sent.withholding)});
  writeAudit({audit::kInterestSend, "", "ZADE:WININTERESES", "ok", d});
  tr.commit();
  return SendOutcome::Sent;
}

UndoOutcome undoSending(const Period& p, const Settings& settings, long& removed) {
  // Set before any return, so a refused undo reports 0 novelties.
  removed = 0;
  Transaction tr;
  if (!periodSent(p, settings.sending)) return UndoOutcome::NotSent;
  // The payroll has taken the interest once it accumulated one of the concepts sent for the
  // period: the novelties are then its record and stay.
  std::vector<std::string> binds = periodKey(p), twice = binds;
  // The query names the period twice, for ACU and for NIN, so the five values are repeated to fill
  // :v0 to :v9.
  twice.insert(twice.end(), binds.begin(), binds.end());
  std::vector<std::string> row;
  queryRow("SELECT COUNT(*) FROM ACU WHERE ACU.TIPO_NOM = :v0 AND ACU.CLASE_NOM = :v1 AND ACU.ANO = :v2 AND "
           "ACU.MES = :v3 AND ACU.PERIODO = :v4 AND ACU.CONCEPTO IN (SELECT NIN.CONCEPTO FROM NIN WHERE "
           "NIN.TIPO_NOM = :v5 AND NIN.CLASE_NOM = :v6 AND NIN.ANO = :v7 AND NIN.MES = :v8 AND NIN.PERIODO = :v9)",
           twice, row);
  if (!row.empty() && std::atol(row[0].c_str()) > 0) return UndoOutcome::Accumulated;
  removed = static_cast<long>(execute(std::string("DELETE FROM NIN WHERE ") + kPeriodMatch, binds));
  // The sending code becomes the sixth value, :v5, so only this sending's mark is deleted and the
  // period's marks under other codes stay.
  binds.push_back(settings.sending);
  execute(std::string("DELETE FROM TEV WHERE ") + kPeriodMatch + " AND ENVIO = :v5", binds);
  AuditDetails d = periodDetails(p, settings.sending);
  d.push_back({"novedades", std::to_string(removed)});
  writeAudit({audit::kInterestUndo, "", "ZADE:WININTERESES", "ok", d});
  tr.commit();
  return UndoOutcome::Undone;
}

}  // namespace zade::interest
