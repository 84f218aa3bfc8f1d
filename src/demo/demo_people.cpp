// The demo company's people: employees, their savings plans with two years of payroll
// accumulations, and their loans with the deductions of each period.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "demo/demo_internal.h"
#include "records.h"
#include "suite/core/text.h"

namespace zade::demo {

namespace {

// Draws employees at random from the catalog and writes them with their savings plans, monthly
// accumulations and loans. loadPeople runs person() for each index, which creates the employee,
// then its plans and perhaps its loans, and the rows leave through the streamed writers held by
// People. The draws come from one shared Rng, so adding, removing or reordering a draw changes
// what is generated after it. Sequence numbers and totals are kept in the caller's Counters.
// People::finish() has to run after the last person, or rows still in the buffers are not sent.
const std::vector<std::string> kMen = {
    "José",    "Juan Carlos", "Andrés",  "Luis",     "Carlos",  "Jorge",    "Sebastián", "Julián",  "Óscar",
    "Héctor",  "Germán",      "Iván",    "Raúl",     "Ramón",   "Joaquín",  "Martín",    "Nicolás", "Tomás",
    "Simón",   "Matías",      "Agustín", "Fabián",   "Rubén",   "Jesús",    "Álvaro",    "Efraín",  "Hernán",
    "Darío",   "Jhon Fredy",  "Wílmer",  "Édgar",    "Rodrigo", "Mauricio", "Alejandro", "Felipe",  "Santiago",
    "Gonzalo", "Esteban",     "Camilo",  "Emiliano", "Benjamín"};
const std::vector<std::string> kWomen = {
    "María",   "Ana María", "Lucía",    "Sofía",     "Valentina", "Camila",  "Mónica",  "Ángela",   "Inés",
    "Beatriz", "Patricia",  "Mariana",  "Verónica",  "Natalia",   "Jimena",  "Raquel",  "Begoña",   "Nuria",
    "Pilar",   "Rocío",     "Susana",   "Estefanía", "Luz Marina", "Gloria", "Yolanda", "Martha",   "Adriana",
    "Daniela", "Carolina",  "Paola",    "Lorena",    "Sandra",    "Noemí",   "Leonor",  "Dolores",  "Ximena",
    "Belén",   "Maribel",   "Marisol",  "Zoraida",   "Eugenia"};
const std::vector<std::string> kSurnames = {
    "Muñoz",    "Peña",      "Núñez",     "Ibáñez",   "Yáñez",     "Ordóñez",   "Castañeda", "Zúñiga",   "Avendaño",
    "Londoño",  "Saldaña",   "Maldonado", "García",   "Rodríguez", "Martínez",  "López",     "González", "Pérez",
    "Sánchez",  "Ramírez",   "Gómez",     "Díaz",     "Hernández", "Jiménez",   "Álvarez",   "Ruiz",     "Vásquez",
    "Rincón",   "Suárez",    "Gutiérrez", "Méndez",   "Cárdenas",  "Quiñones",  "Beltrán",   "Bermúdez", "Galván",
    "Ospina",   "Restrepo",  "Cardona",   "Arango",   "Valencia",  "Mejía",     "Hoyos",     "Botero",   "Echeverri",
    "Gaviria",  "Uribe",     "Salazar",   "Duque",    "Toro",      "Parra",     "Rojas",     "Vargas",   "Moreno",
    "Castro",   "Ortiz",     "Rubio",     "Marín",    "Serrano",   "Guzmán",    "Cortés",    "Garzón",   "Patiño",
    "Pineda",   "Montaño",   "Villegas",  "Acuña",    "Bolaños",   "Cañas",     "Escobar",   "Ríos",     "Agudelo"};

std::string two(int v) { return zeroFill(v, 2); }

// Rounds to the nearest thousand, halves away from zero: 83,333 gives 83,000 and 1,500 gives
// 2,000. A positive value under 500 becomes 0.
double round1000(double v) { return std::round(v / 1000.0) * 1000.0; }

// Draws a number below the sum of the weights and walks the list, subtracting each weight until
// the draw falls inside one. With weights 5, 3 and 2, a draw of 6 passes the first, becomes 1 and
// picks the second. The list must not be empty, because the fallback reads its last element.
template <class T> const T& weighted(Rng& rng, const std::vector<T>& v) {
  int total = 0;
  for (const auto& x : v) total += x.weight;
  int r = rng.below(total);
  for (const auto& x : v) {
    if (r < x.weight) return x;
    r -= x.weight;
  }
  return v.back();
}

// A day inside the month `back` months before the open one, never after today.
Date dayIn(const Catalog& c, Rng& rng, int back) {
  Date first = c.firstDay(back), last = std::min<Date>(c.lastDay(back), today());
  if (last < first) last = first;
  return first + rng.below(last - first + 1);
}

// Keeps references to the caller's catalog, generator and counters, so those must outlive it. The
// references are declared before the writers, and loadPeople fills them by position.
struct People {
  const Catalog& c;
  Rng& rng;
  Counters& n;
  // Nothing here reads what it wrote, so the rows are streamed.
  BulkInsert emp{EMPRecord::def(), true}, ahe{AHERecord::def(), true}, acu{ACURecord::def(), true},
      msp{MSPRecord::def(), true}, pcd{PCDRecord::def(), true};

