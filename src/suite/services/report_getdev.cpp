// The report set-up: destination, file, copies, font, orientation and logo of the next report.
#include <filesystem>

#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/report_services.h"
#include "suite/ui/dialog_window.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

// "Planilla" and "Texto" write the report's export rows (a workbook, delimited text) without
// drawing its pages.
const char* const kDestinations[] = {"Impresora", "Disco", "Archivo", "MetaFile", "Email", "Planilla", "Texto"};

class GetDevWindow : public DialogWindow {
 public:
  GetDevWindow() : DialogWindow("O_GETDEV", "Configuración del Reporte") {
    // What the previous report of the session chose is offered again.
    destino = trim(KRF.DESTINO.get());
    bool known = false;
    for (const char* d : kDestinations) known = known || upper(destino) == upper(d);
    if (!known) destino = "Impresora";
    for (const char* d : kDestinations)
      if (upper(destino) == upper(d)) destino = d;
    impresora = trim(KRF.GENPRINT.get());
    if (impresora.empty()) impresora = "Impresora del navegador";
    archivo = trim(KRF.TMPFILE.get());
    if (archivo.empty()) archivo = "reporte";
    copias = KRF.NCOPIAS.get() > 0 ? KRF.NCOPIAS.get() : 1;
    correo = trim(KRF.CORREO.get());
    logo = trim(KRF.LOGO.get());
    typedLogo = logo.empty() ? "" : std::filesystem::path(logo).filename().string();
    slcFont = KRF.SLCFONT.get() ? "1" : "0";
    typeface = trim(KRF.TYPEFACE.get());
    if (typeface.empty()) typeface = "Arial";
    fontSize = KRF.FONTSIZE.get() > 0 ? KRF.FONTSIZE.get() : 8;
    fontStyle = std::to_string(KRF.FONTSTYLE.get());
    fontColor = KRF.FONTCOLOR.get();
    landscape = KRF.LANDSCAPE.get() ? "1" : "0";

    Control& d = window.add(ControlKind::DropList, "?KRF:DESTINO");
    for (const char* x : kDestinations) d.choices.push_back({x, x});
    bind(d, destino);
    prompt("?KRF:DESTINO:Prompt", "Destino :", "?KRF:DESTINO");
    entry("?KRF:GENPRINT", "@s31", impresora);
    prompt("?KRF:GENPRINT:Prompt", "Impresora :", "?KRF:GENPRINT");
    entry("?KRF:TMPFILE", "@s60", archivo).tip = "Nombre del archivo de salida (Disco, Archivo, MetaFile, Email, Planilla, Texto)";
    prompt("?KRF:TMPFILE:Prompt", "Archivo :", "?KRF:TMPFILE");
    Control& c = window.add(ControlKind::Spin, "?KRF:NCOPIAS");
    c.picture = "@n2";
    bind(c, copias);
    prompt("?KRF:NCOPIAS:Prompt", "Copias :", "?KRF:NCOPIAS");
    entry("?KRF:CORREO", "@s80", correo).tip = "Destinatario del correo (Email)";
    prompt("?KRF:CORREO:Prompt", "Correo para :", "?KRF:CORREO");
    entry("?KRF:LOGO", "@s60", typedLogo).tip = "Imagen del logo (JPG o PNG) en la carpeta de salida";
    prompt("?KRF:LOGO:Prompt", "Logo :", "?KRF:LOGO");
    Control& f = window.add(ControlKind::Check, "?KRF:SLCFONT", "Cambiar la fuente del reporte");
    bind(f, slcFont);
    Control& t = window.add(ControlKind::DropList, "?KRF:TYPEFACE");
    for (const char* x : {"Arial", "Times New Roman", "Courier New"}) t.choices.push_back({x, x});
    bool faceKnown = false;
    for (const auto& ch : t.choices) faceKnown = faceKnown || ch.value == typeface;
    if (!faceKnown) t.choices.push_back({typeface, typeface});
    bind(t, typeface);
    prompt("?KRF:TYPEFACE:Prompt", "Fuente :", "?KRF:TYPEFACE");
    Control& s = window.add(ControlKind::Spin, "?KRF:FONTSIZE");
    s.picture = "@n2";
    bind(s, fontSize);
    prompt("?KRF:FONTSIZE:Prompt", "Tamaño :", "?KRF:FONTSIZE");
    Control& st = window.add(ControlKind::DropList, "?KRF:FONTSTYLE");
    st.choices = {{"0", "Normal"}, {"1", "Negrilla"}, {"2", "Cursiva"}, {"3", "Negrilla Cursiva"}};
    bind(st, fontStyle);
    prompt("?KRF:FONTSTYLE:Prompt", "Estilo :", "?KRF:FONTSTYLE");
    Control& col = window.add(ControlKind::DropList, "?KRF:FONTCOLOR");
    col.choices = {{"0", "Negro"}, {"8388608", "Azul oscuro"}, {"255", "Rojo"}, {"32768", "Verde"}};
    colorText = std::to_string(fontColor);
    bool colorKnown = false;
    for (const auto& ch : col.choices) colorKnown = colorKnown || ch.value == colorText;
    if (!colorKnown) col.choices.push_back({colorText, colorText});
    bind(col, colorText);
    prompt("?KRF:FONTCOLOR:Prompt", "Color :", "?KRF:FONTCOLOR");
    Control& l = window.add(ControlKind::Check, "?KRF:LANDSCAPE", "Horizontal");
    bind(l, landscape);
    button("?OK", "Aceptar");
    button("?Cancel", "Cancelar");
    follow();
  }

