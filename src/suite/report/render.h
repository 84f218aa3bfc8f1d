// Rendering of report pages with cairo and pango: a PDF written page by page, and one PNG
// image per page. Fonts meant for Arial, Times New Roman and Courier New are drawn with the
// metric-compatible Liberation faces, so layouts keep their widths.
#pragma once
#include <functional>
#include <memory>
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

// A PDF open for writing; each addPage() writes one page out, so memory does not grow with
// the number of pages. finish() (or the destructor) completes the file.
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

// The end of a report: runs prepare(i) for every page (its page count and image) on a few
// helper threads while the calling thread adds each page, in page order, to the PDF from its
// display-list file listOf(i). Memory stays that of a few pages. The first failure of a
// helper or of the PDF is thrown once every helper has stopped.
void finishPages(int pages, const std::function<void(int)>& prepare, const std::function<std::string(int)>& listOf,
                 PdfWriter& pdf, const std::function<void(int)>& progress = {});

// Draws the page into a PNG file at the given resolution (dots per inch).
void writePng(const Page& p, const std::string& path, int dpi = 96);

// A copy of the page's PNG in memory (tests and the preview's zoom are drawn from files).
std::string pngBytes(const Page& p, int dpi = 96);

}  // namespace zade::report