  void finish() {
    for (BulkInsert* b : {&emp, &ahe, &acu, &msp, &pcd}) b->finish();
  }

  // The period of a month in which the payroll deducts savings and loans: the only period of
  // a monthly payroll, the second fortnight of a fortnightly one.
  std::string payPeriod(const EMPRecord& e) const { return e.TIPO_NOM == "02" ? "02" : "01"; }

  // Writes one accumulation dated on the last day of its month. The value is stored as given,
  // positive for refunds too; the concept marks the direction, and plan() adjusts the balance
  // itself.
  void accumulate(const EMPRecord& e, const std::string& cpto, int back, double value) {
    int y, m;
    c.monthOf(back, y, m);
    ACURecord r;
    r.CNSACU = static_cast<int32_t>(++n.acuSeq);
    r.EMPLEADO = e.EMPLEADO;
    r.CONCEPTO = cpto;
    r.ANO = std::to_string(y);
    r.MES = two(m);
    r.PERIODO = payPeriod(e);
    r.F_P = c.lastDay(back);
    r.F_P_DATE = r.F_P;
    r.VALOR = value;
    r.TIPO_NOM = e.TIPO_NOM;
    r.CLASE_NOM = e.CLASE_NOM;
    acu(r);
    ++n.accumulations;
  }

  EMPRecord employee(long index) {
    EMPRecord e;
    // Built from the index, so no two employees of a load share a code: index 0 gives 10000001.
    e.EMPLEADO = std::to_string(10000000L + index + 1);
    bool woman = rng.chance(0.48);
    const auto& names = woman ? kWomen : kMen;
    e.NOMBRE = rng.pick(names);
    if (rng.chance(0.35)) {
      std::string second = rng.pick(names);
      // A second name is added only if it differs from the first and is a single word, so "Lucía"
      // may gain "Inés" but not "Ana María".
      if (second != e.NOMBRE && second.find(' ') == std::string::npos) e.NOMBRE += " " + second;
    }
    e.APELLIDO = rng.pick(kSurnames) + " " + rng.pick(kSurnames);
    e.CEDULA = std::to_string(rng.range(10000000, 99999999)) + (rng.chance(0.5) ? std::to_string(rng.range(10, 99)) : "");
    e.COMPANIA = c.company;
    const Payroll& p = weighted(rng, c.payrolls);
    e.TIPO_NOM = p.tipo;
    e.CLASE_NOM = p.clase;
    e.SUELDO = round1000(p.minSalary + rng.unit() * (p.maxSalary - p.minSalary));
    Date now = today();
    // The first four employees joined at least three years ago, which leaves enough months for the
    // suspended and refunded plans that person() gives them. The others joined at least 90 days
    // ago.
    e.F_INGRESO = now - rng.range(index < 4 ? 3 * 365 : 90, 20 * 365);
    if (index >= 4 && rng.chance(0.06)) {
      e.ESTADO = "R";
      // The retirement date is capped at yesterday. It still falls after the joining date, which
      // is at least 90 days old.
      e.F_RETIRO = std::min<Date>(now - 1, e.F_INGRESO + rng.range(60, 3000));
    }
    const auto& d = rng.pick(c.dptos);
    e.AREA = d.second;
    e.DPTO = d.first.code;
    e.CCOSTO = rng.pick(c.ccostos).code;
    e.OFICIO = rng.pick(c.oficios).code;
    e.UBICACION = rng.pick(c.ubicaciones).code;
    e.GRUPO = p.clase == "02" && p.tipo == "01" ? "DIR" : rng.pick(c.grupos).code;
    e.SUBGRUPO = p.tipo == "02" && p.clase == "02" ? "04" : rng.pick(c.subgrupos).code;
    e.PRODUCTO = rng.pick(c.productos).code;
    e.SECCION = rng.pick(c.secciones).code;
    e.SUCURSAL = rng.pick(c.sucursales).code;
    e.PROYECTO = rng.chance(0.3) ? rng.pick(c.proyectos).code : "";
    e.NIVEL = rng.pick(c.niveles).code;
    e.CLASE_EMP = p.tipo == "02" && p.clase == "02" ? "APR" : rng.pick(c.clasesEmp).code;
    e.DIVISION = rng.pick(c.divisiones).code;
    e.SUBDIVISION = rng.pick(c.subdivisiones).code;
    if (rng.chance(0.9)) {
      const auto& b = rng.pick(c.banks);
      e.BANCO = b.first;
      e.SUC_BANCO = rng.pick(b.second);
      e.CTA_BANCO = std::to_string(rng.range(100000, 999999)) + zeroFill(rng.range(0, 99999), 5);
      e.TIPO_CTA = rng.chance(0.75) ? "A" : "C";
    }
    e.REFERENCIA = "FICHA-" + e.EMPLEADO.substr(2);
    return e;
  }

