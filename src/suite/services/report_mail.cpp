// Mailing a report through the configured SMTP server.
#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "suite/core/scoped_value.h"
#include "suite/core/text.h"
#include "suite/payroll/payroll.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/media_types.h"
#include "suite/services/report_services.h"
#include "suite/ui/dialog_window.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

// Header values never carry line breaks: a typed subject cannot add headers of its own.
std::string headerSafe(const std::string& s) {
  // Each break character becomes one blank, so a CR LF pair inside the text leaves two. Trimming
  // afterwards means a text of breaks and blanks alone comes out empty, which addresses and
  // sendMail test for.
  std::string o;
  for (char c : s) o += (c == '\r' || c == '\n') ? ' ' : c;
  return trim(o);
}

// A header text with accents, encoded so every mail reader shows it: encoded words of whole
// UTF-8 characters, at most 42 bytes each, so every word and every folded line stays within the
// lengths mail readers must take (75 and 78 columns, "Subject: " included).
std::string encodedWord(const std::string& s) {
  bool plain = true;
  // The unsigned type matters: with a signed char the bytes of accented letters would be negative
  // and pass as below 128.
  for (unsigned char c : s) plain = plain && c < 128;
  if (plain) return s;
  // 42 bytes give 56 base64 characters. With the 12 characters of "=?UTF-8?B?" and "?=" a word has
  // 68, and "Subject: " brings the first line to 77. As a multiple of 3, a full chunk also needs
  // no padding.
  constexpr size_t kChunk = 42;
  std::string out;
  for (size_t from = 0; from < s.size();) {
    // If an "é" straddles the limit, with its second byte at position 42, n drops to 41 and the
    // next word starts with the whole letter. The last chunk is not shortened, so no byte past the
    // end is looked at, and n stays at least 1 so the loop advances.
    size_t n = std::min(kChunk, s.size() - from);
    // Back off to the start of a character: a continuation byte never opens a word.
    while (n < s.size() - from && n > 1 && (static_cast<unsigned char>(s[from + n]) & 0xC0) == 0x80) --n;
    // The length macro counts the closing null. The buffer is sized for a full chunk, and c_str()
    // below takes the text up to that null, so a short last chunk leaves no null bytes in the
    // header.
    std::string b64(sodium_base64_ENCODED_LEN(kChunk, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(s.data() + from), n,
                      sodium_base64_VARIANT_ORIGINAL);
    // Words after the first start on a folded line, a break followed by a blank. Mail readers drop
    // the white space between neighbouring encoded words, so the text joins up again.
    out += (out.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") + b64.c_str() + "?=";
    from += n;
  }
  return out;
}

// Splits at commas and semicolons. The comma added to the list flushes the last piece, and blank
// pieces are dropped, so "ana; ,luis" gives two entries and an empty list gives none.
std::vector<std::string> addresses(const std::string& list) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : list + ",") {
    if (c == ',' || c == ';') {
      std::string a = headerSafe(cur);
      if (!a.empty()) out.push_back(a);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// Text that already has a "<", such as a name followed by a bracketed address, is returned
// unchanged, so brackets are not doubled.
std::string angle(const std::string& a) { return a.find('<') != std::string::npos ? a : "<" + a + ">"; }

// Carries the request from O_ENVIARMAIL to the window and the outcome back. sent starts false, so
// a cancelled window or one that never opens reads as not sent.
struct MailCall {
  std::string company, listFile, procedure;
  bool sent = false;
};

// The constructor gathers settings, texts and attachments, the user may change the fields, and
// accept builds a MailMessage and hands it to sendMail. The outcome goes back through the MailCall
// reference.
class MailWindow : public DialogWindow {
 public:
  explicit MailWindow(MailCall& c) : DialogWindow("O_ENVIARMAIL", "Enviar Reporte por Correo", "?Enviar"), call(c) {
    servidor = LEERVSV("Smtp:Servidor", 0, "Servidor de correo (smtp://servidor:puerto)", "Alfanumerica", "");
    remitente = LEERVSV("Smtp:Remitente", 0, "Remitente de los reportes por correo", "Alfanumerica", "");
    usuario = LEERVSV("Smtp:Usuario", 0, "Usuario del servidor de correo", "Alfanumerica", "");
    startTls = upper(LEERVSV("Smtp:StartTLS", 0, "Usar STARTTLS con el servidor de correo (S/N)", "Alfanumerica", "N")) == "S"
                   ? "1"
                   : "0";
    // The address chosen in the report set-up wins; the general setting is read when that one is
    // blank.
    para = trim(KRF.CORREO.get());
    if (para.empty()) para = LEERVSV("Smtp:Destinatario", 0, "Destinatario de los reportes por correo", "Alfanumerica", "");
    // The password is the host's (its environment), never a stored setting.
    if (const char* p = std::getenv("ZADE_SMTP_CLAVE")) clave = p;
    // Company "Norte" and procedure "R1" give "Norte - Reporte R1"; with a blank company it is
    // "Reporte R1".
    asunto = trim(call.company).empty() ? "Reporte " + trim(call.procedure)
                                        : trim(call.company) + " - Reporte " + trim(call.procedure);
    mensaje = "Se adjunta el reporte " + trim(call.procedure) + ".";
    // The list must be read before the controls are made, because the "?Adjuntos" line further
    // down is built from attachments.
    readList();
    entry("?Servidor", "@s100", servidor);
    prompt("?Servidor:Prompt", "Servidor :", "?Servidor");
    Control& tls = window.add(ControlKind::Check, "?StartTLS", "Usar STARTTLS");
    bind(tls, startTls);
    entry("?Usuario", "@s60", usuario);
    prompt("?Usuario:Prompt", "Usuario :", "?Usuario");
    // Replacing load changes what is given to the display, not clave itself, which accept passes
    // to sendMail.
    Control& pw = entry("?Clave", "@s60", clave);
    pw.layout = "password";
    // The password never goes back to the display.
    pw.load = [] { return std::string(); };
    prompt("?Clave:Prompt", "Clave :", "?Clave");
    entry("?Remitente", "@s100", remitente);
    prompt("?Remitente:Prompt", "De :", "?Remitente");
    entry("?Para", "@s200", para).required = true;
    prompt("?Para:Prompt", "Para :", "?Para");
    entry("?Asunto", "@s200", asunto);
    prompt("?Asunto:Prompt", "Asunto :", "?Asunto");
    Control& m = entry("?Mensaje", "@s2000", mensaje);
    m.layout = "multiline";
    prompt("?Mensaje:Prompt", "Mensaje :", "?Mensaje");
    std::string names;
    for (const auto& a : attachments) names += (names.empty() ? "" : ", ") + a.second;
    window.add(ControlKind::String, "?Adjuntos", "Adjuntos : " + names);
    button("?Enviar", "Enviar");
    button("?Cancel", "Cancelar");
  }

  // The pages the page-list file names, and the report's PDF beside it.
  void readList() {
    // A list that cannot be opened yields no lines and so no pages; the PDF is still looked for.
    std::ifstream f(call.listFile);
    std::string line;
    bool first = true;
    int n = 0;
    while (std::getline(f, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The first line is the description, so it is skipped even when it is blank.
      if (first) {
        first = false;
        continue;
      }
      std::string name = trim(line);
      if (name.empty()) continue;
      // The error_code form makes a path that cannot be examined count as no file instead of
      // throwing.
      std::error_code ec;
      // A name is tried as written and then in the session's output folder. A page found in
      // neither place is left out and the rest are still attached.
      std::string path = std::filesystem::is_regular_file(name, ec) ? name : currentSession().outputPath(name);
      if (!std::filesystem::is_regular_file(path, ec)) continue;
      // The copies are page images (PNG) whatever their names say.
      std::string shownName = std::filesystem::path(path).stem().string() + ".png";
      attachments.push_back({path, shownName});
      ++n;
    }
    // "r1.wsy" leads to "r1.pdf" in the same folder.
    std::filesystem::path pdf(call.listFile);
    pdf.replace_extension(".pdf");
    std::error_code ec;
    if (std::filesystem::is_regular_file(pdf, ec)) attachments.push_back({pdf.string(), pdf.filename().string()});
  }

  // A failed check or a failed sending shows its reason and returns false, which leaves call.sent
  // as it was.
  bool accept() override {
    if (trim(servidor).empty()) {
      message("No hay servidor de correo configurado (Smtp:Servidor)", "Atencion", Icon::Exclamation);
      return false;
    }
    if (addresses(para).empty()) {
      message("Debe indicar el destinatario del correo", "Revise", Icon::Exclamation);
      window.select("?Para");
      return false;
    }
    MailMessage m;
    m.server = trim(servidor);
    m.user = trim(usuario);
    m.password = clave;
    m.startTls = startTls == "1";
    m.from = trim(remitente);
    m.to = para;
    m.subject = asunto;
    m.body = mensaje;
    m.attachments = attachments;
    std::string error;
    if (!sendMail(m, error)) {
      message("No se pudo enviar el correo: " + error, "Atencion", Icon::Exclamation);
      return false;
    }
    // Set after sendMail has succeeded, since O_ENVIARMAIL returns this value to the report.
    call.sent = true;
    message("El reporte fue enviado a " + trim(para), "Correo", Icon::Information);
    return true;
  }

  // A reference to the caller's record, which must outlive the window; O_ENVIARMAIL keeps it on
  // its stack for the whole call.
  MailCall& call;
  std::string servidor, remitente, usuario, clave, startTls, para, asunto, mensaje;
  std::vector<std::pair<std::string, std::string>> attachments;
};

// callProcedure is given just a name, so the request reaches the registered lambda through this
// pointer. Being per thread, it keeps sessions on different threads apart.
thread_local MailCall* tMail = nullptr;

ProcedureRegistration reg("O_ENVIARMAIL", [](const std::vector<std::string>&) {
  // Without a pending request, as when the procedure is run by name from elsewhere, there is
  // nothing to mail and no window opens.
  if (!tMail) return;
  MailWindow w(*tMail);
  w.run();
});

struct CurlInit {
  CurlInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The handles of one sending, each freed by its holder. They are declared in the order they
// are made, so the message parts and lists go before the handle that uses them.
struct CurlEasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlMimeFree {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;
using CurlMime = std::unique_ptr<curl_mime, CurlMimeFree>;

// Appends a line to a list; the list stays whole (and owned) if the append fails.
void append(CurlList& list, const std::string& line) {
  if (curl_slist* head = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(head);
  }
}

}  // namespace

bool sendMail(const MailMessage& m, std::string& error) {
  static CurlInit once;
  std::string server = trim(m.server);
  std::string lowerServer = lower(server);
  if (!startsWith(lowerServer, "smtp://") && !startsWith(lowerServer, "smtps://")) {
    error = "el servidor debe empezar por smtp:// o smtps://";
    return false;
  }
  std::vector<std::string> to = addresses(m.to);
  if (to.empty() || headerSafe(m.from).empty()) {
    error = "faltan el remitente o el destinatario";
    return false;
  }
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    error = "no se pudo iniciar el envío";
    return false;
  }
  CURL* c = easy.get();
  CurlList rcpt;
  for (const auto& a : to) append(rcpt, angle(a));
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string toHeader;
  for (const auto& a : to) toHeader += (toHeader.empty() ? "" : ", ") + angle(a);
  CurlList headers;
  append(headers, "Date: " + std::string(date));
  append(headers, "From: " + angle(headerSafe(m.from)));
  append(headers, "To: " + toHeader);
  append(headers, "Subject: " + encodedWord(headerSafe(m.subject)));
  CurlMime mime(curl_mime_init(c));
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_data(part, m.body.c_str(), CURL_ZERO_TERMINATED);
  curl_mime_type(part, "text/plain; charset=utf-8");
  // Base64 keeps the typed text whole through any server: accents need no 8-bit transport,
  // and a long line without breaks stays within the line length SMTP allows.
  curl_mime_encoder(part, "base64");
  for (const auto& [path, name] : m.attachments) {
    curl_mimepart* a = curl_mime_addpart(mime.get());
    curl_mime_filedata(a, path.c_str());
    curl_mime_filename(a, name.c_str());
    curl_mime_type(a, mediaTypeOf(name).c_str());
    curl_mime_encoder(a, "base64");
  }
  curl_easy_setopt(c, CURLOPT_URL, server.c_str());
  if (!trim(m.user).empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, trim(m.user).c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m.password.c_str());
  }
  if (m.startTls) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, angle(headerSafe(m.from)).c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  char errbuf[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(c);
  // The reason names the failure, never the credentials.
  if (rc != CURLE_OK) error = *errbuf ? errbuf : curl_easy_strerror(rc);
  return rc == CURLE_OK;
}

bool O_ENVIARMAIL(int, const std::string& company, const std::string&, const std::string&, const std::string&,
                  const std::string& file, const std::string& procedure, const std::string&) {
  std::string list = trim(file);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(list, ec)) list = currentSession().outputPath(list);
  MailCall call{company, list, procedure};
  {
    ScopedValue<MailCall*> current(tMail, &call);
    callProcedure("O_ENVIARMAIL");
  }
  return call.sent;
}

}  // namespace zade
