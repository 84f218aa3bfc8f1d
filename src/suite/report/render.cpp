#include "suite/report/render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <jpeglib.h>
#include <png.h>
#include <pango/pangocairo.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "suite/core/log.h"
#include "suite/core/text.h"

namespace zade::report {

namespace {

constexpr double kPt = 72.0 / 1000.0;  // points per thousandth of an inch

std::mutex& imagesMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::shared_ptr<std::vector<unsigned char>>>& images() {
  static std::map<std::string, std::shared_ptr<std::vector<unsigned char>>> m;
  return m;
}

std::shared_ptr<std::vector<unsigned char>> imageBytes(const std::string& nameOrPath) {
  {
    std::lock_guard<std::mutex> l(imagesMutex());
    auto it = images().find(upper(trim(nameOrPath)));
    if (it != images().end()) return it->second;
  }
  std::error_code ec;
  if (nameOrPath.empty() || !std::filesystem::is_regular_file(nameOrPath, ec)) return nullptr;
  std::ifstream f(nameOrPath, std::ios::binary);
  auto v = std::make_shared<std::vector<unsigned char>>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (v->empty()) return nullptr;
  return v;
}

bool isJpeg(const std::vector<unsigned char>& b) { return b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8; }
bool isPng(const std::vector<unsigned char>& b) { return b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N'; }

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

cairo_surface_t* decodeJpeg(const std::vector<unsigned char>& b) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  cairo_surface_t* volatile s = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    if (s) cairo_surface_destroy(s);
    return nullptr;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, b.data(), static_cast<unsigned long>(b.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  int w = static_cast<int>(d.output_width), h = static_cast<int>(d.output_height);
  s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW rp = row.data();
    int y = static_cast<int>(d.output_scanline);
    jpeg_read_scanlines(&d, &rp, 1);
    auto* px = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) px[x] = (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
  }
  cairo_surface_mark_dirty(s);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return s;
}

struct PngReader {
  const std::vector<unsigned char>* b;
  size_t at = 0;
};
cairo_status_t readPngBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->at + length > r->b->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->b->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void releaseBytes(void* p) { delete static_cast<std::shared_ptr<std::vector<unsigned char>>*>(p); }

// Images decoded once per renderer; the same surface on every page lets the PDF carry the
// logo once.
class ImageCache {
 public:
  ~ImageCache() {
    for (auto& [k, s] : cache_)
      if (s) cairo_surface_destroy(s);
  }
  cairo_surface_t* get(const std::string& name) {
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    cairo_surface_t* s = nullptr;
    auto bytes = imageBytes(name);
    if (bytes && isJpeg(*bytes)) {
      s = decodeJpeg(*bytes);
      if (s) {
        auto* keep = new std::shared_ptr<std::vector<unsigned char>>(bytes);
        cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, (*keep)->data(), (*keep)->size(), releaseBytes, keep);
      }
    } else if (bytes && isPng(*bytes)) {
      PngReader r{bytes.get()};
      s = cairo_image_surface_create_from_png_stream(readPngBytes, &r);
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        s = nullptr;
      }
    }
    if (s) {
      std::string id = "zade-img-" + std::to_string(++counter_) + "-" + name;
      char* idCopy = strdup(id.c_str());
      cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<unsigned char*>(idCopy),
                                  std::strlen(idCopy), free, idCopy);
    }
    cache_[name] = s;
    return s;
  }
 private:
  std::map<std::string, cairo_surface_t*> cache_;
  int counter_ = 0;
};

