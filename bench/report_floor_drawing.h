// The drawing of the reports' floors (bench_reports.cpp's and bench_growth.cpp's): text runs set
// with pango on a cairo PDF surface in the fonts the renderer uses, right and centred texts
// measured to place them, a logo as an image surface of its size carried once, lines stroked;
// no display lists, no fitting, no page files, no drawing process. Places are in thousandths
// of an inch from the page's top left corner, as the report layouts give them.
#pragma once
#include <map>
#include <string>

#include "suite/report/page.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace zade::bench {

class FloorPdf {
 public:
  // A letter-size PDF at `path`.
  explicit FloorPdf(const std::string& path);
  ~FloorPdf();  // completes the file
  FloorPdf(const FloorPdf&) = delete;
  FloorPdf& operator=(const FloorPdf&) = delete;

  void startPage();  // white paper, black ink
  void logo(int x, int y, int w, int h);
  // The text less the blanks that only pad it away from its alignment, as the renderer draws it.
  void text(const std::string& t, int x, int y, int w, double size, bool bold, report::Align a);  // size: points
  void line(int x, int y, int w, int pen = 10);  // a level line
  void endPage();

 private:
  PangoFontDescription* font(double size, bool bold);
  cairo_surface_t* surface_;
  cairo_t* cr_;
  PangoLayout* layout_;
  cairo_surface_t* logo_;
  std::map<int, PangoFontDescription*> fonts_;  // size in pango units * 2 + bold
};

}  // namespace zade::bench
