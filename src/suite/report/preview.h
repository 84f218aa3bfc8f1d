// The print preview: a window of its own over a finished report's page images.
//
// Controls, in order (for displays):
//   "?Page"      Image   value: the offer id of the shown page's PNG (offer kind "image");
//                        text: "Pagina n de N"; layout: "preview;zoom:<percent>;maximized" or
//                        "preview;zoom:<percent>;normal"
//   "?PageInfo"  String  "Página n de N"
//   "?First" "?Previous" "?Next" "?Last"  Buttons  page navigation
//   "?PageNo"    Entry   @n5: typed page number to go to
//   "?ZoomOut" "?ZoomIn"  Buttons  zoom by steps (25% to 400%); "?Zoom" String "100%"
//   "?Print"     Button  "Imprimir": offers the printable PDF as a "page" (the browser prints it)
//   "?Pdf"       Button  "PDF": offers the PDF as a "download"
//   extra commands (the report's, as "?Exportacion" "Exportacion"), Buttons
//   "?Close"     Button  "Cerrar"
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "suite/ui/window_manager.h"

namespace zade {
class INIClass;
}

namespace zade::report {

struct PreviewCommand {
  std::string control, text;
  std::function<void()> run;
};

class PreviewWindow : public WindowManager {
 public:
  PreviewWindow(std::string title, std::vector<std::string> pageImages, std::string pdfPath);
  bool maximized = true;
  INIClass* ini = nullptr;        // keeps the zoom between runs
  std::string iniSection = "Preview";
  // The file printing sends (the PDF with the copies asked for); the PDF when not set.
  std::function<std::string()> printFile;
  std::vector<PreviewCommand> commands;
  int zoom = 100;
  int current = 0;  // page shown, from 0

  Level init() override;
  Level takeAccepted(Control& c) override;
  Level kill() override;
  void show(int page);
  // Offer id of a page's image (drawn and offered once, on first showing).
  std::string pageOffer(int page);

 private:
  std::string title_;
  std::vector<std::string> pages_;
  std::string pdf_;
  std::map<int, std::string> offered_;
  int storedZoom_ = 100;
  void layoutHint();
};

}  // namespace zade::report
