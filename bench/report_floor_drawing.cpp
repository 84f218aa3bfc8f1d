// The reports' floor drawing (report_floor_drawing.h).
#include "report_floor_drawing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace zade {
extern const unsigned char kKorvanJpg[];
extern const std::size_t kKorvanJpgLen;
}  // namespace zade

namespace zade::bench {

namespace {
// A letter page is 8500 by 11000 of these units, which gives the 612 by 792 points of the surface.
constexpr double kPt = 72.0 / 1000.0;  // points per thousandth of an inch
const char kLogoId[] = "bench-logo";

// The pixel size a JPEG's frame header gives.
void jpegSize(const unsigned char* b, size_t n, int& w, int& h) {
  // The scan starts past the two-byte start marker, and the bound keeps the furthest byte read,
  // b[i + 8], inside the data.
  for (size_t i = 2; i + 9 < n && b[i] == 0xFF;) {
    unsigned char m = b[i + 1];
    // Markers C0 to CF are frame headers except C4, C8 and CC, which share the range but carry no
    // size.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      h = (b[i + 5] << 8) | b[i + 6];
      w = (b[i + 7] << 8) | b[i + 8];
      return;
    }
    // A segment's length counts its own two bytes but not the marker's two: a length of 16 moves i
    // from 2 to 20.
    i += 2 + ((size_t(b[i + 2]) << 8) | b[i + 3]);
  }
  throw std::runtime_error("logo sin tamaño");
}
}  // namespace

FloorPdf::FloorPdf(const std::string& path) {
  surface_ = cairo_pdf_surface_create(path.c_str(), 612, 792);
  cr_ = cairo_create(surface_);
  layout_ = pango_cairo_create_layout(cr_);
  PangoContext* ctx = pango_layout_get_context(layout_);
  // At 72 dots per inch a font point equals one unit of the PDF surface, so sizes need no further
  // scaling.
  pango_cairo_context_set_resolution(ctx, 72.0);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(ctx, fo);
  cairo_font_options_destroy(fo);
  // The layout was made before these context changes and has to be told to drop what it worked out
  // from the old settings.
  pango_layout_context_changed(layout_);
  // The PDF takes the JPEG's bytes as they are: its pixels are never drawn here.
  int logoWidth = 0, logoHeight = 0;
  jpegSize(kKorvanJpg, kKorvanJpgLen, logoWidth, logoHeight);
  logo_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, logoWidth, logoHeight);
  // Without a destroy callback cairo only borrows the bytes, so they must outlive the surface.
  cairo_surface_set_mime_data(logo_, CAIRO_MIME_TYPE_JPEG, kKorvanJpg, kKorvanJpgLen, nullptr, nullptr);
  cairo_surface_set_mime_data(logo_, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const unsigned char*>(kLogoId),
                              sizeof kLogoId - 1, nullptr, nullptr);
}

FloorPdf::~FloorPdf() {
  for (auto& [k, d] : fonts_) pango_font_description_free(d);
  g_object_unref(layout_);
  cairo_surface_destroy(logo_);
  cairo_destroy(cr_);
  // Finishing writes the end of the PDF, so it comes after the drawing context is gone.
  cairo_surface_finish(surface_);
  cairo_surface_destroy(surface_);
}

PangoFontDescription* FloorPdf::font(double size, bool bold) {
  int units = static_cast<int>(std::lround(size * PANGO_SCALE));
  // A new key starts as a null pointer, filled in below through the reference; 8.5 points bold is
  // 8704 units and key 17409. The map owns the descriptions until the destructor.
  auto& d = fonts_[units * 2 + (bold ? 1 : 0)];
  if (!d) {
    d = pango_font_description_new();
    pango_font_description_set_family(d, "Liberation Sans");
    pango_font_description_set_size(d, units);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  }
  return d;
}

void FloorPdf::startPage() {
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
}

void FloorPdf::logo(int x, int y, int w, int h) {
  int iw = cairo_image_surface_get_width(logo_), ih = cairo_image_surface_get_height(logo_);
  cairo_save(cr_);
  cairo_translate(cr_, x * kPt, y * kPt);
  // One image pixel becomes a fraction of the box, each axis on its own, so the logo stretches to
  // fill w by h.
  cairo_scale(cr_, w * kPt / iw, h * kPt / ih);
  cairo_set_source_surface(cr_, logo_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr_, 0, 0, iw, ih);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void FloorPdf::text(const std::string& t, int x, int y, int w, double size, bool bold, report::Align a) {
  size_t from = 0, to = t.size();
  if (a != report::Align::Left)
    while (from < to && t[from] == ' ') ++from;
  if (a != report::Align::Right)
    while (to > from && t[to - 1] == ' ') --to;
  if (from == to) return;
  pango_layout_set_font_description(layout_, font(size, bold));
  pango_layout_set_text(layout_, t.data() + from, static_cast<int>(to - from));
  double at = x * kPt;
  if (a != report::Align::Left) {
    PangoRectangle r;
    pango_layout_get_extents(layout_, nullptr, &r);
    double tw = double(r.width) / PANGO_SCALE;
    // With x 1000, w 2000 and a text 40 points wide, right alignment starts at 216 - 40 = 176 and
    // centring at 72 + (144 - 40) / 2 = 124.
    at = a == report::Align::Right ? (x + w) * kPt - tw : x * kPt + (w * kPt - tw) / 2;
  }
  cairo_move_to(cr_, at, y * kPt);
  pango_cairo_show_layout(cr_, layout_);
}

void FloorPdf::line(int x, int y, int w, int pen) {
  // The stroke is centred on y: a pen of 10 is 0.72 points, half above and half below.
  cairo_set_line_width(cr_, pen * kPt);
  cairo_move_to(cr_, x * kPt, y * kPt);
  cairo_line_to(cr_, (x + w) * kPt, y * kPt);
  cairo_stroke(cr_);
}

void FloorPdf::endPage() { cairo_show_page(cr_); }

}  // namespace zade::bench
