// PDFs and page images drawn by a child process of the program: the same bytes as drawn in
// this process, failures that come back as values, a cancel that leaves no child and no
// half-written file behind, and many drawn at once without the crash this cairo has when
// threads of one process draw side by side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "suite/report/page.h"
#include "suite/report/render.h"

namespace zade::report {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& tag)
      : path(fs::temp_directory_path() / ("zade-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The date a PDF was made is the only thing two drawings of the same pages may differ in.
std::string withoutDate(const std::string& pdf) {
  return std::regex_replace(pdf, std::regex(R"(/CreationDate \(D:[^)]*\))"), "/CreationDate ()");
}

// A page of many faces, sizes, styles, alignments and fits, the logo and some lines: what
// a report's pages carry. The seed moves the sizes, so pages differ from one another.
Page busyPage(int seed, bool landscape = false, int texts = 60) {
  Page p;
  if (landscape) std::swap(p.width, p.height);
  DrawOp logo;
  logo.kind = DrawOp::Image;
  logo.x = 100, logo.y = 100, logo.w = 1200, logo.h = 700;
  logo.text = "KORVAN.JPG";
  p.ops.push_back(logo);
  const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Arial Narrow"};
  const char* words[] = {"Muñoz Peña José", "1,234,567.89", "   12.00", "Un texto largo que no cabe en su lugar",
                         "Año de la señora Muñoz: acción"};
  int y = 900;
  for (int i = 0; i < texts; ++i) {
    DrawOp o;
    o.text = words[(i + seed) % 5];
    o.font = {faces[(i + seed) % 4], 4 + (i * 7 + seed) % 30, (i / 4) % 8, 0x102030u * static_cast<unsigned>(i % 5)};
    o.align = static_cast<Align>(i % 3);
    o.x = 100 + (i * 37) % 5000, o.y = y, o.w = i % 3 ? 1800 : 0, o.h = i % 2 ? 150 : 0;
    p.ops.push_back(o);
    y = y > p.height - 400 ? 900 : y + 151;
  }
  DrawOp line;
  line.kind = DrawOp::Line;
  line.x = 100, line.y = 850, line.w = 7000, line.h = 0;
  p.ops.push_back(line);
  DrawOp box = line;
  box.kind = DrawOp::Box;
  box.h = 300, box.fill = seed % 2;
  p.ops.push_back(box);
  return p;
}

std::vector<std::string> spool(const TempDir& dir, int pages, int seed = 0, int texts = 60) {
  std::vector<std::string> images;
  for (int i = 0; i < pages; ++i) {
    std::string png = dir / ("p" + std::to_string(seed) + "-" + std::to_string(i) + ".png");
    writePage(busyPage(seed + i, i % 3 == 2, texts), pageListOf(png));
    images.push_back(png);
  }
  return images;
}

// The child draws with this process's own writer, so its PDF is the one drawn here.
TEST(ReportChildren, PdfIsTheOneDrawnInProcess) {
  ASSERT_TRUE(hasImage("KORVAN.JPG"));
  TempDir dir("children-pdf");
  auto pages = spool(dir, 4);
  std::vector<int> progress;
  ASSERT_TRUE(finishPages(
      4, {}, [&](int i) { return pageListOf(pages[i]); }, dir / "child.pdf", [&](int i) { progress.push_back(i); }));
  EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3}));
  {
    PdfWriter here(dir / "here.pdf");
    for (const auto& p : pages) here.addPage(readPage(pageListOf(p)));
  }
  std::string child = slurp(dir / "child.pdf"), here = slurp(dir / "here.pdf");
  ASSERT_GT(child.size(), 10000u);
  EXPECT_TRUE(withoutDate(child) == withoutDate(here)) << child.size() << " bytes against " << here.size();
  // And the page images drawn by a child are the ones drawn here.
  std::vector<bool> drawn = drawPageImages(pages);
  for (size_t i = 0; i < pages.size(); ++i) {
    ASSERT_TRUE(drawn[i]) << i;
    EXPECT_TRUE(slurp(pages[i]) == pngBytes(readPage(pageListOf(pages[i])))) << i;
  }
}

