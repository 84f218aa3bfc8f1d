// A finished report page as a display list: what to draw, in thousandths of an inch from the
// page's top left corner. Pages go to disk as a report runs, so a report of any length holds
// one page in memory; the page-count pass edits them and rendering reads them back one by one.
// A page is known by the name of its display-list file (its image's name with ".zpl"), whether
// it is a file of its own or one of the pages of a run's spool.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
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

// The server's disk refused a report's pages: full (or over its quota), or failing otherwise.
// what() is the user's message, which names no path and no session; the path and the system's
// reason are logged where it is thrown. The report's window acts on it and the window that
// called the report stays open.
struct StorageError : std::runtime_error {
  StorageError(bool full, const std::string& text) : std::runtime_error(text), diskFull(full) {}
  bool diskFull;
};
// Logs what could not be written where and why (`err`, an errno) and throws the StorageError.
[[noreturn]] void throwStorageError(const std::string& what, const std::string& path, int err);

// Writes and reads a page's display list by its file name: a page of an open spool (below) in
// the spool, any other as a file. readPage() throws std::runtime_error when the page is missing
// or damaged.
void writePage(const Page& p, const std::string& path);
Page readPage(const std::string& path);
// True when the page exists, spooled or as a file.
bool pageExists(const std::string& path);

// The pages of one report run in one file of the run's folder. Making and naming a file per
// page costs more than writing the page (thousands of pages, on a disk shared by every
// session), so a run appends each finished page to its spool and finds it again by the name
// its own file would have (a path inside the folder): writePage(), readPage() and the other
// functions above reach the pages of every open spool by those names. Writing a spooled page
// again (the page count) appends its new version. The spool's file goes with the object.
// Several threads may read and write a spool's pages at once.
class PageSpool {
 public:
  explicit PageSpool(const std::string& folder);  // throws std::runtime_error when it cannot make its file
  ~PageSpool();
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;
  // Adds the page under its display-list name, a path inside the folder, or replaces the one
  // of that name.
  void add(const Page& p, const std::string& path);
  int pages() const;

  struct State;  // the file and the index of its pages, shared with the readers of a page


 private:
  std::shared_ptr<State> state_;
};

// The display-list file of a page image: the same name with ".zpl".
std::string pageListOf(const std::string& pageImage);

}  // namespace zade::report
