// ZADE:RPTINTERESES, the preview of a period's interest before it is sent: one line per plan
// with its rate, the days it held a balance, the balance the method pays on, the interest and
// the withholding; a heading and a subtotal per savings class, a grand total, and the plans
// left out and why. It writes nothing: the window sends what the preview showed.
#include <map>

#include "interest/interest_run.h"
#include "interest/interest_texts.h"
#include "interest/procedures.h"
#include "module/module_vars.h"
#include "records.h"
#include "reports/report_frame.h"
#include "suite/core/money.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/file_manager.h"

namespace zade {

namespace {

using report::Align;
using namespace interest;

struct Col {
  int x, w;
};
// Each column starts 10 after the end of the one before: kEmpleado ends at 20 + 900 = 920 and
// kNombre starts at 930. The last ends at 7120 + 820 = 7940, inside the body's width of 7948, so
// widening one means moving those after it.
constexpr Col kEmpleado{20, 900}, kNombre{930, 2080}, kAhorro{3020, 860}, kClase{3890, 380}, kTasa{4280, 450},
    kDias{4740, 340}, kSaldo{5090, 1110}, kInteres{6210, 900}, kRetencion{7120, 820};

report::Rect at(Col c, int y = 10, int h = 170) { return {c.x, y, c.w, h}; }

// The base class reads the rows of statement() into the AHE buffer and rowStep hands each to the
// computation, which calls take() with finished lines. The bands read the members below when they
// are printed, so a member has to be set before the print that shows it.
class RptIntereses : public ReportFrame {
 public:
  RptIntereses() : ReportFrame("Zade:RptIntereses", Source::DrivingRow) {
    title = "Intereses de Ahorros a Nómina";
    refCaption = "Ref - Zade:RptIntereses";
    pageDescription = "#REPORT,AT(240,1531,7948,8698),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7940,190)";
    exportTitle = "Reporte Intereses de Ahorros";
    // The values of addExportRow in take() follow this order; a column added or moved here must be
    // added or moved there too.
    exportColumns = {{"CLASE_AHE", "@s4"}, {"EMPLEADO", "@s20"}, {"apenmb", "@s35"},   {"N_AHORRO", "@n012"},
                     {"TASA", "@n6.2"},    {"DIAS", "@n4"},      {"SALDO", "@n-17.2"}, {"INTERES", "@n-14"},
                     {"RETENCION", "@n-14"}};
  }