// Sets texts with pango on a cairo context whose user unit is the point: measures them, fits
// them into their places, and draws them. The measuring and the drawing share one layout so
// what was measured is what is drawn.
class TextSetter {
 public:
  explicit TextSetter(cairo_t* cr) : cr_(cr) {
    layout_ = pango_cairo_create_layout(cr_);
    PangoContext* ctx = pango_layout_get_context(layout_);
    pango_cairo_context_set_resolution(ctx, 72.0);
    // The same metrics on screen images and in the PDF: no hinting of positions.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    // Every thread gets the same scaled fonts from cairo, and each text drawn takes the font's
    // lock, so PDFs written at once queue there. Options that tell threads apart without
    // changing a glyph (subpixel order, names of grey edges) removed the queue, but this
    // cairo then crashes in its glyph caches when many threads draw at once; they stay shared.
    pango_cairo_context_set_font_options(ctx, fo);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout_);
  }
  ~TextSetter() {
    for (auto& [k, d] : fonts_) pango_font_description_free(d);
    g_object_unref(layout_);
  }
  TextSetter(const TextSetter&) = delete;
  TextSetter& operator=(const TextSetter&) = delete;

  // Where and at which size the text goes; the layout then holds it at that size.
  struct Placed {
    TextFit fit;
    double at = 0, y = 0, x = 0, w = 0, h = 0;  // points
  };
  Placed place(const DrawOp& o) {
    Placed p;
    p.x = o.x * kPt, p.y = o.y * kPt, p.w = o.w * kPt, p.h = o.h * kPt;
    setText(visible(o));
    setUnderline(o.font.style & Underline);
    double asked = o.font.size > 0 ? o.font.size : 8;
    double size = asked, tw = 0, th = 0;
    measure(o.font, size, tw, th);
    auto tooBig = [&] { return (p.w > 0 && tw > p.w + 0.01) || (p.h > 0 && th > p.h + 0.01); };
    if (tooBig()) {
      double smallest = std::min(asked, kSmallestTextSize);
      double scale = 1;
      if (p.w > 0 && tw > p.w) scale = std::min(scale, p.w / tw);
      if (p.h > 0 && th > p.h) scale = std::min(scale, p.h / th);
      size = std::max(smallest, asked * scale);
      measure(o.font, size, tw, th);
      // Text width is nearly proportional to the size; a few small steps mend the rest.
      for (int i = 0; i < 8 && tooBig() && size > smallest; ++i) {
        size = std::max(smallest, size * 0.97);
        measure(o.font, size, tw, th);
      }
    }
    p.at = p.x;
    if (o.align == Align::Right) p.at = p.x + p.w - tw;
    else if (o.align == Align::Center) p.at = p.x + (p.w - tw) / 2;
    double left = p.at, right = p.at + tw;
    p.fit.clipped = tooBig();
    if (p.w > 0) {
      left = std::max(left, p.x);
      right = std::min(right, p.x + p.w);
    }
    p.fit.size = size;
    p.fit.left = static_cast<int>(std::lround(left / kPt));
    p.fit.right = static_cast<int>(std::lround(right / kPt));
    p.fit.height = static_cast<int>(std::lround(th / kPt));
    return p;
  }

  void draw(const DrawOp& o) {
    if (o.text.empty()) return;
    Placed p = place(o);
    color(o.font.color);
    if (p.fit.clipped) {
      cairo_save(cr_);
      cairo_rectangle(cr_, p.w > 0 ? p.x : p.at, p.y, p.w > 0 ? p.w : 100000, p.h > 0 ? p.h : 1000);
      cairo_clip(cr_);
    }
    if (!(o.font.style & Underline) && showGlyphs(p.at, p.y)) {
      // drawn
    } else {
      holdFont();
      cairo_move_to(cr_, p.at, p.y);
      pango_cairo_show_layout(cr_, layout_);
    }
    if (p.fit.clipped) {
      // The font set inside the saved state went with it.
      cairo_restore(cr_);
      heldFont_ = nullptr;
      heldScaled_ = nullptr;
    }
  }

  void color(uint32_t c) {
    cairo_set_source_rgb(cr_, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
  }

 private:
  PangoFontDescription* font(const Font& f, double size) {
    int units = static_cast<int>(std::lround(size * PANGO_SCALE));
    std::string key = f.face + "|" + std::to_string(units) + "|" + std::to_string(f.style & 3);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, faceFor(f.face).c_str());
    pango_font_description_set_size(d, units);
    pango_font_description_set_weight(d, (f.style & Bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, (f.style & Italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    fonts_[key] = d;
    return d;
  }
  void measure(const Font& f, double size, double& w, double& h) {
    pango_layout_set_font_description(layout_, font(f, size));
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    w = static_cast<double>(logical.width) / PANGO_SCALE;
    h = static_cast<double>(logical.height) / PANGO_SCALE;
  }
  // The text less the blanks that only pad it on the side away from its alignment (numbers
  // come padded to their picture's width): they move nothing, and must not make it shrink.
  static std::string visible(const DrawOp& o) {
    size_t a = 0, b = o.text.size();
    if (o.align != Align::Left)
      while (a < b && o.text[a] == ' ') ++a;
    if (o.align != Align::Right)
      while (b > a && o.text[b - 1] == ' ') --b;
    return o.text.substr(a, b - a);
  }
  void setText(const std::string& text) {
    // Invalid bytes would make pango refuse the whole text; they show as '?'.
    const char* end = nullptr;
    if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), &end)) {
      pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
      return;
    }
    std::string fixedText = text;
    for (size_t i = 0; i < fixedText.size(); ++i) {
      const char* e = nullptr;
      if (!g_utf8_validate(fixedText.c_str() + i, static_cast<gssize>(fixedText.size() - i), &e)) {
        size_t bad = static_cast<size_t>(e - fixedText.c_str());
        fixedText[bad] = '?';
        i = bad;
      } else {
        break;
      }
    }
    pango_layout_set_text(layout_, fixedText.c_str(), static_cast<int>(fixedText.size()));
  }
  void setUnderline(bool on) {
    if (on) {
      PangoAttrList* a = pango_attr_list_new();
      pango_attr_list_insert(a, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      pango_layout_set_attributes(layout_, a);
      pango_attr_list_unref(a);
    } else {
      pango_layout_set_attributes(layout_, nullptr);
    }
  }
  // Pango draws each text inside a saved state and sets its font there; unless the context
  // already holds that font, cairo looks it up again in its process-wide map, under a lock
  // every thread shares, once per text. Holding the text's font here makes that lookup once
  // per change of font.
  void holdFont() {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, 0);
    if (!line || !line->runs) return;
    PangoFont* f = static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font;
    if (!f || f == heldFont_ || !PANGO_IS_CAIRO_FONT(f)) return;
    cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f));
    if (!sf) return;
    holdScaledFont(sf);
    heldFont_ = f;
  }
  // The layout's glyphs drawn straight with cairo, placed as pango's own renderer places
  // them and with the same text clusters (a PDF's text stays searchable and copyable).
  // Pango lends one renderer to one thread at a time and makes and destroys another for
  // every text on every other thread, under locks all threads share: reports ending at once
  // queued there. Only plain texts come this way (one line, no underline, every glyph
  // known, no shifted runs); false leaves the rest to pango.
  bool showGlyphs(double x, double y) {
    if (pango_layout_get_line_count(layout_) != 1) return false;
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, 0);
    if (!line) return false;
    for (GSList* r = line->runs; r; r = r->next) {
      auto* run = static_cast<PangoGlyphItem*>(r->data);
      if (run->y_offset != 0 || run->start_x_offset != 0 || run->end_x_offset != 0) return false;
      PangoFont* f = run->item->analysis.font;
      if (!f || !PANGO_IS_CAIRO_FONT(f) || !pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(f))) return false;
      if (run->item->analysis.level & 1) return false;  // right to left: left to pango
      for (int i = 0; i < run->glyphs->num_glyphs; ++i)
        if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) return false;
    }
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    int baseline = pango_layout_iter_get_baseline(it);
    pango_layout_iter_free(it);
    // The origin as cairo keeps a current point (in its fixed-point steps), as pango takes it.
    cairo_move_to(cr_, x, y);
    cairo_get_current_point(cr_, &x, &y);
    const char* text = pango_layout_get_text(layout_);
    int lineX = logical.x, lineY = baseline, xOff = 0;
    for (GSList* r = line->runs; r; r = r->next) {
      auto* run = static_cast<PangoGlyphItem*>(r->data);
      PangoGlyphString* g = run->glyphs;
      cairo_scaled_font_t* sf = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
      double baseX = x + static_cast<double>(lineX + xOff) / PANGO_SCALE;
      double baseY = y + static_cast<double>(lineY) / PANGO_SCALE;
      glyphs_.clear();
      int xPos = 0;
      for (int i = 0; i < g->num_glyphs; ++i) {
        const PangoGlyphInfo& gi = g->glyphs[i];
        if (gi.glyph != PANGO_GLYPH_EMPTY) {
          double cx = baseX + static_cast<double>(xPos + gi.geometry.x_offset) / PANGO_SCALE;
          double cy = gi.geometry.y_offset == 0 ? baseY : baseY + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
          glyphs_.push_back(cairo_glyph_t{gi.glyph, cx, cy});
        }
        xPos += gi.geometry.width;
      }
      clusters_.clear();
      PangoGlyphItemIter ci;
      for (gboolean more = pango_glyph_item_iter_init_start(&ci, run, text); more;
           more = pango_glyph_item_iter_next_cluster(&ci)) {
        int bytes = ci.end_index - ci.start_index, count = ci.end_glyph - ci.start_glyph;
        for (int i = ci.start_glyph; i < ci.end_glyph; ++i)
          if (g->glyphs[i].glyph == PANGO_GLYPH_EMPTY) --count;
        clusters_.push_back(cairo_text_cluster_t{bytes, count});
      }
      holdScaledFont(sf);
      cairo_show_text_glyphs(cr_, text + run->item->offset, run->item->length, glyphs_.data(),
                             static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
      xOff += pango_glyph_string_get_width(g);
    }
    return true;
  }
  void holdScaledFont(cairo_scaled_font_t* sf) {
    if (sf == heldScaled_) return;
    cairo_set_scaled_font(cr_, sf);
    cairo_get_scaled_font(cr_);
    heldScaled_ = sf;
  }
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  cairo_scaled_font_t* heldScaled_ = nullptr;
  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFont* heldFont_ = nullptr;
  std::map<std::string, PangoFontDescription*> fonts_;
};

