// The page count of a finished report, written into each page's display list. The page's
// image is not drawn here: it is drawn from the list when the preview or a copy asks for it.
#include <filesystem>

#include "suite/core/text.h"
#include "suite/report/page.h"
#include "suite/report/render.h"
#include "suite/services/report_services.h"

namespace zade {

std::string pageListFile(const std::string& pageImage) { return report::pageListOf(pageImage); }

bool CONTEOPAGINAS(const std::string& pageFile, int pages, int page) {
  std::string image = trim(pageFile);
  std::string list = pageListFile(image);
  std::error_code ec;
  if (!report::pageExists(list)) return false;
  report::Page p = report::readPage(list);
  static const std::string placeholder = "Pagina xxxxx de xxxxx";
  std::string text = "Pagina " + std::to_string(page) + " de " + std::to_string(pages);
  bool changed = false;
  for (auto& o : p.ops) {
    if (o.kind != report::DrawOp::Text) continue;
    size_t at = o.text.find(placeholder);
    if (at == std::string::npos) continue;
    o.text.replace(at, placeholder.size(), text);
    changed = true;
  }
  if (changed) {
    report::writePage(p, list);
    // An image drawn before the count would show the placeholder: the next one asked for is
    // drawn from the list as it now stands.
    std::filesystem::remove(image, ec);
  }
  return true;
}

}  // namespace zade