  // Fields that mean nothing for the chosen destination are switched off.
  void follow() {
    // Every destination but the printer needs an output file name; accept asks for one under the
    // same condition.
    bool toFile = destino != "Impresora";
    window["?KRF:TMPFILE"].enabled = toFile;
    window["?KRF:CORREO"].enabled = destino == "Email";
    // One check box governs the four font controls. Switching them off leaves their values in the
    // members, and save still writes them.
    bool font = slcFont == "1";
    window["?KRF:TYPEFACE"].enabled = font;
    window["?KRF:FONTSIZE"].enabled = font;
    window["?KRF:FONTSTYLE"].enabled = font;
    window["?KRF:FONTCOLOR"].enabled = font;
  }

  // The checks run in order and the first that fails selects its field and returns false before
  // save is reached, so KRF never receives half-checked settings.
  bool accept() override {
    if (destino != "Impresora" && trim(archivo).empty()) {
      message("Debe indicar el nombre del archivo de salida", "Revise", Icon::Exclamation);
      window.select("?KRF:TMPFILE");
      return false;
    }
    // The upper limit of 99 is what the two-digit picture "@n2" can show.
    if (copias < 1 || copias > 99) {
      message("El número de copias debe estar entre 1 y 99", "Revise", Icon::Exclamation);
      window.select("?KRF:NCOPIAS");
      return false;
    }
    // A size outside 4 to 72 is replaced by 8 without a message: 3 and 73 both become 8, while 4
    // and 72 are kept.
    if (fontSize < 4 || fontSize > 72) fontSize = 8;
    save();
    return true;
  }

  // It does not look at which control changed: follow works out all the switches again from the
  // current values, so a new dependency needs a change in follow alone.
  Level takeOther(Control& c) override {
    follow();
    return Level::Benign;
  }

  // Copies the members to KRF. For the logo there are three cases: a blank name clears it, a name
  // equal to that of the stored path leaves the stored path alone, and another name is resolved
  // through the session's outputPath.
  void save() {
    KRF.DESTINO = fixed(destino, 9);
    KRF.GENPRINT = fixed(impresora, 31);
    // The name as typed; the reports make it a path inside the session's output folder.
    KRF.TMPFILE = fixed(archivo, 60);
    KRF.NCOPIAS = copias;
    KRF.CORREO = trim(correo);
    // A typed logo is a file of the session's output folder, never another path.
    if (trim(typedLogo).empty()) KRF.LOGO = "";
    else if (std::filesystem::path(trim(logo)).filename().string() != trim(typedLogo) || logo.empty())
      KRF.LOGO = currentSession().outputPath(typedLogo);
    KRF.SLCFONT = slcFont == "1" ? 1 : 0;
    KRF.TYPEFACE = fixed(typeface, 20);
    KRF.FONTSIZE = fontSize;
    // The style and colour lists hold numbers as text; atoi gives 0 for text that does not start
    // with a number.
    KRF.FONTSTYLE = std::atoi(fontStyle.c_str());
    KRF.FONTCOLOR = std::atoi(colorText.c_str());
    KRF.LANDSCAPE = landscape == "1" ? 1 : 0;
  }

  // Closing the window counts as a cancel, so the response is set before the close is posted.
  Level takeWindowEvent(const Event& e) override {
    if (e.type == EventType::Close) {
      response = RequestCancelled;
      postClose();
    }
    return Level::Benign;
  }

  std::string destino, impresora, archivo, correo, logo, typedLogo, slcFont, typeface, fontStyle, colorText, landscape;
  int32_t copias = 1, fontSize = 8, fontColor = 0;
};

// Registers this window under the name O_GETDEV looks up. The lambda ignores its arguments, since
// the settings travel through KRF.
ProcedureRegistration reg("O_GETDEV", [](const std::vector<std::string>&) { reportSetupWindow(); });

}  // namespace

void reportSetupWindow() {
  GetDevWindow w;
  // Any result other than RequestCompleted is reported as a cancel.
  int r = w.run();
  GLOBALREQUEST() = r == RequestCompleted ? 0 : 2;
}

// Called by name, so an installation (or a test) may put its own set-up in its place.
void O_GETDEV() {
  // When callProcedure returns false the window is opened directly, so the caller still gets a
  // set-up.
  if (!callProcedure("O_GETDEV")) reportSetupWindow();
}

}  // namespace zade