// Draws display lists on one cairo context whose user unit is the point.
class Painter {
 public:
  Painter(cairo_t* cr, ImageCache& images) : cr_(cr), texts_(cr), images_(images) {}
  void paint(const Page& p) {
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_restore(cr_);
    for (const auto& o : p.ops) {
      switch (o.kind) {
        case DrawOp::Text: texts_.draw(o); break;
        case DrawOp::Line: line(o); break;
        case DrawOp::Box: box(o); break;
        case DrawOp::Image: image(o); break;
      }
    }
  }

 private:
  void color(uint32_t c) { texts_.color(c); }
  void line(const DrawOp& o) {
    color(o.font.color);
    cairo_set_line_width(cr_, (o.penWidth > 0 ? o.penWidth : 10) * kPt);
    cairo_move_to(cr_, o.x * kPt, o.y * kPt);
    cairo_line_to(cr_, (o.x + o.w) * kPt, (o.y + o.h) * kPt);
    cairo_stroke(cr_);
  }
  void box(const DrawOp& o) {
    color(o.font.color);
    cairo_rectangle(cr_, o.x * kPt, o.y * kPt, o.w * kPt, o.h * kPt);
    if (o.fill) {
      cairo_fill(cr_);
    } else {
      cairo_set_line_width(cr_, (o.penWidth > 0 ? o.penWidth : 10) * kPt);
      cairo_stroke(cr_);
    }
  }
  void image(const DrawOp& o) {
    cairo_surface_t* s = images_.get(o.text);
    if (!s || o.w <= 0 || o.h <= 0) return;
    int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
    if (iw <= 0 || ih <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, o.x * kPt, o.y * kPt);
    cairo_scale(cr_, o.w * kPt / iw, o.h * kPt / ih);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr_, 0, 0, iw, ih);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }
  cairo_t* cr_;
  TextSetter texts_;
  ImageCache& images_;
};


