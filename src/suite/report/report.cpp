/*
 * Builds report definitions band by band and lays them out as pages of drawing operations. A
 * caller fills the bands with controls, then calls print() once per row and close() at the end.
 * print() compares the group values with those of the row before, prints the footers and headers a
 * change calls for, adds the row to the totals and places the detail band; a finished page goes to
 * the sink. Totals and held footer values live in the definition's own controls, so printing
 * changes them, and the order of page break, tally and placing decides which page or group a row
 * counts for.
 */
#include "suite/report/report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "suite/core/metrics.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"

namespace zade::report {

namespace {
// A control of the band at its place, with what every kind shares.
ReportControl& addControl(Band& b, ReportControl::Type type, const std::string& name, const std::string& picture,
                          Rect at, Align a) {
  ReportControl c;
  c.type = type;
  c.name = name;
  c.picture = picture;
  c.at = at;
  c.align = a;
  b.controls.push_back(std::move(c));
  return b.controls.back();
}
}  // namespace

ReportControl& Band::string(const std::string& name, const std::string& text, Rect at, Align a) {
  ReportControl& c = addControl(*this, ReportControl::String, name, "", at, a);
  c.text = text;
  return c;
}

ReportControl& Band::field(const std::string& name, const std::string& picture, std::function<std::string()> v, Rect at,
                           Align a) {
  ReportControl& c = addControl(*this, ReportControl::Field, name, picture, at, a);
  c.textValue = std::move(v);
  return c;
}

ReportControl& Band::number(const std::string& name, const std::string& picture, std::function<double()> v, Rect at,
                            Align a) {
  ReportControl& c = addControl(*this, ReportControl::Field, name, picture, at, a);
  c.numberValue = std::move(v);
  return c;
}

// A sum is a number field whose function is called by tally(), once for each row it counts, and
// not when the band is printed; shownValue() then shows the accumulated sum.
ReportControl& Band::sum(const std::string& name, const std::string& picture, std::function<double()> v, Rect at,
                         TotalReset reset, const std::string& group) {
  ReportControl& c = number(name, picture, std::move(v), at, Align::Right);
  c.total = TotalKind::Sum;
  c.reset = reset;
  c.resetGroup = group;
  return c;
}

ReportControl& Band::countOf(const std::string& name, const std::string& picture, Rect at, TotalReset reset,
                             const std::string& group) {
  // The function returning 0 is a filler: shownValue() answers with the count before it gets to
  // numberValue, and tally() calls numberValue only for sums.
  ReportControl& c = number(name, picture, [] { return 0.0; }, at, Align::Right);
  c.total = TotalKind::Count;
  c.reset = reset;
  c.resetGroup = group;
  return c;
}

ReportControl& Band::line(Rect at, int pen) {
  ReportControl& c = addControl(*this, ReportControl::Line, "", "", at, ReportControl{}.align);
  c.penWidth = pen;
  return c;
}

ReportControl& Band::box(Rect at, int pen, bool fill) {
  ReportControl& c = addControl(*this, ReportControl::Box, "", "", at, ReportControl{}.align);
  c.penWidth = pen;
  c.fill = fill;
  return c;
}

ReportControl& Band::image(const std::string& name, const std::string& image, Rect at) {
  ReportControl& c = addControl(*this, ReportControl::Image, name, "", at, ReportControl{}.align);
  c.text = image;
  return c;
}

// Controls without a name, such as lines and boxes, are passed over, so an empty name finds
// nothing. The first match wins.
ReportControl* Band::find(const std::string& n) {
  for (auto& c : controls)
    if (!c.name.empty() && upper(c.name) == upper(n)) return &c;
  return nullptr;
}

Band* ReportDef::detail(const std::string& name) {
  for (auto& d : details)
    if (upper(d.name) == upper(name)) return &d;
  return nullptr;
}

Group* ReportDef::group(const std::string& name) {
  for (auto& g : groups)
    if (upper(g.name) == upper(name)) return &g;
  return nullptr;
}

Band* ReportDef::band(const std::string& name) {
  std::string n = upper(name);
  if (upper(pageHeader.name) == n) return &pageHeader;
  if (upper(pageFooter.name) == n) return &pageFooter;
  for (auto& g : groups) {
    if (upper(g.header.name) == n) return &g.header;
    if (upper(g.footer.name) == n) return &g.footer;
  }
  return detail(name);
}

// Goes in printing order: group headers from the outermost in, footers from the innermost out.
// control() relies on this order when two controls share a name.
void ReportDef::forEachControl(const std::function<void(ReportControl&)>& f) {
  for (auto& c : pageHeader.controls) f(c);
  for (auto& g : groups) {
    for (auto& c : g.header.controls) f(c);
  }
  for (auto& d : details)
    for (auto& c : d.controls) f(c);
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    for (auto& c : it->footer.controls) f(c);
  for (auto& c : pageFooter.controls) f(c);
}

namespace {
// How far a turned page moves the layout to the right: to the middle of the wider page.
int turnShift(const ReportDef& d) { return d.landscape ? std::max(0, (d.pageWidth() - d.paperWidth) / 2) : 0; }
}  // namespace

Rect ReportDef::bodyOnPage() const {
  if (!landscape) return body;
  // The margins above and below the body are kept and its height gives way. With a paper height of
  // 11000, a body at 1000 with height 9000 and a turned page 8500 high, the bottom margin is 1000
  // and the height becomes 8500 - 1000 - 1000 = 6500.
  int bottomMargin = paperHeight - (body.y + body.h);
  return {body.x + turnShift(*this), body.y, body.w, std::max(0, pageHeight() - bottomMargin - body.y)};
}

Rect ReportDef::headerOnPage() const {
  if (!landscape) return headerArea;
  return {headerArea.x + turnShift(*this), headerArea.y, headerArea.w, headerArea.h};
}

Rect ReportDef::footerOnPage() const {
  if (!landscape) return footerArea;
  // The footer keeps its distance from the bottom edge: at 10250 on paper 11000 high it lies 750
  // above the edge, so on a page 8500 high it starts at 7750.
  return {footerArea.x + turnShift(*this), pageHeight() - (paperHeight - footerArea.y), footerArea.w, footerArea.h};
}

ReportControl* ReportDef::control(const std::string& name) {
  ReportControl* found = nullptr;
  forEachControl([&](ReportControl& c) {
    if (!found && !c.name.empty() && upper(c.name) == upper(name)) found = &c;
  });
  return found;
}

namespace {
// A number through its picture; when it does not fit, the same picture without its width
// (grouping, decimals, sign and zero fill kept) shows it whole.
std::string numberShown(double v, const Picture& p) {
  std::string s = formatNumber(v, p);
  // A '#' in the result is taken as the sign that the number did not fit. Values that are not
  // finite keep the first result, since more room would not help them.
  if (p.kind != PictureKind::Number || s.find('#') == std::string::npos || !std::isfinite(v)) return s;
  Picture wide = p;
  wide.width = 0;
  wide.blankWhenZero = false;
  return formatNumber(v, wide);
}
}  // namespace

std::string shownValue(const ReportControl& c) {
  if (c.type == ReportControl::String) return c.text;
  // The parsed picture is kept in the control, because this runs for each printed field; comparing
  // parsedFrom notices a picture changed since then.
  if (!c.isParsed || c.parsedFrom != c.picture) {
    c.parsed = Picture::parse(c.picture);
    c.parsedFrom = c.picture;
    c.isParsed = true;
  }
  const Picture& p = c.parsed;
  if (c.total == TotalKind::Count) return c.picture.empty() ? std::to_string(c.count) : numberShown(double(c.count), p);
  if (c.total == TotalKind::Sum) return c.picture.empty() ? numberText(c.sum.value()) : numberShown(c.sum.value(), p);
  if (c.numberValue) {
    double v = c.numberValue();
    return c.picture.empty() ? numberText(v) : numberShown(v, p);
  }
  if (c.textValue) {
    std::string v = c.textValue();
    if (c.picture.empty()) return v;
    // A text no longer in bytes than the picture's width has no more characters either.
    if (p.kind == PictureKind::Text)
      return p.width && v.size() > static_cast<size_t>(p.width) ? utf8Clip(v, p.width) : v;
    if (auto n = parseStoredNumber(v)) return numberShown(*n, p);
    return v;  // not a number: printed as it is rather than as a 0
  }
  return "";
}

ReportEngine::ReportEngine(ReportDef& def, PageSink& sink)
    : def_(def), sink_(sink), body_(def.bodyOnPage()), header_(def.headerOnPage()), footer_(def.footerOnPage()) {
  // One remembered break value per group. print() and openGroupsFrom() index this by group, so the
  // number of groups must not grow after construction.
  lastValues_.resize(def_.groups.size());
}

// Turns a band's visible controls into operations on the current page, with x and y as the band's
// origin. It neither checks for room nor moves the cursor; emit() has to come first, and the
// caller advances.
void ReportEngine::place(Band& b, int x, int y) {
  if (!b.visible) return;
  for (const auto& c : b.controls) {
    if (!c.visible) continue;
    const bool text = c.type == ReportControl::String || c.type == ReportControl::Field;
    // A held value wins over a fresh one: by the time a footer prints, the data may already stand
    // on the next row.
    std::string shown = text ? (c.holding ? c.held : shownValue(c)) : std::string();
    if (text && shown.empty()) continue;
    // Made in its place on the page: every field of every line comes through here.
    DrawOp& o = page_.ops.emplace_back();
    o.x = x + c.at.x;
    o.y = y + c.at.y;
    o.w = c.at.w;
    o.h = c.at.h;
    o.font = c.font;
    o.penWidth = c.penWidth;
    o.fill = c.fill;
    switch (c.type) {
      case ReportControl::String:
      case ReportControl::Field:
        o.kind = DrawOp::Text;
        o.text = std::move(shown);
        o.align = c.align;
        break;
      case ReportControl::Line: o.kind = DrawOp::Line; break;
      case ReportControl::Box: o.kind = DrawOp::Box; break;
      case ReportControl::Image:
        o.kind = DrawOp::Image;
        o.text = c.text;
        break;
    }
  }
}

void ReportEngine::startPage() {
  page_ = Page{};
  // Pages of a report are much alike: room for as many operations as the last one had.
  page_.ops.reserve(lastOps_);
  page_.width = def_.pageWidth();
  page_.height = def_.pageHeight();
  pageOpen_ = true;
  breakPending_ = false;
  // Counted before the header is placed, so the new number is in force while the header's values
  // are worked out. Only the page header repeats here; group headers do not.
  ++pageNumber_;
  cursor_ = body_.y;
  place(def_.pageHeader, header_.x, header_.y);
}

void ReportEngine::endPage() {
  if (!pageOpen_) return;
  // The footer is placed before the page totals are reset, otherwise it would show them as zero.
  place(def_.pageFooter, footer_.x, footer_.y);
  resetTotals(TotalReset::Page, "");
  pageOpen_ = false;
  // Read before the page is moved to the sink, as the moved page no longer tells its size.
  lastOps_ = page_.ops.size();
  sink_.pageDone(std::move(page_), pageNumber_);
  metrics::reportPageMade();
  page_ = Page{};
}

// Makes sure an open page has room for the band, without placing it. With a body from 1000 to
// 10000 and the cursor at 9900, a band 100 high stays and one 200 high moves to a new page. The
// cursor test keeps a band from breaking again at the top of a fresh page.
void ReportEngine::emit(Band& b) {
  if (!b.visible) return;
  if (pageOpen_ && (breakPending_ || b.pageBefore)) endPage();
  if (!pageOpen_) startPage();
  int bottom = body_.y + body_.h;
  // A band that does not fit goes to the next page; one taller than the body still prints
  // alone on a fresh page rather than never.
  if (cursor_ + b.height > bottom && cursor_ > body_.y) {
    endPage();
    startPage();
  }
}

void ReportEngine::printBand(Band& b) {
  if (!b.visible) return;
  emit(b);
  place(b, body_.x, cursor_);
  cursor_ += b.height;
  // The break is only noted and carried out by the next visible band, so a last band with
  // pageAfter leaves no empty page behind it.
  if (b.pageAfter) breakPending_ = true;
}

namespace {

// Names of bands and groups compare regardless of case; ASCII names, which is what reports
// use, without making upper-case copies (the engine compares them for every detail).
bool sameName(const std::string& a, const std::string& b) {
  bool ascii = true;
  for (unsigned char c : a) ascii = ascii && c < 0x80;
  for (unsigned char c : b) ascii = ascii && c < 0x80;
  if (!ascii) return upper(a) == upper(b);
  // Different lengths settle it only because both names are ASCII here, where changing case keeps
  // the byte count.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Every control that keeps a total, in the order forEachControl gives them.
template <class F>
void forEachTotal(ReportDef& d, F f) {
  auto band = [&](Band& b) {
    for (auto& c : b.controls)
      if (c.total != TotalKind::None) f(c);
  };
  band(d.pageHeader);
  for (auto& g : d.groups) band(g.header);
  for (auto& b : d.details) band(b);
  for (auto it = d.groups.rbegin(); it != d.groups.rend(); ++it) band(it->footer);
  band(d.pageFooter);
}

}  // namespace

// Adds one row to the totals. A control with an empty tallyOn counts rows of every detail band;
// otherwise only those named there.
void ReportEngine::tally(const std::string& detail) {
  forEachTotal(def_, [&](ReportControl& c) {
    if (!c.tallyOn.empty()) {
      bool mine = false;
      for (const auto& t : c.tallyOn) mine = mine || sameName(t, detail);
      if (!mine) return;
    }
    ++c.count;
    if (c.total == TotalKind::Sum && c.numberValue) c.sum.add(c.numberValue());
  });
}

// Keeps the footer fields as they read for the row just handled, since a later break is noticed
// only when the data has moved on. Totals are left out: they change only through tally() and
// resetTotals().
void ReportEngine::holdFooterFields() {
  auto hold = [](Band& b) {
    for (auto& c : b.controls)
      if (c.type == ReportControl::Field && c.total == TotalKind::None) {
        c.held = shownValue(c);
        c.holding = true;
      }
  };
  for (auto& g : def_.groups) hold(g.footer);
  hold(def_.pageFooter);
}

void ReportEngine::resetTotals(TotalReset r, const std::string& group) {
  forEachTotal(def_, [&](ReportControl& c) {
    if (c.reset != r) return;
    if (r == TotalReset::Group && !sameName(c.resetGroup, group)) return;
    c.sum.reset();
    c.count = 0;
  });
}

void ReportEngine::openGroupsFrom(size_t level) {
  for (size_t i = level; i < def_.groups.size(); ++i) {
    // Remembered before the header prints, for print() to compare with the next row. A group
    // without a break function keeps an empty value, so it does not start a break itself.
    lastValues_[i] = def_.groups[i].breakValue ? def_.groups[i].breakValue() : "";
    printBand(def_.groups[i].header);
  }
}

void ReportEngine::closeGroupsFrom(size_t level) {
  // Runs from the innermost group out to level: with three groups and level 1, group 2 closes,
  // then group 1. Each total is reset only after its own footer has shown it.
  for (size_t i = def_.groups.size(); i-- > level;) {
    printBand(def_.groups[i].footer);
    resetTotals(TotalReset::Group, def_.groups[i].name);
  }
}

void ReportEngine::print(const std::string& detail) {
  if (closed_) throw std::logic_error("El reporte ya está cerrado");
  // Tries the band used last before searching by name, as rows mostly repeat the same detail. An
  // unknown name throws before anything is printed or counted.
  Band* d = lastDetail_ < def_.details.size() && def_.details[lastDetail_].name == detail ? &def_.details[lastDetail_]
                                                                                           : def_.detail(detail);
  if (!d) throw std::invalid_argument("Banda de detalle inexistente: " + detail);
  lastDetail_ = static_cast<size_t>(d - def_.details.data());
  if (!started_) {
    started_ = true;
    openGroupsFrom(0);
  } else {
    // The outermost changed group decides. If group 0 changes, the inner groups close and reopen
    // too, even when their own values are the same, and need no comparing.
    for (size_t i = 0; i < def_.groups.size(); ++i) {
      std::string v = def_.groups[i].breakValue ? def_.groups[i].breakValue() : "";
      if (v != lastValues_[i]) {
        // The footers of the groups that end show the totals of the rows before this one.
        closeGroupsFrom(i);
        openGroupsFrom(i);
        break;
      }
    }
  }
  // A hidden detail still counts in the totals and refreshes the footer values, which allows
  // reports that print only their summaries.
  if (!d->visible) {
    tally(detail);
    holdFooterFields();
    return;
  }
  emit(*d);
  // Tallied after emit(), because a page break there prints the old page's footer and resets its
  // totals; this row belongs to the new page. Tallied before place(), so a running total in the
  // detail includes its own row.
  tally(detail);
  place(*d, body_.x, cursor_);
  holdFooterFields();
  cursor_ += d->height;
  if (d->pageAfter) breakPending_ = true;
}

// Prints the footers still open and hands over the last page. A second call does nothing, and
// print() throws from then on.
void ReportEngine::close() {
  if (closed_) return;
  if (started_) closeGroupsFrom(0);
  // A report that printed nothing still yields one page, with its page header and footer.
  if (!pageOpen_ && pageNumber_ == 0) startPage();
  endPage();
  closed_ = true;
}

}  // namespace zade::report
