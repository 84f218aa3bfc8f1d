// Rendering of report pages with cairo and pango: a PDF written page by page, and a PNG
// image of a page when one is asked for. Fonts meant for Arial, Times New Roman and Courier New are drawn with the
// metric-compatible Liberation faces, so layouts keep their widths.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite/report/page.h"

namespace zade::report {

// Images the runtime carries inside itself, by name ("KORVAN.JPG"); a report's image control
// names one of these or a file. JPEG and PNG data are understood.
void registerImage(const std::string& name, std::vector<unsigned char> bytes);
bool hasImage(const std::string& nameOrPath);  // a registered name or a readable image file

// The face that draws a font name.
std::string faceFor(const std::string& face);

// How a text is drawn in its place: at its font's size when it fits the place's width and
// height, else at the size that makes it fit, never below kSmallestTextSize points; what still
// does not fit at that size is clipped to its place. A text never reaches into its neighbour's
// place, whatever font and size a report is printed in. A width or height of 0 sets no bound.
constexpr double kSmallestTextSize = 4;
struct TextFit {
  double size = 0;           // points
  int left = 0, right = 0;   // the drawn text, thousandths of an inch from the page's left edge
  int height = 0;            // its line height, thousandths of an inch
  bool clipped = false;      // part of the text is cut off at its place's edge
};
TextFit fitText(const DrawOp& o);

// A PDF open for writing in this process; each addPage() writes one page out, so memory does
// not grow with the number of pages. finish() (or the destructor) completes the file. Reports
// write theirs through finishPages (below), which draws in a child.
class PdfWriter {
 public:
  explicit PdfWriter(const std::string& path);
  ~PdfWriter();
  void addPage(const Page& p);
  void finish();
  int pages() const { return pages_; }
 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};

// Why a PDF or a page image could not be drawn, as a value to act on.
enum class RenderFailure {
  CannotCreate,   // the PDF file could not be created
  DamagedPage,    // a page's display list is missing or damaged
  CannotFinish,   // the PDF could not be completed (disk full, ...)
  RendererLost,   // the drawing process could not start or ended without an answer
};
struct RenderError : std::runtime_error {
  RenderError(RenderFailure f, const std::string& text) : std::runtime_error(text), failure(f) {}
  RenderFailure failure;
};

// PDFs and page images are drawn in a process of their own, one per report: this cairo
// shares its scaled fonts and glyph caches between the threads of a process, so reports
// drawn side by side on threads queue on a lock for every text, and threads drawing at once
// can crash inside it. A child shares nothing, and each report gets a core of its own. The
// child is this same program started again (posix_spawn of /proc/self/exe with a hidden
// first argument, taken before main by the suite library itself, so the server, the tests
// and the benchmarks all answer it); the caller's thread reads each page through page.h and
// sends its operations, the child draws them and writes the file, and its failures come back
// as RenderError. A child that is no longer wanted (the
// run was cancelled or its thread ended) is killed and reaped by its owner.

// The end of a report: for every page in order, prepare(i) (its page count) and then its
// display-list file listOf(i) into the PDF at pdfPath, drawn by a child while the next pages
// are prepared; memory stays that of one page. progress(i) follows the pages drawn. When
// cancelled() turns true the child is stopped, the partial PDF removed, and false returned.
// The first failure is thrown as a RenderError.
bool finishPages(int pages, const std::function<void(int)>& prepare, const std::function<std::string(int)>& listOf,
                 const std::string& pdfPath, const std::function<void(int)>& progress = {},
                 const std::function<bool()>& cancelled = {});

// Page images are drawn only when something asks for one (the preview showing the page, a
// destination that copies them): most pages of a long report are never looked at. Draws the
// image from its display list beside it (same name, ".zpl") unless it is there already.
// False when there is no list to draw it from or the image cannot be written (logged).
bool drawPageImage(const std::string& pageImage);
// The same for many pages with one child; one answer per page, in order.
std::vector<bool> drawPageImages(const std::vector<std::string>& pageImages);

// Draws the page into a PNG file at the given resolution (dots per inch), in this process.
void writePng(const Page& p, const std::string& path, int dpi = 96);

// A copy of the page's PNG in memory (tests and the preview's zoom are drawn from files).
std::string pngBytes(const Page& p, int dpi = 96);

}  // namespace zade::report