cairo_surface_t* rasterize(const Page& p, int dpi) {
  double scale = dpi / 1000.0;
  int w = static_cast<int>(p.width * scale + 0.5), h = static_cast<int>(p.height * scale + 0.5);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, dpi / 72.0, dpi / 72.0);
  {
    // Page images of one thread share decoded logos.
    thread_local ImageCache cache;
    Painter painter(cr, cache);
    painter.paint(p);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

void pngToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}

// Page images are mostly white paper: the fastest compression and a cheap row filter keep
// them small and quick to write (the general-purpose encoder spends most of a page's time
// searching for better filters).
bool encodePng(cairo_surface_t* s, const std::function<bool(FILE*&)>& openFile, std::string* out) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  FILE* f = nullptr;
  if (openFile && !openFile(f)) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  else if (ok) {
    if (f) png_init_io(png, f);
    else png_set_write_fn(png, out, pngToString, pngFlush);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
      const auto* px = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        row[x * 3] = (px[x] >> 16) & 255;
        row[x * 3 + 1] = (px[x] >> 8) & 255;
        row[x * 3 + 2] = px[x] & 255;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (f && std::fclose(f) != 0) ok = false;
  return ok;
}

}  // namespace

void registerImage(const std::string& name, std::vector<unsigned char> bytes) {
  std::lock_guard<std::mutex> l(imagesMutex());
  images()[upper(trim(name))] = std::make_shared<std::vector<unsigned char>>(std::move(bytes));
}

bool hasImage(const std::string& nameOrPath) { return imageBytes(nameOrPath) != nullptr; }

std::string faceFor(const std::string& face) {
  std::string f = upper(trim(face));
  if (f.empty() || f == "ARIAL" || f == "HELVETICA" || f == "MS SANS SERIF" || f == "TAHOMA" || f == "VERDANA")
    return "Liberation Sans";
  if (f == "ARIAL NARROW") return "Liberation Sans Narrow";
  if (f == "TIMES NEW ROMAN" || f == "TIMES") return "Liberation Serif";
  if (f == "COURIER NEW" || f == "COURIER") return "Liberation Mono";
  return trim(face);
}