  void buildReport() override {
    layout.paperWidth = 8500;
    layout.paperHeight = 11000;
    // The areas stack down the page: the header ends at 200 + 1331 = 1531, where the body starts,
    // and the body ends at 10229, above the footer at 10260.
    layout.body = {240, 1531, 7948, 8698};
    layout.headerArea = {240, 200, 7948, 1331};
    layout.footerArea = {240, 10260, 7948, 300};
    report::Band& h = layout.pageHeader;
    h.name = "PageHeader";
    h.field("?LOC:PERIODO", "@s80", [this] { return periodCaption_; }, {2000, 760, 3950, 170}, Align::Center);
    auto cap = [&](const char* name, const char* text, Col c, Align a = Align::Left) {
      h.string(name, text, at(c, 1130), a).font.style = report::Bold;
    };
    cap("?Cap:Empleado", "Empleado", kEmpleado);
    cap("?Cap:Nombre", "Apellidos          Nombre", kNombre);
    cap("?Cap:Ahorro", "Ahorro", kAhorro);
    cap("?Cap:Clase", "Clase", kClase);
    cap("?Cap:Tasa", "Tasa", kTasa, Align::Right);
    cap("?Cap:Dias", "Días", kDias, Align::Right);
    cap("?Cap:Saldo", "Saldo", kSaldo, Align::Right);
    cap("?Cap:Interes", "Interés", kInteres, Align::Right);
    cap("?Cap:Retencion", "Retención", kRetencion, Align::Right);
    h.line({0, 1320, 7948, 0});

    report::Band c;
    c.name = "Clase";
    c.height = 260;
    c.field("?LOC:CLASE", "@s120", [this] { return classCaption_; }, {20, 40, 7900, 190}).font.style = report::Bold;
    layout.details.push_back(std::move(c));

    report::Band l;
    l.name = "Line";
    l.height = 190;
    l.field("?AHE:EMPLEADO", "@s20", [this] { return line_.empleado; }, at(kEmpleado));
    l.field("?GLO:APENMB", "@s35", [] { return ZGLO.APENMB.get(); }, at(kNombre));
    l.field("?AHE:N_AHORRO", "@s12", [this] { return line_.nAhorro; }, at(kAhorro));
    l.field("?AHE:CLASE_AHE", "@s4", [this] { return line_.clase; }, at(kClase));
    l.number("?AHE:PORC_INTERES", "@n6.2", [this] { return line_.percent; }, at(kTasa));
    l.number("?LOC:DIAS", "@n4", [this] { return double(line_.result.days); }, at(kDias));
    l.number("?LOC:SALDO", "@n-17.2", [this] { return line_.result.balance; }, at(kSaldo));
    l.number("?LOC:INTERES", "@n-14", [this] { return line_.result.interest; }, at(kInteres));
    l.number("?LOC:RETENCION", "@n-14", [this] { return line_.result.withholding; }, at(kRetencion));
    layout.details.push_back(std::move(l));

    report::Band s;
    s.name = "Subtotal";
    s.height = 300;
    // The rule spans the two money columns, from 6210 to the end of kRetencion at 7940, a width of
    // 1730.
    s.line({kInteres.x, 20, kRetencion.x + kRetencion.w - kInteres.x, 0});
    s.field("?LOC:TOTALTEXTO", "@s80", [this] { return totalCaption_; }, {kNombre.x, 60, 4000, 190}).font.style =
        report::Bold;
    // The interest total gets a box wider than its column, from 5290 to 7100, because sums need
    // more digits than one plan's interest; it still ends before kRetencion at 7120.
    s.number("?LOC:TOTINTERES", "@n-17", [this] { return totalInterest_; }, {kSaldo.x + 200, 60, 1810, 190})
        .font.style = report::Bold;
    s.number("?LOC:TOTRETENCION", "@n-14", [this] { return totalWithholding_; }, at(kRetencion, 60)).font.style =
        report::Bold;
    layout.details.push_back(std::move(s));

    report::Band o;
    o.name = "Excluidos";
    o.height = 220;
    o.field("?LOC:EXCLUIDOS", "@s160", [this] { return leftOutCaption_; }, {20, 20, 7900, 190});
    layout.details.push_back(std::move(o));
  }

  std::string statement() override {
    Selection& s = currentSelection();
    periodCaption_ = "Periodo " + s.period.text() + " del " + formatNumber(s.period.start, "@d6.") + " al " +
                     formatNumber(s.period.end, "@d6.");
    // The computation keeps a reference to the selection, not a copy, so it relies on the
    // session's selection staying in place until afterRows.
    computation_ = std::make_unique<Computation>(s, Settings::read(), [this](const PlanLine& l) { take(l); });
    return computation_->planQuery();
  }

  // A row seldom prints at once: the lines of an employee come out when a row of another employee
  // or class arrives, or at finish().
  void rowStep() override { computation_->plan(); }

  void afterRows() override {
    // The last employee's lines are still held here. They must come out before closeClass, or they
    // would be missing from the last class's subtotal and from the grand total.
    computation_->finish();
    computation_.reset();
    closeClass();
    if (plans_ + leftOut_.size() == 0) return;
    // The grand total prints through the same band as the class subtotals, so its caption and sums
    // are set only after closeClass has printed the last class.
    totalCaption_ = "Total general: " + std::to_string(plans_) + (plans_ == 1 ? " ahorro" : " ahorros");
    totalInterest_ = grandInterest_.value();
    totalWithholding_ = grandWithholding_.value();
    print("Subtotal");
    size_t out = 0;
    std::string why;
    // The map gives the reasons in alphabetical order. With 3 plans without balance and 2 without
    // rate the line reads "Ahorros sin interés: 5 (Sin saldo: 3, Tasa en cero: 2)".
    for (const auto& [text, n] : leftOut_) {
      out += n;
      why += (why.empty() ? "" : ", ") + text + ": " + std::to_string(n);
    }
    if (out > 0) {
      leftOutCaption_ = "Ahorros sin interés: " + std::to_string(out) + " (" + why + ")";
      print("Excluidos");
    }
  }

