// The default report logo is the image file of the sources, carried inside the module as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "suite/report/page.h"
#include "suite/report/render.h"

namespace zade::report {
namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A JPEG goes into a PDF unchanged, so the logo's bytes in a rendered page are the ones the
// module carries.
TEST(ReportLogo, TheCarriedLogoIsTheImageFileByteForByte) {
  std::string jpg = bytesOf(std::string(ZADE_SOURCE_DIR) + "/src/reports/resources/KORVAN.JPG");
  ASSERT_GT(jpg.size(), 1000u);
  ASSERT_TRUE(hasImage("KORVAN.JPG"));
  auto dir = std::filesystem::temp_directory_path() / ("zade-logo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string pdfPath = (dir / "logo.pdf").string();
  {
    Page p;
    DrawOp img;
    img.kind = DrawOp::Image;
    img.x = 100;
    img.y = 100;
    img.w = 1200;
    img.h = 700;
    img.text = "KORVAN.JPG";
    p.ops.push_back(img);
    PdfWriter pdf(pdfPath);
    pdf.addPage(p);
    pdf.finish();
  }
  std::string pdf = bytesOf(pdfPath);
  std::filesystem::remove_all(dir);
  // The image's stream, between its dictionary and "endstream", is the file.
  auto dct = pdf.find("/DCTDecode");
  ASSERT_NE(dct, std::string::npos) << "the logo is not in the page";
  auto from = pdf.find("stream\n", dct) + 7;
  auto to = pdf.find("\nendstream", from);
  ASSERT_NE(to, std::string::npos);
  EXPECT_TRUE(pdf.compare(from, to - from, jpg) == 0) << to - from << " bytes in the page, " << jpg.size() << " in the file";
}

}  // namespace
}  // namespace zade::report