TextFit fitText(const DrawOp& o) {
  if (o.text.empty()) return TextFit{};
  // Measured on a surface of its own per thread, with the settings every page is drawn with.
  struct Measurer {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    std::unique_ptr<TextSetter> setter = std::make_unique<TextSetter>(cr);
    ~Measurer() {
      setter.reset();
      cairo_destroy(cr);
      cairo_surface_destroy(s);
    }
  };
  thread_local Measurer m;
  return m.setter->place(o).fit;
}

struct PdfWriter::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  ImageCache images;
  std::unique_ptr<Painter> painter;
  bool finished = false;
};

PdfWriter::PdfWriter(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(impl_->surface);
    impl_->surface = nullptr;
    throw std::runtime_error("No se pudo crear el archivo PDF " + path);
  }
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATOR, "ZADE");
  impl_->cr = cairo_create(impl_->surface);
  impl_->painter = std::make_unique<Painter>(impl_->cr, impl_->images);
}

PdfWriter::~PdfWriter() {
  try {
    finish();
  } catch (const std::exception& e) {
    logError(e.what());
  }
}

void PdfWriter::addPage(const Page& p) {
  if (impl_->finished) throw std::runtime_error("El PDF ya está cerrado");
  cairo_pdf_surface_set_size(impl_->surface, p.width * kPt, p.height * kPt);
  impl_->painter->paint(p);
  cairo_show_page(impl_->cr);
  ++pages_;
}

void PdfWriter::finish() {
  if (impl_->finished) return;
  impl_->finished = true;
  impl_->painter.reset();
  cairo_destroy(impl_->cr);
  cairo_surface_finish(impl_->surface);
  cairo_status_t st = cairo_surface_status(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error("No se pudo completar el archivo PDF");
}

namespace {

// The child's side of the conversation and the parent's: one line per request or answer,
// fields split by tabs, texts escaped so a path or message is always one field. An image
// registered in the parent follows its line as raw bytes.
constexpr const char* kChildCommand = "--zade-dibujar-paginas";
constexpr int kChildFd = 3;

std::string field(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') f.emplace_back();
    else if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      f.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    } else f.back() += c;
  }
  return f;
}

std::string request(std::initializer_list<std::string> parts) {
  std::string l;
  for (const auto& p : parts) {
    if (!l.empty()) l += '\t';
    l += field(p);
  }
  return l + '\n';
}

// A page as the child gets it: the parent reads each page through the page store (wherever
// the run keeps it) and sends its operations, so the child opens no display list itself.
// One line of numbers for the page, then one line per operation, texts as fields.
std::string encodePage(const Page& p) {
  std::string o = std::to_string(p.width) + '\t' + std::to_string(p.height) + '\n';
  for (const auto& op : p.ops)
    o += request({std::to_string(static_cast<int>(op.kind)), std::to_string(op.x), std::to_string(op.y),
                  std::to_string(op.w), std::to_string(op.h), std::to_string(static_cast<int>(op.align)),
                  std::to_string(op.font.size), std::to_string(op.font.color), std::to_string(op.font.style),
                  std::to_string(op.penWidth), op.fill ? "1" : "0", op.font.face, op.text});
  return o;
}

Page decodePage(const std::string& bytes) {
  Page p;
  size_t at = 0;
  auto nextLine = [&] {
    size_t nl = bytes.find('\n', at);
    if (nl == std::string::npos) throw std::runtime_error("Página incompleta");
    std::string l = bytes.substr(at, nl - at);
    at = nl + 1;
    return fields(l);
  };
  std::vector<std::string> head = nextLine();
  if (head.size() != 2) throw std::runtime_error("Página dañada");
  p.width = std::stoi(head[0]);
  p.height = std::stoi(head[1]);
  while (at < bytes.size()) {
    std::vector<std::string> f = nextLine();
    if (f.size() != 13) throw std::runtime_error("Página dañada");
    DrawOp o;
    o.kind = static_cast<DrawOp::Kind>(std::stoi(f[0]));
    o.x = std::stoi(f[1]), o.y = std::stoi(f[2]), o.w = std::stoi(f[3]), o.h = std::stoi(f[4]);
    o.align = static_cast<Align>(std::stoi(f[5]));
    o.font.size = std::stoi(f[6]);
    o.font.color = static_cast<uint32_t>(std::stoul(f[7]));
    o.font.style = std::stoi(f[8]);
    o.penWidth = std::stoi(f[9]);
    o.fill = f[10] == "1";
    o.font.face = std::move(f[11]);
    o.text = std::move(f[12]);
    p.ops.push_back(std::move(o));
  }
  return p;
}