  // One plan with its accumulations. stateKind: 0 active, 1 suspended, 2 refund approved
  // and not paid yet, 3 refunded and paid.
  void plan(const EMPRecord& e, const SavingsClass& k, int stateKind) {
    Date now = today();
    // Created up to five years back, after the employee joined and at least a month ago.
    int oldest = std::min(60, c.monthsBack(e.F_INGRESO));
    // A plan that was suspended or refunded saved for some months first.
    int youngest = stateKind == 0 ? 1 : stateKind == 2 ? 2 : 3;
    // An employee who joined too recently for the requested state gets an active plan instead:
    // with a joining month 2 back, state 3 needs 3 and becomes 0. The state letter and the
    // counters further down use this changed value.
    if (oldest < youngest) stateKind = 0, youngest = 1;
    int createdBack = oldest <= youngest ? youngest : rng.range(youngest, oldest);
    // A day drawn in the joining month can fall before the joining date, so the later of the two
    // is kept.
    Date created = std::max<Date>(dayIn(c, rng, createdBack), e.F_INGRESO);
    AHERecord a;
    a.EMPLEADO = e.EMPLEADO;
    a.CPTO = k.cpto;
    a.CLASE_AHE = k.clase;
    a.N_AHORRO = std::to_string(yearOf(created)) + zeroFill(++n.planSeq, 8);
    a.INDICADOR = "N";
    a.PORC_INTERES = std::round((0.5 + rng.unit() * 3.5) * 100) / 100;
    a.REFERENCIA = e.REFERENCIA;
    // The thresholds split the draws 70, 10, 6, 6, 5 and 3 per cent among the six instalment
    // types. VR_CUOTA changes meaning with the type, an amount for P and a percentage of the
    // salary for %, while monthly is money in every branch and is what the month loop saves.
    int kind = rng.below(100);
    double monthly;
    if (kind < 70) {
      a.TIPO_CUOTA = "P";
      a.VR_CUOTA = 10000.0 * rng.range(2, 50);
      monthly = a.VR_CUOTA;
    } else if (kind < 80) {
      a.TIPO_CUOTA = "%";
      a.VR_CUOTA = rng.range(2, 10);
      monthly = round1000(e.SUELDO * a.VR_CUOTA / 100);
    } else if (kind < 86) {
      a.TIPO_CUOTA = "E";
      a.VR_CUOTA = 50000.0 * rng.range(2, 20);
      monthly = a.VR_CUOTA;
    } else if (kind < 92) {
      a.TIPO_CUOTA = "D";
      a.VR_CUOTA = rng.range(1, 3);
      // A salary of 1,500,000 and a VR_CUOTA of 2 give 1,500,000 / 30 * 2 = 100,000.
      monthly = round1000(e.SUELDO / 30 * a.VR_CUOTA);
    } else if (kind < 97) {
      a.TIPO_CUOTA = "C";
      a.CPTO_ASOC = rng.chance(0.5) ? "0030" : "0010";
      a.VR_CUOTA = rng.range(5, 20);
      // Dividing by 200 takes the percentage over half the salary: 2,000,000 with a VR_CUOTA of 10
      // gives 100,000.
      monthly = round1000(e.SUELDO * a.VR_CUOTA / 200);
    } else {
      a.TIPO_CUOTA = "H";
      a.VR_CUOTA = rng.range(1, 5);
      monthly = round1000(e.SUELDO * 0.02 * a.VR_CUOTA);
    }

    // Months with payroll deductions: from creation (at most 24 back) until the state ends them.
    int firstBack = std::min(createdBack - (createdBack > 1 ? 1 : 0), 24);
    // Deductions start the month after creation, except for a plan created one month back, which
    // starts in that same month. So createdBack 10 starts at 9, 1 starts at 1, and 40 is cut to
    // 24.
    if (firstBack < 1) firstBack = 1;
    int stopBack = 0;  // deductions run while back > stopBack
    Date stateDate = created;
    if (stateKind == 1) {
      // A suspended plan was created at least 3 months back, so firstBack is 2 or more and the
      // upper bound leaves at least one month of deductions. With firstBack 9 and stopBack 4, the
      // loop covers months 9 to 5.
      stopBack = rng.range(1, std::max(1, firstBack - 1));
      stateDate = dayIn(c, rng, stopBack);
    } else if (stateKind == 2) {
      // An approval still waiting for payment is recent, in the open month or the one before. With
      // firstBack 1 the only choice is 0, so the plan still saves once.
      stopBack = rng.range(0, std::min(1, firstBack - 1));
      stateDate = dayIn(c, rng, stopBack);
    } else if (stateKind == 3) {
      stopBack = rng.range(1, std::min(12, std::max(1, firstBack - 1)));
      stateDate = dayIn(c, rng, stopBack);
    }
    if (stateDate < created) stateDate = created;
    // States 2 and 3 share the letter D; the balance tells them apart, since it stays in ACUMULADO
    // for 2 and is cleared for 3 once the refund is written.
    a.ESTADO = stateKind == 0 ? "A" : stateKind == 1 ? "S" : "D";
    a.F_DEPOSITO = stateDate;

    double balance = 0;
    bool partialRefund = stateKind == 0 && rng.chance(0.05);
    // The loop only visits values of back above 0, so -1 means that no month matches.
    int refundAt = partialRefund ? rng.range(1, firstBack) : -1;
    // Runs from the oldest month to the newest because interest and refunds depend on the balance
    // built so far. The plan row is written after the loop, when its balance and last saving date
    // are known.
    for (int back = firstBack; back > stopBack; --back) {
      // An E plan saves in its first month and whenever back is a multiple of 4: starting at 9 and
      // running to the end, it saves at 9, 8 and 4.
      bool saves = a.TIPO_CUOTA != "E" || back % 4 == 0 || back == firstBack;
      if (saves && monthly > 0) {
        accumulate(e, k.cpto, back, monthly);
        balance += monthly;
        a.F_ULT_AHOR = c.lastDay(back);
        if (!k.extra.empty()) {
          // The matching contribution is half the instalment and goes into the same balance, under
          // its own concept: 50,000 saved adds 25,000 more.
          double match = round1000(monthly / 2);
          accumulate(e, k.extra, back, match);
          balance += match;
        }
      }
      int y, m;
      c.monthOf(back, y, m);
      if ((m == 6 || m == 12) && balance > 0) {
        // June and December add interest on the balance, this month's saving included. The rate
        // applies whole each time, not in proportion to the months: 1,200,000 at 2.5 gives 30,000.
        double interest = std::round(balance * a.PORC_INTERES / 100);
        accumulate(e, k.interest, back, interest);
        balance += interest;
      }
      if (back == refundAt && balance > 0) {
        // Taken after this month's saving and interest, and rounded: a balance of 731,000 refunds
        // 219,000 and keeps 512,000.
        double part = round1000(balance * 0.3);
        accumulate(e, k.refund, back, part);
        balance -= part;
      }
    }
    if (stateKind == 3 && balance > 0) {
      // The refund run paid the balance: the payroll shows it under the refund concept.
      accumulate(e, k.refund, stopBack, balance);
      balance = 0;
    }
    a.ACUMULADO = balance;
    ahe(a);
    ++n.plans;
    ++n.byState[stateKind];
    (void)now;
  }