// Each failure reaches the caller as its kind, and leaves no PDF behind.
TEST(ReportChildren, FailuresComeBackTyped) {
  TempDir dir("children-fail");
  auto pages = spool(dir, 2);
  fs::remove(pageListOf(pages[1]));
  std::ofstream(dir / "damaged.zpl") << "not a page\n";
  struct Case {
    std::string pdf, secondList;
    RenderFailure failure;
  } cases[] = {
      {dir / "missing-page.pdf", pageListOf(pages[1]), RenderFailure::DamagedPage},
      {dir / "damaged-page.pdf", dir / "damaged.zpl", RenderFailure::DamagedPage},
      {dir / "no-such-folder/r.pdf", pageListOf(pages[0]), RenderFailure::CannotCreate},
  };
  for (const auto& c : cases) {
    try {
      finishPages(2, {}, [&](int i) { return i == 0 ? pageListOf(pages[0]) : c.secondList; }, c.pdf);
      ADD_FAILURE() << c.pdf << ": no failure";
    } catch (const RenderError& e) {
      EXPECT_EQ(e.failure, c.failure) << c.pdf << ": " << e.what();
    }
    EXPECT_FALSE(fs::exists(c.pdf)) << c.pdf;
  }
  // A page image that cannot be drawn is an answer, not a failure of the others.
  std::vector<bool> drawn = drawPageImages({pages[0], pages[1], dir / "sin-lista.png"});
  EXPECT_EQ(drawn, (std::vector<bool>{true, false, false}));
}

// The processes, live or not yet reaped, whose parent is this one.
std::vector<std::string> childrenOfThisProcess() {
  std::vector<std::string> kids;
  const std::string me = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/proc", ec)) {
    std::ifstream f(d.path() / "stat");
    std::string stat;
    if (!std::getline(f, stat)) continue;
    // pid (name) state ppid ...: the name may hold blanks, so read after its last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me) kids.push_back(d.path().filename().string());
  }
  return kids;
}

// A cancel stops the child mid-report: it is killed and reaped, and the PDF is gone.
TEST(ReportChildren, CancelKillsAndReapsTheChild) {
  TempDir dir("children-cancel");
  auto pages = spool(dir, 3);
  int drawn = 0;
  auto started = std::chrono::steady_clock::now();
  bool finished = finishPages(
      100000, {}, [&](int i) { return pageListOf(pages[i % 3]); }, dir / "r.pdf", [&](int) { ++drawn; },
      [&] { return drawn >= 5; });
  EXPECT_FALSE(finished);
  EXPECT_GE(drawn, 5);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_FALSE(fs::exists(dir / "r.pdf"));
  EXPECT_TRUE(childrenOfThisProcess().empty());
}

// Sixteen threads at once, half writing PDFs and half drawing page images, in more font
// sizes than this cairo's shared glyph cache holds: drawn on threads of one process this
// crashed inside cairo within seconds; each drawing in its own child shares nothing.
TEST(ReportChildren, ManyPdfsAndImagesAtOnce) {
  TempDir dir("children-stress");
  std::vector<std::thread> threads;
  std::vector<int> failures(16, 0);
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        auto pages = spool(dir, 6, t * 100 + round * 10);
        if (t % 2 == 0) {
          std::string pdf = dir / ("t" + std::to_string(t) + ".pdf");
          try {
            if (!finishPages(6, {}, [&](int i) { return pageListOf(pages[i]); }, pdf)) ++failures[t];
          } catch (const RenderError&) {
            ++failures[t];
          }
        } else {
          for (bool ok : drawPageImages(pages))
            if (!ok) ++failures[t];
        }
      }
    });
  for (auto& t : threads) t.join();
  for (int t = 0; t < 16; ++t) EXPECT_EQ(failures[t], 0) << "hilo " << t;
  EXPECT_TRUE(childrenOfThisProcess().empty());
}

}  // namespace
}  // namespace zade::report