// A request that carries bytes after its line (an image, a page).
std::string withBytes(std::initializer_list<std::string> parts, const std::string& bytes) {
  std::vector<std::string> all(parts);
  all.push_back(std::to_string(bytes.size()));
  std::string l;
  for (const auto& p : all) {
    if (!l.empty()) l += '\t';
    l += field(p);
  }
  return l + '\n' + bytes;
}

// The child: blocking reads and writes on its one socket, single-threaded, until the
// parent closes it. Its failures are answered, never thrown across the process boundary.
class ChildLink {
 public:
  explicit ChildLink(int fd) : fd_(fd) {}
  bool line(std::string& out) {
    for (;;) {
      size_t nl = in_.find('\n');
      if (nl != std::string::npos) {
        out = in_.substr(0, nl);
        in_.erase(0, nl + 1);
        return true;
      }
      if (!fill()) return false;
    }
  }
  bool bytes(std::string& out, size_t n) {
    while (in_.size() < n)
      if (!fill()) return false;
    out = in_.substr(0, n);
    in_.erase(0, n);
    return true;
  }
  void answer(const std::string& l) {
    size_t at = 0;
    while (at < l.size()) {
      ssize_t w = ::send(fd_, l.data() + at, l.size() - at, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) std::_Exit(1);  // the parent is gone: nobody is left to answer
      at += static_cast<size_t>(w);
    }
  }
 private:
  bool fill() {
    char buf[65536];
    for (;;) {
      ssize_t r = ::read(fd_, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      in_.append(buf, static_cast<size_t>(r));
      return true;
    }
  }
  int fd_;
  std::string in_;
};

std::string failureName(RenderFailure f) {
  switch (f) {
    case RenderFailure::CannotCreate: return "crear";
    case RenderFailure::DamagedPage: return "pagina";
    case RenderFailure::CannotFinish: return "completar";
    case RenderFailure::RendererLost: break;
  }
  return "perdido";
}

RenderFailure failureOf(const std::string& name) {
  for (RenderFailure f : {RenderFailure::CannotCreate, RenderFailure::DamagedPage, RenderFailure::CannotFinish})
    if (failureName(f) == name) return f;
  return RenderFailure::RendererLost;
}

int serveChild(int fd) {
  ChildLink link(fd);
  std::unique_ptr<PdfWriter> pdf;
  int page = 0;
  auto fail = [&](RenderFailure f, const std::string& text) {
    link.answer(request({"error", failureName(f), text}));
    return 0;
  };
  std::string l;
  while (link.line(l)) {
    std::vector<std::string> f = fields(l);
    const std::string& verb = f[0];
    std::string b;
    if (f.size() >= 2 && (verb == "image" || verb == "page" || verb == "png")) {
      // Their bytes follow the line, their count last.
      unsigned long n = 0;
      try {
        n = std::stoul(f.back());
      } catch (const std::exception&) {
        return fail(RenderFailure::RendererLost, "Petición de dibujo dañada");
      }
      if (!link.bytes(b, n)) return 1;
    }
    if (verb == "image" && f.size() == 3) {
      registerImage(f[1], std::vector<unsigned char>(b.begin(), b.end()));
    } else if (verb == "pdf" && f.size() == 2) {
      try {
        pdf = std::make_unique<PdfWriter>(f[1]);
        page = 0;
      } catch (const std::exception& e) {
        return fail(RenderFailure::CannotCreate, e.what());
      }
    } else if (verb == "page" && f.size() == 3 && pdf) {
      try {
        pdf->addPage(decodePage(b));
      } catch (const std::exception& e) {
        return fail(RenderFailure::DamagedPage, f[1] + ": " + e.what());
      }
      link.answer(request({"ok", std::to_string(page++)}));
    } else if (verb == "end" && pdf) {
      try {
        pdf->finish();
      } catch (const std::exception& e) {
        return fail(RenderFailure::CannotFinish, e.what());
      }
      pdf.reset();
      link.answer(request({"done", std::to_string(page)}));
    } else if (verb == "png" && f.size() == 3) {
      std::string why;
      try {
        writePng(decodePage(b), f[1]);
      } catch (const std::exception& e) {
        why = e.what();
      }
      link.answer(request({"png", why.empty() ? "1" : "0", why}));
    } else {
      return fail(RenderFailure::RendererLost, "Petición de dibujo desconocida: " + verb);
    }
  }
  return 0;
}

// Taken by the suite library as it loads, before the program's own main: glibc hands the
// program's arguments to every initialiser. A render child does its work and ends here;
// any other start passes straight through. It touches only this file's drawing and page
// reading, none of the library's other statics (which may not be set up yet).
void renderChildEntry(int argc, char** argv, char**) {
  if (argc != 2 || !argv || !argv[1] || std::strcmp(argv[1], kChildCommand) != 0) return;
  // Started through /proc/self/exe, it would show as "exe" in top.
  ::prctl(PR_SET_NAME, "zade-dibujo");
  std::_Exit(serveChild(kChildFd));
}
__attribute__((section(".init_array"), used)) void (*const kRenderChildEntry)(int, char**, char**) = renderChildEntry;

struct Cancelled {};

// The parent's handle on one child: spawned on construction, killed (unless it ended its
// work) and reaped on destruction. Its socket never blocks: requests go out while answers
// come in, so neither side can wait on a full buffer of the other.
class RenderChild {
 public:
  RenderChild() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
      throw RenderError(RenderFailure::RendererLost, "No se pudo preparar el dibujo de las páginas");
    fd_ = sv[0];
    // Above the child's own number, so that the child's copy onto it clears close-on-exec.
    int theirs = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kChildFd + 10);
    ::close(sv[1]);
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    int rc = theirs < 0 ? errno : 0;
    if (rc == 0) {
      posix_spawn_file_actions_adddup2(&fa, theirs, kChildFd);
      // Nothing else of the server's (sockets, database files) reaches the child.
      posix_spawn_file_actions_addclosefrom_np(&fa, kChildFd + 1);
      // The calling thread may block signals; the child starts with none blocked or caught.
      sigset_t none, all;
      sigemptyset(&none);
      sigfillset(&all);
      posix_spawnattr_setsigmask(&attr, &none);
      posix_spawnattr_setsigdefault(&attr, &all);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
      std::string self = selfPath();
      std::string command = kChildCommand;
      char* argv[] = {self.data(), command.data(), nullptr};
      // The running program itself, even when its file was replaced since it started.
      rc = ::posix_spawn(&pid_, "/proc/self/exe", &fa, &attr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (theirs >= 0) ::close(theirs);
    if (rc != 0) {
      ::close(fd_);
      pid_ = -1;
      throw RenderError(RenderFailure::RendererLost,
                        std::string("No se pudo iniciar el dibujo de las páginas: ") + std::strerror(rc));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // The images the program carries (the default logo) go with it.
    std::lock_guard<std::mutex> l(imagesMutex());
    for (const auto& [name, bytes] : images())
      out_ += withBytes({"image", name}, std::string(bytes->begin(), bytes->end()));
  }
  ~RenderChild() {
    ::close(fd_);
    if (!clean_) ::kill(pid_, SIGKILL);
    int st = 0;
    pid_t r;
    do r = ::waitpid(pid_, &st, 0);
    while (r < 0 && errno == EINTR);
    if (r == pid_ && WIFSIGNALED(st) && !(WTERMSIG(st) == SIGKILL && !clean_))
      logError("El proceso de dibujo de las páginas terminó con la señal " + std::to_string(WTERMSIG(st)));
  }
  RenderChild(const RenderChild&) = delete;
  RenderChild& operator=(const RenderChild&) = delete;

  std::function<bool()> cancelled;
  std::function<void(const std::vector<std::string>&)> onAnswer;

  // Queues a request and sends what the socket takes now; waits only while much is queued.
  void send(const std::string& r) {
    out_ += r;
    step(0);
    while (out_.size() > kPending) step(100);
  }
  // Sends everything and waits until done() holds.
  void until(const std::function<bool()>& done) {
    while (!done()) step(100);
  }
  // The child answered its last request: it may end on its own.
  void finished() { clean_ = true; }

 private:
  static constexpr size_t kPending = 1 << 16;
  static std::string selfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("zade") : p.string();
  }
  void step(int waitMs) {
    if (cancelled && cancelled()) throw Cancelled{};
    pollfd p{fd_, static_cast<short>(POLLIN | (out_.empty() || lost_ ? 0 : POLLOUT)), 0};
    int n = ::poll(&p, 1, waitMs);
    if (n < 0 && errno != EINTR) lose();
    if (n <= 0) return;
    if (p.revents & POLLOUT) {
      ssize_t w = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (w > 0) out_.erase(0, static_cast<size_t>(w));
      else if (w < 0 && errno != EAGAIN && errno != EINTR) lost_ = true;  // its answer says why
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
      if (r > 0) {
        in_.append(buf, static_cast<size_t>(r));
        for (size_t nl; (nl = in_.find('\n')) != std::string::npos;) {
          std::string l = in_.substr(0, nl);
          in_.erase(0, nl + 1);
          std::vector<std::string> f = fields(l);
          if (f[0] == "error")
            throw RenderError(failureOf(f.size() > 1 ? f[1] : ""), f.size() > 2 ? f[2] : "Error al dibujar las páginas");
          if (onAnswer) onAnswer(f);
        }
      } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
        lose();
      }
    }
  }
  [[noreturn]] void lose() {
    throw RenderError(RenderFailure::RendererLost, "El proceso de dibujo de las páginas terminó sin responder");
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  bool clean_ = false, lost_ = false;
  std::string out_, in_;
};

}  // namespace

