// Report services of the system-services library: the report set-up window, the page count,
// mail and the export of a report's rows.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace zade {

// ---- Export queues -------------------------------------------------------------------------
struct QhlEntry {         // one export column
  int ID = 0;             // column number from 1
  std::string NOMBRE;     // title (text 100)
  int LONGITUD = 100;
  std::string PICT;       // display picture (text 50)
};
struct QdatEntry {        // one exported row: C1..C140 (only the leading columns are filled)
  std::vector<std::string> C;
};
struct QEntry {           // one export setting
  std::string FIELDPAR;
};

// Asks for the report destination and writes the report settings: KRF.DESTINO, KRF.TMPFILE,
// KRF.GENPRINT, KRF.NCOPIAS, KRF.LOGO, the font variables, KRF.LANDSCAPE and KRF.CORREO.
// On cancel GLOBALREQUEST is 2; on accept 0.
// The set-up runs the procedure registered as "O_GETDEV" (the window below by default).
void O_GETDEV();
void reportSetupWindow();

// Writes "Pagina n de N" into a page in place of the text "Pagina xxxxx de xxxxx". The page
// is named by its page image (PNG) whose display list (same name, ".zpl") is beside it: the
// display list is changed, and the image is drawn from it when next asked for
// (report::drawPageImage). False when the page's display list is missing.
bool CONTEOPAGINAS(const std::string& pageFile, int pages, int page);
// The display-list file of a page image.
std::string pageListFile(const std::string& pageImage);

// Mails a report: the page-list file names the pages (".wsy": description line, then one
// page file per line); a PDF with the list's name (".pdf") is attached too when present.
// Shows the mail window prefilled from the settings "Smtp:Servidor", "Smtp:Remitente",
// "Smtp:Destinatario", "Smtp:Usuario", "Smtp:StartTLS" (and KRF.CORREO); the password comes
// from the host's environment (ZADE_SMTP_CLAVE) or is typed, and is never stored or logged.
// True when the mail was sent.
bool O_ENVIARMAIL(int flag, const std::string& company, const std::string&, const std::string&, const std::string&,
                  const std::string& file, const std::string& procedure, const std::string&);

// What the mail service sends (the mail window fills it; tests call sendMail directly).
struct MailMessage {
  std::string server;     // smtp://host:port or smtps://host:port
  std::string user, password;
  bool startTls = false;
  std::string from, to, subject, body;
  std::vector<std::pair<std::string, std::string>> attachments;  // (path, name shown)
};
// Sends through SMTP with libcurl; false with a Spanish reason in `error`.
bool sendMail(const MailMessage& m, std::string& error);

// The export window: offers the formats of Q entry 8 ("HTML|EXCEL|WORD|ASCII|XML|"), writes
// the rows of `qdat` through the pictures of `qhl` to the file chosen (inside the session's
// output folder, named after `path`) and offers it for download.
void KRF55_WINEXPEXCEL(const std::vector<QhlEntry>& qhl, const std::vector<QdatEntry>& qdat,
                       const std::vector<QEntry>& q, int flag, const std::string& title, const std::string& path);

// Writes an export without the window; format is "HTML", "EXCEL", "WORD", "ASCII" or "XML".
// Throws std::runtime_error with a Spanish message when the file cannot be written.
void writeExport(const std::string& format, const std::vector<QhlEntry>& qhl, const std::vector<QdatEntry>& qdat,
                 const std::vector<QEntry>& q, const std::string& title, const std::string& file);
// An export written row by row as a report produces its rows, in "EXCEL" (a workbook) or
// "ASCII" (delimited text), with the columns, selection and separator of `qhl` and `q` as
// writeExport takes them. The file appears under its name only when finish() succeeds; one
// dropped unfinished leaves nothing. `constantMemory` writes each workbook row to disk as it
// is finished (its texts in the cells rather than in a shared table).
class ExportStream {
 public:
  ExportStream(const std::string& format, std::vector<QhlEntry> qhl, std::vector<QEntry> q, const std::string& title,
               const std::string& file, bool constantMemory);
  ~ExportStream();
  ExportStream(const ExportStream&) = delete;
  ExportStream& operator=(const ExportStream&) = delete;
  void add(const QdatEntry& row);
  void finish();
  size_t rows() const { return rows_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t rows_ = 0;
};

// The file extension of a format (".html", ".xlsx", ".doc", ".txt", ".xml").
std::string exportExtension(const std::string& format);

}  // namespace zade