 private:
  void take(const PlanLine& l) {
    // The plans come ordered by class, so a new code means the class before it is complete. For
    // the first plan closeClass prints nothing, since no heading has been shown.
    if (l.clase != openClass_) {
      closeClass();
      openClass_ = l.clase;
      CHE.CLASE_AHE = l.clase;
      std::string name = fm(CHE).fetch() ? trim(CHE.DESCRIPCION) : std::string();
      classCaption_ = "Clase " + l.clase + "  " + name + "  -  " + termsText(l.terms);
      classShown_ = false;
    }
    if (l.leftOut()) {
      ++leftOut_[leftOutText(l.percent, l.result.reason)];
      return;
    }
    // The heading waits for the first plan that earns interest, so a class whose plans are all
    // left out shows neither heading nor subtotal.
    if (!classShown_) {
      print("Clase");
      classShown_ = true;
    }
    // The line and the name are set before the print because the band's fields read them at that
    // moment.
    line_ = l;
    employeeName(l.empleado);
    print("Line");
    ++classPlans_;
    ++plans_;
    classInterest_ += l.result.interest;
    classWithholding_ += l.result.withholding;
    grandInterest_ += l.result.interest;
    grandWithholding_ += l.result.withholding;
    addExportRow({l.clase, l.empleado, ZGLO.APENMB.get(), l.nAhorro, numberText(l.percent),
                  std::to_string(l.result.days), numberText(l.result.balance), numberText(l.result.interest),
                  numberText(l.result.withholding)});
    if (toTextFile())
      textLine(l.empleado + "," + trim(ZGLO.APENMB.get()) + "," + l.nAhorro + "," + l.clase + "," +
               numberText(l.percent) + "," + std::to_string(l.result.days) + "," + lineAmount(l.result.balance) +
               "," + lineAmount(l.result.interest) + "," + lineAmount(l.result.withholding) + ",");
  }

  void closeClass() {
    // classShown_ also says that at least one line was printed, so a subtotal never stands without
    // its heading.
    if (classShown_) {
      totalCaption_ = "Total clase " + openClass_ + ": " + std::to_string(classPlans_) +
                      (classPlans_ == 1 ? " ahorro" : " ahorros");
      totalInterest_ = classInterest_.value();
      totalWithholding_ = classWithholding_.value();
      print("Subtotal");
    }
    classShown_ = false;
    classPlans_ = 0;
    classInterest_.reset();
    classWithholding_.reset();
  }

  // The plans of one employee come together: the name is read once for them.
  void employeeName(const std::string& code) {
    if (code == nameOf_) return;
    nameOf_ = code;
    fm(EMP).clear();
    EMP.EMPLEADO = code;
    // An employee not found leaves a cleared record, so the line prints a blank name instead of
    // one left from another employee.
    if (!fm(EMP).fetch()) fm(EMP).clear();
    ZGLO.APENMB = utf8Clip(upper(trim(EMP.APELLIDO)) + " " + upper(trim(EMP.NOMBRE)), 35);
  }

  std::unique_ptr<Computation> computation_;
  PlanLine line_;
  std::string periodCaption_, classCaption_, totalCaption_, leftOutCaption_;
  // openClass_ keeps its code after closeClass, which needs it for the subtotal's caption; nameOf_
  // is the employee whose name ZGLO.APENMB holds.
  std::string openClass_, nameOf_;
  bool classShown_ = false;
  long classPlans_ = 0, plans_ = 0;
  MoneySum classInterest_, classWithholding_, grandInterest_, grandWithholding_;
  double totalInterest_ = 0, totalWithholding_ = 0;
  std::map<std::string, size_t> leftOut_;
};

}  // namespace

void Zade_RptIntereses() {
  // A new object for each run starts the sums, the counts and the left-out reasons from zero.
  RptIntereses r;
  r.run();
}

}  // namespace zade