bool finishPages(int n, const std::function<void(int)>& prepare, const std::function<std::string(int)>& listOf,
                 const std::string& pdfPath, const std::function<void(int)>& progress,
                 const std::function<bool()>& cancelled) {
  bool done = false;
  try {
    RenderChild child;
    child.cancelled = cancelled;
    child.onAnswer = [&](const std::vector<std::string>& f) {
      if (f[0] == "ok" && f.size() > 1 && progress) progress(std::stoi(f[1]));
      else if (f[0] == "done") done = true;
    };
    child.send(request({"pdf", pdfPath}));
    for (int i = 0; i < n; ++i) {
      if (prepare) prepare(i);
      std::string list = listOf(i);
      Page p;
      try {
        p = readPage(list);
      } catch (const std::exception& e) {
        throw RenderError(RenderFailure::DamagedPage, e.what());
      }
      child.send(withBytes({"page", list}, encodePage(p)));
    }
    child.send(request({"end"}));
    child.until([&] { return done; });
    child.finished();
  } catch (const Cancelled&) {
    std::error_code ec;
    std::filesystem::remove(pdfPath, ec);
    return false;
  } catch (...) {
    // A failed PDF is not left half written where a download would find it.
    std::error_code ec;
    std::filesystem::remove(pdfPath, ec);
    throw;
  }
  return true;
}