  // Tries one or two loans and writes a deduction for each month up to the one before the open
  // month, or until the debt is paid. A class drawn a second time is skipped, not redrawn, so two
  // tries may leave one loan.
  void loans(const EMPRecord& e) {
    int count = rng.chance(0.75) ? 1 : 2;
    std::vector<int> used;
    for (int i = 0; i < count; ++i) {
      int cls = rng.below(static_cast<int>(c.loanClasses.size()));
      if (std::find(used.begin(), used.end(), cls) != used.end()) continue;
      used.push_back(cls);
      int back = rng.range(1, 26);
      MSPRecord l;
      l.CLASE_PRE = c.loanClasses[cls].code;
      l.N_PRESTAMO = zeroFill(++n.loanSeq, 8);
      l.EMPLEADO = e.EMPLEADO;
      l.F_PRESTAMO = dayIn(c, rng, back);
      l.VR_PRESTAMO = 500000.0 * rng.range(2, 60);
      int months = rng.pick(std::vector<int>{12, 24, 36, 48});
      l.VR_CUOTA = round1000(l.VR_PRESTAMO / months);
      double balance = 0;
      int number = 0;
      for (int b = back; b >= 1; --b) {
        PCDRecord d;
        d.CLASE_PRE = l.CLASE_PRE;
        d.N_PRESTAMO = l.N_PRESTAMO;
        d.EMPLEADO = e.EMPLEADO;
        int y, m;
        c.monthOf(b, y, m);
        d.ANO_PRO = std::to_string(y);
        d.MES_PRO = two(m);
        d.PERIODO = payPeriod(e);
        d.TIPO_NOM = e.TIPO_NOM;
        d.CLASE_NOM = e.CLASE_NOM;
        d.SALDO_ANT = balance;
        // The first row charges the whole loan and already takes an instalment; later rows only
        // take instalments. For 1,000,000 over 12 months the instalment is 83,000 and the first
        // row leaves 917,000.
        d.VR_DEBITO = b == back ? l.VR_PRESTAMO : 0;
        double owed = balance + d.VR_DEBITO;
        // The last instalment is cut to what is owed, so the balance ends at 0 and does not go
        // negative.
        d.VR_CREDITO = std::min(owed, l.VR_CUOTA);
        d.DESCRIPCION = "Cuota " + std::to_string(++number) + " de " + std::to_string(months);
        pcd(d);
        ++n.deductions;
        balance = owed - d.VR_CREDITO;
        if (balance <= 0) break;
      }
      // The loan row follows its deductions because its balance and state come from them.
      l.SALDO = balance;
      l.ESTADO = balance > 0 ? "A" : "C";
      msp(l);
      ++n.loans;
    }
  }

