// The report model and its controller. A report is bands of controls placed in thousandths of
// an inch: the page header and footer at their own areas of the paper, and inside the body
// the group headers and footers (each group breaks when its value changes) and the details,
// stacked one under the other. Totals (sum and count) tally the details and restart per
// group, per page or never. The engine paginates on the report's paper and hands each
// finished page, as a display list, to a sink; it keeps nothing of earlier pages.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "suite/core/money.h"
#include "suite/core/pictures.h"
#include "suite/report/page.h"

namespace zade::report {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

enum class TotalKind { None, Sum, Count };
enum class TotalReset { Never, Group, Page };

struct ReportControl {
  enum Type { String, Field, Line, Box, Image } type = String;
  std::string name;  // "?STRPGN", "?LOGO"
  Rect at;           // inside its band (page header and footer: inside their area)
  std::string text;  // strings; images: the image's name or file
  std::string picture;
  Font font;
  Align align = Align::Left;
  bool visible = true;
  int penWidth = 10;
  bool fill = false;
  // Fields: the shown value, read when the band prints. A text value goes through a text
  // picture; a number value (amounts, day numbers, times) through any other picture.
  std::function<std::string()> textValue;
  std::function<double()> numberValue;
  // Totals: what they add up and when they start again.
  TotalKind total = TotalKind::None;
  TotalReset reset = TotalReset::Never;
  std::string resetGroup;             // TotalReset::Group: the group whose footer restarts it
  std::vector<std::string> tallyOn;   // details that add to it; empty: every detail
  MoneySum sum;  // in whole cents, as every sum of amounts
  long long count = 0;
  // Footers: the field's text at the last detail printed, shown in place of its value then.
  // A footer prints once the next row is loaded, but it closes the rows before it.
  std::string held;
  bool holding = false;
  // The picture as last parsed and the text it was parsed from: a report shows each control
  // thousands of times through the same picture.
  mutable Picture parsed;
  mutable std::string parsedFrom;
  mutable bool isParsed = false;
};

struct Band {
  std::string name;
  int height = 0;                 // thousandths of an inch
  std::vector<ReportControl> controls;
  bool pageAfter = false;         // a new page starts after the band, when more follows
  bool pageBefore = false;
  bool visible = true;

  ReportControl& string(const std::string& name, const std::string& text, Rect at, Align a = Align::Left);
  ReportControl& field(const std::string& name, const std::string& picture, std::function<std::string()> v, Rect at,
                       Align a = Align::Left);
  ReportControl& number(const std::string& name, const std::string& picture, std::function<double()> v, Rect at,
                        Align a = Align::Right);
  ReportControl& sum(const std::string& name, const std::string& picture, std::function<double()> v, Rect at,
                     TotalReset reset, const std::string& group = "");
  ReportControl& countOf(const std::string& name, const std::string& picture, Rect at, TotalReset reset,
                         const std::string& group = "");
  ReportControl& line(Rect at, int pen = 10);
  ReportControl& box(Rect at, int pen = 10, bool fill = false);
  ReportControl& image(const std::string& name, const std::string& image, Rect at);
  ReportControl* find(const std::string& name);
};

struct Group {
  std::string name;
  std::function<std::string()> breakValue;  // the group closes when it changes
  Band header, footer;
};

struct ReportDef {
  int paperWidth = 8500, paperHeight = 11000;
  bool landscape = false;
  Rect body{354, 1833, 7781, 8656};
  Rect headerArea{354, 200, 7781, 1600};  // the page header's area
  Rect footerArea{354, 10500, 7781, 300}; // the page footer's area
  Band pageHeader, pageFooter;
  std::vector<Group> groups;               // outermost first
  std::vector<Band> details;

  Band* detail(const std::string& name);
  Band* band(const std::string& name);     // any band by name (headers, footers, details)
  Group* group(const std::string& name);
  ReportControl* control(const std::string& name);
  // Every control of every band, first to last (font changes).
  void forEachControl(const std::function<void(ReportControl&)>& f);
  int pageWidth() const { return landscape ? paperHeight : paperWidth; }
  int pageHeight() const { return landscape ? paperWidth : paperHeight; }
  // The areas as printed. The layout is drawn for the paper upright; on a turned page the
  // header keeps its top, the footer its distance from the bottom and the body both margins
  // (so it holds fewer lines), and the whole moves to the middle of the wider page.
  Rect bodyOnPage() const;
  Rect headerOnPage() const;
  Rect footerOnPage() const;
};

// Where finished pages go. A sink may write them to disk; the page's number is from 1.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void pageDone(Page&& page, int number) = 0;
};

// A sink that keeps pages in memory (tests, small reports).
class MemorySink : public PageSink {
 public:
  std::vector<Page> pages;
  void pageDone(Page&& page, int) override { pages.push_back(std::move(page)); }
};

// Text shown for a control's value through its picture. A number never shows as '#': one too
// large for its picture shows whole, in the picture's style, wider than the picture (the
// renderer fits it into its place).
std::string shownValue(const ReportControl& c);

class ReportEngine {
 public:
  ReportEngine(ReportDef& def, PageSink& sink);
  // Prints a detail band: breaks the groups whose values changed first (their footers, then
  // the new headers), then the detail, tallying the totals. Throws when the detail is unknown.
  void print(const std::string& detail);
  // Prints any band by name in the flow (a band the report prints on its own).
  void printBand(Band& b);
  // Closes the open groups and the last page. A report with no detail still gets one page,
  // with its header and footer, so that the preview has something to show.
  void close();
  int pages() const { return pageNumber_; }
  bool closed() const { return closed_; }

 private:
  void startPage();
  void endPage();
  void place(Band& b, int x, int y);
  void emit(Band& b);        // in the body, paginating
  void tally(const std::string& detail);
  void holdFooterFields();
  void resetTotals(TotalReset r, const std::string& group);
  void openGroupsFrom(size_t level);
  void closeGroupsFrom(size_t level);
  ReportDef& def_;
  PageSink& sink_;
  Page page_;
  bool pageOpen_ = false, breakPending_ = false, closed_ = false, started_ = false;
  int pageNumber_ = 0;
  size_t lastOps_ = 0;  // operations of the last page finished
  int cursor_ = 0;  // next free y inside the body
  Rect body_, header_, footer_;  // the areas on the page as printed
  std::vector<std::string> lastValues_;
  size_t lastDetail_ = 0;  // the detail printed last, looked up first
};

}  // namespace zade::report
