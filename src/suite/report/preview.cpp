/*
 * Shows a report's page images one at a time in a modal window, with navigation, zoom, printing
 * and PDF download. The constructor adds the fixed controls; init() adds the caller's commands and
 * restores the zoom, so commands and ini must be set before it runs. Page changes go through
 * show(), which asks pageOffer() for the image's id, and zoom changes go through layoutHint().
 * kill() stores the zoom for the next run.
 */
#include "suite/report/preview.h"

#include <algorithm>
#include <filesystem>

#include "suite/report/render.h"
#include "suite/runtime/ini.h"
#include "suite/runtime/session.h"

namespace zade::report {

PreviewWindow::PreviewWindow(std::string title, std::vector<std::string> pageImages, std::string pdfPath)
    : title_(std::move(title)), pages_(std::move(pageImages)), pdf_(std::move(pdfPath)) {
  window.procedure = "VISTAPREVIA";
  window.caption = "Vista Previa - " + title_;
  window.modal = true;
  window.add(ControlKind::Image, "?Page");
  window.add(ControlKind::String, "?PageInfo");
  button("?First", "|<").tip = "Primera página";
  button("?Previous", "<").tip = "Página anterior";
  button("?Next", ">").tip = "Página siguiente";
  button("?Last", ">|").tip = "Última página";
  Control& no = window.add(ControlKind::Entry, "?PageNo");
  no.picture = "@n5";
  no.tip = "Ir a la página";
  button("?ZoomOut", "-").tip = "Alejar";
  window.add(ControlKind::String, "?Zoom", "100%");
  button("?ZoomIn", "+").tip = "Acercar";
  button("?Print", "Imprimir");
  button("?Pdf", "PDF");
}

Level PreviewWindow::init() {
  // The commands are filled in after construction, so their buttons can only be added here, ahead
  // of the closing one.
  for (const auto& c : commands) button(c.control, c.text);
  button("?Close", "Cerrar");
  if (ini) {
    int z = std::atoi(ini->fetch(iniSection, "Zoom", "100").c_str());
    // Unreadable text becomes 0 and fails this range check like any other odd value, which leaves
    // the zoom as it was.
    if (z >= 25 && z <= 400) zoom = z;
    storedZoom_ = zoom;
  }
  show(0);
  return Level::Benign;
}

Level PreviewWindow::kill() {
  // Compared with the zoom found at the start, so a preview that ends at the same zoom writes
  // nothing.
  if (ini && zoom != storedZoom_) ini->update(iniSection, "Zoom", std::to_string(zoom));
  return Level::Benign;
}

void PreviewWindow::layoutHint() {
  window["?Page"].layout = "preview;zoom:" + std::to_string(zoom) + (maximized ? ";maximized" : ";normal");
  window["?Zoom"].text = std::to_string(zoom) + "%";
}

std::string PreviewWindow::pageOffer(int page) {
  auto it = offered_.find(page);
  // A page already shown keeps its id, so going back to it neither draws nor offers it again.
  if (it != offered_.end()) return it->second;
  if (page < 0 || page >= static_cast<int>(pages_.size())) return "";
  // The image is drawn now, the first time the page is shown; the offer is made even when
  // it could not be (logged), so the page shows as missing rather than as another one.
  drawPageImage(pages_[page]);
  Desktop& d = currentSession().desktop;
  Offer o{"image", "", std::filesystem::path(pages_[page]).filename().string(), pages_[page]};
  // The id is the desktop's; find it again right after offering.
  d.offer(o);
  std::string id;
  // The loop runs to the end on purpose of the id: when the same path is listed more than once,
  // the last entry wins.
  for (const auto& x : d.offers())
    if (x.kind == "image" && x.path == pages_[page]) id = x.id;
  offered_[page] = id;
  return id;
}

void PreviewWindow::show(int page) {
  int n = static_cast<int>(pages_.size());
  // Callers may pass a page out of range: -1 shows the first page and a number past the end shows
  // the last. Without pages the clamp is skipped, since its upper bound would lie below its lower
  // one.
  current = n == 0 ? 0 : std::clamp(page, 0, n - 1);
  Control& img = window["?Page"];
  img.value = n ? pageOffer(current) : "";
  std::string info = n ? "Pagina " + std::to_string(current + 1) + " de " + std::to_string(n) : "Sin páginas";
  img.text = info;
  window["?PageInfo"].text = n ? "Página " + std::to_string(current + 1) + " de " + std::to_string(n) : "Sin páginas";
  // Writes back the page really shown: typing 99 in a report of 5 pages leaves 5 here.
  window["?PageNo"].value = std::to_string(current + 1);
  // All four are enabled first so that leaving an end page brings its buttons back. With one page
  // or none, both tests below hold and all four end up disabled.
  window.enable("?First");
  window.enable("?Previous");
  window.enable("?Next");
  window.enable("?Last");
  if (current == 0) {
    window.disable("?First");
    window.disable("?Previous");
  }
  if (current >= n - 1) {
    window.disable("?Next");
    window.disable("?Last");
  }
  layoutHint();
}

Level PreviewWindow::takeAccepted(Control& c) {
  const std::string& n = c.name;
  int pages = static_cast<int>(pages_.size());
  if (n == "?First") show(0);
  else if (n == "?Previous") show(current - 1);
  else if (n == "?Next") show(current + 1);
  else if (n == "?Last") show(pages - 1);
  else if (n == "?PageNo") show(std::atoi(c.value.c_str()) - 1);
  else if (n == "?ZoomIn") {
    // Steps are 25 below 100 and 50 above it; zooming out mirrors this, so 75, 100, 150 is
    // retraced as 150, 100, 75.
    zoom = std::min(400, zoom < 100 ? zoom + 25 : zoom + 50);
    layoutHint();
  } else if (n == "?ZoomOut") {
    zoom = std::max(25, zoom <= 100 ? zoom - 25 : zoom - 50);
    layoutHint();
  } else if (n == "?Print") {
    // Asked anew at each press; an empty name means there is nothing to offer.
    std::string file = printFile ? printFile() : pdf_;
    if (!file.empty())
      currentSession().desktop.offer(Offer{"page", "", std::filesystem::path(file).filename().string(), file});
  } else if (n == "?Pdf") {
    // The download is named after the title's last path part, so a title "a/b" gives "b.pdf".
    if (!pdf_.empty())
      currentSession().desktop.offer(
          Offer{"download", "", std::filesystem::path(title_).filename().string() + ".pdf", pdf_});
  } else if (n == "?Close") {
    response = RequestCompleted;
    postClose();
  } else {
    // Buttons added from commands are found by exact control name; one without a run function does
    // nothing.
    for (auto& cmd : commands)
      if (cmd.control == n && cmd.run) cmd.run();
  }
  return Level::Benign;
}

}  // namespace zade::report