  void person(long index) {
    EMPRecord e = employee(index);
    emp(e);
    ++n.employees;
    bool retired = e.ESTADO == "R";
    // The first plans of the company cover every state, so even a tiny company shows them all.
    int plans;
    if (index < 4) plans = 1;
    else {
      int r = rng.below(100);
      // Gives no plan to 30 per cent, one to 45, two to 20 and three to 5.
      plans = r < 30 ? 0 : r < 75 ? 1 : r < 95 ? 2 : 3;
    }
    std::vector<std::string> taken;
    for (int i = 0; i < plans; ++i) {
      const SavingsClass* k = &weighted(rng, c.classes);
      // Redraws up to eight times for a class the employee does not have yet. If none turns up,
      // the check after the loop drops this plan, so a short list of classes means fewer plans,
      // not repeated ones.
      for (int tries = 0; tries < 8 && std::find(taken.begin(), taken.end(), k->clase) != taken.end(); ++tries)
        k = &weighted(rng, c.classes);
      if (std::find(taken.begin(), taken.end(), k->clase) != taken.end()) continue;
      taken.push_back(k->clase);
      int state;
      // For the first four the index is the state itself. Retired employees are given only the two
      // refund states, although plan() may fall back to active if they joined too recently.
      if (index < 4) state = static_cast<int>(index);
      else if (retired) state = rng.chance(0.6) ? 3 : 2;
      else {
        int r = rng.below(100);
        state = r < 76 ? 0 : r < 86 ? 1 : r < 93 ? 2 : 3;
      }
      plan(e, *k, state);
    }
    if (!retired && rng.chance(0.18)) loans(e);
  }
};

}  // namespace

void loadPeople(const Catalog& c, Rng& rng, int employees, Counters& n) {
  People p{c, rng, n};
  int shown = 0;
  for (long i = 0; i < employees; ++i) {
    p.person(i);
    int pct = static_cast<int>((i + 1) * 100 / employees);
    // Prints when the percentage enters a new ten and once more for the last employee: with 1000
    // employees the first line comes at 100. With zero employees the loop is skipped and the
    // division above is not reached.
    if (pct / 10 > shown / 10 || i + 1 == employees) {
      shown = pct;
      std::cout << "  empleados: " << pct << "% (" << (i + 1) << " de " << employees << ")" << std::endl;
    }
  }
  p.finish();
}

}  // namespace zade::demo
