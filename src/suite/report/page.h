// A finished report page as a display list: what to draw, in thousandths of an inch from the
// page's top left corner. Pages are spooled to disk one file each while a report runs, so a
// report of any length holds one page in memory; the page-count pass edits the files and
// rendering reads them back one by one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zade::report {

enum class Align { Left, Center, Right };

// Font styles, combined as bits.
enum FontStyle { Regular = 0, Bold = 1, Italic = 2, Underline = 4 };

struct Font {
  std::string face = "Arial";
  int size = 8;          // points
  int style = Regular;
  uint32_t color = 0;    // 0xRRGGBB
};

struct DrawOp {
  enum Kind { Text, Line, Box, Image } kind = Text;
  int x = 0, y = 0, w = 0, h = 0;  // lines: from (x, y) to (x + w, y + h)
  std::string text;                // texts; images: the image's name or path
  Font font;                       // texts; lines and boxes use font.color
  Align align = Align::Left;
  int penWidth = 10;               // lines and boxes, thousandths of an inch
  bool fill = false;               // boxes
};

struct Page {
  int width = 8500, height = 11000;  // the paper, thousandths of an inch
  std::vector<DrawOp> ops;
};

// Writes and reads a page's display-list file. read() throws std::runtime_error when the
// file is missing or damaged.
void writePage(const Page& p, const std::string& path);
Page readPage(const std::string& path);

// The display-list file of a page image: the same name with ".zpl".
std::string pageListOf(const std::string& pageImage);

}  // namespace zade::report