std::vector<bool> drawPageImages(const std::vector<std::string>& pageImages) {
  std::vector<bool> drawn(pageImages.size(), false);
  std::vector<size_t> asked;
  try {
    std::optional<RenderChild> child;  // started by the first image that needs drawing
    size_t answered = 0;
    auto onAnswer = [&](const std::vector<std::string>& f) {
      if (f[0] != "png" || answered >= asked.size()) return;
      size_t i = asked[answered++];
      drawn[i] = f.size() > 1 && f[1] == "1";
      if (!drawn[i] && f.size() > 2 && !f[2].empty()) logError(f[2]);
    };
    for (size_t i = 0; i < pageImages.size(); ++i) {
      std::error_code ec;
      const std::string& image = pageImages[i];
      if (image.empty()) continue;
      if (std::filesystem::is_regular_file(image, ec) && std::filesystem::file_size(image, ec) > 0 && !ec) {
        drawn[i] = true;
        continue;
      }
      Page p;
      try {
        p = readPage(pageListOf(image));
      } catch (const std::exception& e) {
        // No list: nothing to draw it from. A list that cannot be read is worth a line.
        if (std::filesystem::exists(pageListOf(image), ec)) logError(e.what());
        continue;
      }
      if (!child) {
        child.emplace();
        child->onAnswer = onAnswer;
      }
      asked.push_back(i);
      child->send(withBytes({"png", image}, encodePage(p)));
    }
    if (child) {
      child->until([&] { return answered == asked.size(); });
      child->finished();
    }
  } catch (const RenderError& e) {
    logError(e.what());
  }
  return drawn;
}

bool drawPageImage(const std::string& pageImage) { return drawPageImages({pageImage})[0]; }

void writePng(const Page& p, const std::string& path, int dpi) {
  cairo_surface_t* s = rasterize(p, dpi);
  std::string tmp = path + ".tmp";
  bool ok = encodePng(s, [&](FILE*& f) { return (f = std::fopen(tmp.c_str(), "wb")) != nullptr; }, nullptr);
  cairo_surface_destroy(s);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw std::runtime_error("No se pudo escribir la imagen de la página " + path);
  }
}

std::string pngBytes(const Page& p, int dpi) {
  cairo_surface_t* s = rasterize(p, dpi);
  std::string out;
  encodePng(s, nullptr, &out);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace zade::report
