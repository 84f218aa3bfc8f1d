// The export of a report's rows: HTML, a real workbook (xlsx), a document that word
// processors open (HTML saved as .doc), delimited text and XML.
#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "suite/core/dates.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/scoped_value.h"
#include "suite/core/text.h"
#include "suite/runtime/procedures.h"
#include "suite/runtime/session.h"
#include "suite/services/report_services.h"
#include "suite/ui/dialog_window.h"
#include "suite/ui/dialogs.h"
#include "suite/ui/window_manager.h"

namespace zade {

namespace {

// Turns a report's headings, rows and settings into a file: HTML, a workbook, delimited text or
// XML. columnsOf first settles which columns go out and in what order, and the writers then take
// their cells through cell or shown. writeExport serves a whole set of rows, ExportStream takes
// them one by one, and the export window calls writeExport with the format and name the user
// picks. Output goes to a ".tmp" file beside the target, renamed as the last step. Columns point
// into the heading vector they were made from, so that vector must stay in place while they are
// used.
struct Column {
  const QhlEntry* head;
  size_t index;  // into QdatEntry::C
  Picture pic;
};

// Entries are counted from 1, and a missing one reads as empty, so callers fall back to their
// defaults. Read here are 1 (columns), 2 (separator), 8 (formats offered) and 9 (XML root).
std::string setting(const std::vector<QEntry>& q, size_t entry) {
  return entry >= 1 && entry <= q.size() ? q[entry - 1].FIELDPAR : "";
}

// The columns the selection text names ("1,2,3,"), in its order; every column when empty.
std::vector<Column> columnsOf(const std::vector<QhlEntry>& qhl, const std::vector<QEntry>& q) {
  std::vector<Column> out;
  std::string sel = setting(q, 1);
  // Adds the first heading with this ID and ignores an ID that no heading has or that lies outside
  // 1 to 140. IDs count from 1 and cells from 0, so ID 3 reads C[2].
  auto add = [&](int id) {
    for (const auto& h : qhl)
      if (h.ID == id && id >= 1 && id <= 140) {
        out.push_back({&h, static_cast<size_t>(id - 1), Picture::parse(trim(h.PICT))});
        return;
      }
  };
  if (trim(sel).empty()) {
    for (const auto& h : qhl) add(h.ID);
    return out;
  }
  // With "3,1," column 3 goes out before column 1, and the comma at the end adds nothing. Text
  // that is no number becomes 0 in atoi, which add refuses. A number given twice gives its column
  // twice.
  size_t start = 0;
  while (start < sel.size()) {
    size_t end = sel.find(',', start);
    if (end == std::string::npos) end = sel.size();
    std::string n = trim(sel.substr(start, end - start));
    if (!n.empty()) add(std::atoi(n.c_str()));
    start = end + 1;
  }
  return out;
}

std::string cell(const QdatEntry& row, const Column& c) { return c.index < row.C.size() ? row.C[c.index] : ""; }

// A cell shown through its column's picture.
std::string shown(const QdatEntry& row, const Column& c) {
  std::string v = cell(row, c);
  std::string pict = trim(c.head->PICT);
  if (pict.empty()) return v;
  if (c.pic.kind == PictureKind::Text) return formatText(v, pict);
  if (c.pic.kind == PictureKind::None) return v;
  // An empty cell of a number, date or time column stays empty rather than being shown as a zero.
  if (trim(v).empty()) return "";
  if (auto n = parseNumber(v)) return formatNumber(*n, pict);
  return v;  // not a number: exported as it is rather than as a 0
}

bool asNumber(const std::string& v, double& out) {
  std::optional<double> n = parseNumber(v);
  if (n) out = *n;
  return n.has_value();
}

// The result serves HTML and XML alike, in text and in attributes, as the writers put their
// attributes in double quotes. Each character is looked at once, so the "&" of an entity just
// added is not escaped again.
std::string html(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

void openOut(std::ofstream& f, const std::string& file) {
  f.open(file, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("No se pudo crear el archivo de exportación " + file);
}

void writeHtml(const std::vector<Column>& cols, const std::vector<QdatEntry>& qdat, const std::string& title,
               const std::string& file) {
  std::ofstream f;
  openOut(f, file);
  f << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << html(trim(title)) << "</title>\n"
    << "<style>table{border-collapse:collapse;font-family:Arial,sans-serif;font-size:10pt}"
       "td,th{border:1px solid #888;padding:2px 6px}th{background:#ddd}td.n{text-align:right}</style>\n"
    << "</head><body>\n<h3>" << html(trim(title)) << "</h3>\n<table>\n<tr>";
  for (const auto& c : cols) f << "<th>" << html(trim(c.head->NOMBRE)) << "</th>";
  f << "</tr>\n";
  for (const auto& r : qdat) {
    f << "<tr>";
    for (const auto& c : cols) {
      bool num = c.pic.kind == PictureKind::Number;
      f << (num ? "<td class=\"n\">" : "<td>") << html(trim(shown(r, c))) << "</td>";
    }
    f << "</tr>\n";
  }
  f << "</table>\n</body></html>\n";
  if (!f) throw std::runtime_error("No se pudo escribir el archivo de exportación " + file);
}

// A field of the delimited text as RFC 4180 has it: one that holds the separator, a double quote
// or a line break is enclosed in double quotes with its own quotes doubled, so a reader splits
// the line where the exporter did ("1,234,567" under a comma stays one column).
std::string delimited(const std::string& v, const std::string& sep) {
  // An empty separator is tested for first because find would report it in every value and quote
  // them all.
  bool quote = v.find_first_of("\"\r\n") != std::string::npos || (!sep.empty() && v.find(sep) != std::string::npos);
  if (!quote) return v;
  std::string o = "\"";
  for (char c : v) {
    // Doubles a quote inside the field: 5" tubo goes out as "5"" tubo".
    if (c == '"') o += '"';
    o += c;
  }
  return o + "\"";
}

void asciiRow(std::ostream& f, const std::vector<Column>& cols, const QdatEntry& r, const std::string& sep) {
  for (size_t i = 0; i < cols.size(); ++i) f << (i ? sep : "") << delimited(trim(shown(r, cols[i])), sep);
  f << "\r\n";
}

void asciiHeader(std::ostream& f, const std::vector<Column>& cols, const std::string& sep) {
  // Records end in CR LF, as RFC 4180 has them; the header names the columns.
  for (size_t i = 0; i < cols.size(); ++i) f << (i ? sep : "") << delimited(trim(cols[i].head->NOMBRE), sep);
  f << "\r\n";
}

// Gives the fallback unless the whole name can stand as an element: "Nomina Mayo" fails on its
// space and "2a" on its first digit.
std::string xmlName(const std::string& s, const std::string& fallback) {
  std::string t = trim(s);
  if (t.empty()) return fallback;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return fallback;
  if (!(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return fallback;
  return t;
}

void writeXml(const std::vector<Column>& cols, const std::vector<QdatEntry>& qdat, const std::string& root,
              const std::string& title, const std::string& file) {
  std::ofstream f;
  openOut(f, file);
  std::string r = xmlName(root, "REPORT");
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << r << " titulo=\"" << html(trim(title)) << "\">\n  <COLUMNAS>\n";
  for (const auto& c : cols)
    f << "    <COLUMNA numero=\"" << c.head->ID << "\" nombre=\"" << html(trim(c.head->NOMBRE)) << "\" formato=\""
      << html(trim(c.head->PICT)) << "\"/>\n";
  f << "  </COLUMNAS>\n";
  for (const auto& row : qdat) {
    f << "  <FILA>";
    for (const auto& c : cols) {
      // Tags are built from the column's ID because a heading may hold spaces or begin with a
      // digit; COLUMNAS above gives the heading for each number.
      std::string tag = "C" + std::to_string(c.head->ID);
      f << "<" << tag << ">" << html(trim(shown(row, c))) << "</" << tag << ">";
    }
    f << "</FILA>\n";
  }
  f << "</" << r << ">\n";
  if (!f) throw std::runtime_error("No se pudo escribir el archivo de exportación " + file);
}

std::string numberFormat(const Picture& p) {
  std::string f;
  if (p.zeroFill) {
    // The width counts the decimals and their point, so width 8 with 2 decimals leaves 5 digits
    // and gives "00000.00". If nothing is left, one zero is still written.
    int digits = p.width - (p.decimals ? p.decimals + 1 : 0);
    f = std::string(digits > 0 ? digits : 1, '0');
  } else {
    f = "#,##0";
  }
  if (p.decimals > 0) f += "." + std::string(p.decimals, '0');
  return f;
}

std::string dateFormat(const Picture& p) {
  if (p.dateForm == 12) return "yyyymmdd";
  std::string s(1, p.separator == '_' ? ' ' : p.separator);
  return "dd" + s + "mm" + s + "yyyy";
}

// A workbook filled row by row. In constant memory each row goes to disk as it is finished
// and its texts are written in the cell instead of the shared table, so a report of any size
// takes the memory of one row; the preview's export keeps the shared table.
class XlsxSheet {
 public:
  XlsxSheet(const std::vector<Column>& cols, const std::string& title, const std::string& file, bool constantMemory)
      : cols_(cols), file_(file) {
    lxw_workbook_options opt{};
    opt.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    wb_ = workbook_new_opt(file.c_str(), &opt);
    if (!wb_) throw std::runtime_error("No se pudo crear el archivo de exportación " + file);
    title_ = trim(title);
    lxw_doc_properties props{};
    props.title = const_cast<char*>(title_.c_str());
    workbook_set_properties(wb_, &props);
    ws_ = workbook_add_worksheet(wb_, "Datos");
    lxw_format* head = workbook_add_format(wb_);
    format_set_bold(head);
    for (size_t i = 0; i < cols.size(); ++i) {
      const Column& c = cols[i];
      // formats_ gets one entry per column, null where no format is needed, so add can use the
      // same index for both.
      lxw_format* f = nullptr;
      if (c.pic.kind == PictureKind::Number) {
        f = workbook_add_format(wb_);
        format_set_num_format(f, numberFormat(c.pic).c_str());
      } else if (c.pic.kind == PictureKind::Date) {
        f = workbook_add_format(wb_);
        format_set_num_format(f, dateFormat(c.pic).c_str());
      } else if (c.pic.kind == PictureKind::Time) {
        f = workbook_add_format(wb_);
        format_set_num_format(f, "hh:mm:ss");
      }
      formats_.push_back(f);
      // The picture's width plus 2 is held between 8 and 60, and a longer heading can widen the
      // column up to 40: width 10 gives 12, and a heading of 20 characters raises it to 22.
      double width = c.pic.width > 0 ? std::min(60, std::max(8, c.pic.width + 2)) : 14;
      if (c.pic.kind == PictureKind::Date) width = 12;
      width = std::max(width, std::min(40.0, static_cast<double>(utf8Length(trim(c.head->NOMBRE))) + 2));
      worksheet_set_column(ws_, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), width, nullptr);
      worksheet_write_string(ws_, 0, static_cast<lxw_col_t>(i), trim(c.head->NOMBRE).c_str(), head);
    }
  }
  XlsxSheet(const XlsxSheet&) = delete;
  XlsxSheet& operator=(const XlsxSheet&) = delete;
  // A workbook never closed (an error or a cancelled run) is closed all the same, so its
  // memory and temporary files go; the caller removes what it wrote.
  ~XlsxSheet() {
    if (wb_) workbook_close(wb_);
  }

  void add(const QdatEntry& r) {
    for (size_t i = 0; i < cols_.size(); ++i) {
      const Column& c = cols_[i];
      auto col = static_cast<lxw_col_t>(i);
      std::string v = cell(r, c);
      double n = 0;
      // Numbers, dates and times go in as values with a cell format, not as the text shown gives,
      // so the workbook can add and sort them. A cell that cannot be read as a number falls
      // through to the text branch.
      if (c.pic.kind == PictureKind::Number && asNumber(v, n)) {
        worksheet_write_number(ws_, row_, col, n, formats_[i]);
      } else if (c.pic.kind == PictureKind::Date && asNumber(v, n)) {
        int y, m, d;
        if (splitDate(static_cast<Date>(n), y, m, d)) {
          lxw_datetime dt{y, m, d, 0, 0, 0};
          worksheet_write_datetime(ws_, row_, col, &dt, formats_[i]);
        }
      } else if (c.pic.kind == PictureKind::Time && asNumber(v, n)) {
        // The count is in hundredths of a second with midnight as 1, and the workbook wants a
        // fraction of a day: 4320001 becomes 43200 seconds, or 0.5, shown as 12:00:00. Zero leaves
        // the cell empty.
        if (n > 0) worksheet_write_number(ws_, row_, col, (n - 1) / 100.0 / 86400.0, formats_[i]);
      } else {
        std::string s = c.pic.kind == PictureKind::Text ? formatText(v, trim(c.head->PICT)) : v;
        s = trim(s);
        if (!s.empty()) worksheet_write_string(ws_, row_, col, s.c_str(), nullptr);
      }
    }
    ++row_;
  }

  void close() {
    lxw_error e = workbook_close(wb_);
    // Cleared before the error is thrown, as workbook_close has freed the workbook either way and
    // the destructor must not close it again.
    wb_ = nullptr;
    if (e != LXW_NO_ERROR) throw std::runtime_error("No se pudo escribir el archivo de exportación " + file_);
  }

 private:
  // Held by reference, so the columns must outlive the sheet.
  const std::vector<Column>& cols_;
  std::string file_, title_;
  lxw_workbook* wb_ = nullptr;
  lxw_worksheet* ws_ = nullptr;
  std::vector<lxw_format*> formats_;
  // Row 0 holds the headings. Rows are written downwards only, as constant memory needs, since an
  // earlier row may already be on disk.
  lxw_row_t row_ = 1;
};

// ---- The export window -----------------------------------------------------------------------

struct ExportCall {
  const std::vector<QhlEntry>* qhl;
  const std::vector<QdatEntry>* qdat;
  const std::vector<QEntry>* q;
  int flag;
  std::string title, path;
};
// Carries the call to the registered procedure, whose own parameters are only texts. Being
// thread-local, it keeps export windows on different threads apart.
thread_local ExportCall* tCall = nullptr;

class ExportWindow : public DialogWindow {
 public:
  explicit ExportWindow(ExportCall& c)
      : DialogWindow("KRF55:WINEXPEXCEL", "Exportar - " + trim(c.title), "?Exportar"), call(c) {
    Control& f = window.add(ControlKind::DropList, "?Formato");
    std::string offered = setting(*call.q, 8);
    size_t start = 0;
    while (start < offered.size()) {
      size_t end = offered.find('|', start);
      if (end == std::string::npos) end = offered.size();
      std::string v = trim(offered.substr(start, end - start));
      if (!v.empty() && !exportExtension(upper(v)).empty()) f.choices.push_back({upper(v), v});
      start = end + 1;
    }
    // front() below needs at least one choice, so HTML is offered when the settings name no usable
    // format.
    if (f.choices.empty()) f.choices.push_back({"HTML", "HTML"});
    formato = f.choices.front().value;
    bind(f, formato);
    prompt("?Formato:Prompt", "Formato :", "?Formato");
    base = std::filesystem::path(trim(call.path)).filename().string();
    // A Windows-style path gives its last part as the name.
    auto cut = base.find_last_of("\\");
    if (cut != std::string::npos) base = base.substr(cut + 1);
    if (base.empty()) base = "exportacion";
    archivo = base + exportExtension(formato);
    entry("?Archivo", "@s80", archivo);
    prompt("?Archivo:Prompt", "Archivo :", "?Archivo");
    window.add(ControlKind::String, "?Filas", std::to_string(call.qdat->size()) + " filas");
    button("?Exportar", "Exportar");
    button("?Cancel", "Cancelar");
  }
  Level takeOther(Control& c) override {
    if (c.name == "?Formato") {
      // The file's extension follows the format.
      std::string stem = std::filesystem::path(trim(archivo)).stem().string();
      // With EXCEL chosen, "nomina.html" becomes "nomina.xlsx"; a name the user emptied goes back
      // to base.
      archivo = (stem.empty() ? base : stem) + exportExtension(formato);
    }
    return Level::Benign;
  }
  bool accept() override {
    std::string file = currentSession().outputPath(archivo);
    try {
      writeExport(formato, *call.qhl, *call.qdat, *call.q, call.title, file);
    } catch (const std::exception& e) {
      message(e.what(), "Atencion", Icon::Exclamation);
      return false;
    }
    currentSession().desktop.offer(Offer{"download", "", std::filesystem::path(file).filename().string(), file});
    return true;
  }
  ExportCall& call;
  std::string formato, archivo, base;
};

ProcedureRegistration reg("KRF55:WINEXPEXCEL", [](const std::vector<std::string>&) {
  // Without a call set up by KRF55_WINEXPEXCEL on this thread there is nothing to export, so
  // running the procedure by name alone does nothing.
  if (!tCall) return;
  ExportWindow w(*tCall);
  w.run();
});

}  // namespace

// An empty result means an unknown format, which the window relies on to filter its choices. Case
// and surrounding spaces do not matter.
std::string exportExtension(const std::string& format) {
  std::string f = upper(trim(format));
  if (f == "HTML") return ".html";
  if (f == "EXCEL") return ".xlsx";
  if (f == "WORD") return ".doc";
  if (f == "ASCII") return ".txt";
  if (f == "XML") return ".xml";
  return "";
}

void writeExport(const std::string& format, const std::vector<QhlEntry>& qhl, const std::vector<QdatEntry>& qdat,
                 const std::vector<QEntry>& q, const std::string& title, const std::string& file) {
  std::vector<Column> cols = columnsOf(qhl, q);
  std::string f = upper(trim(format));
  // Written beside the target and renamed, so a failed export leaves no half file.
  std::string tmp = file + ".tmp";
  if (f == "HTML" || f == "WORD") writeHtml(cols, qdat, title, tmp);
  else if (f == "EXCEL" || f == "ASCII") {
    ExportStream out(f, qhl, q, title, file, false);
    for (const auto& r : qdat) out.add(r);
    out.finish();
    // The stream has used the same temporary name and renamed it in finish, so the rename below
    // must be skipped.
    return;
  } else if (f == "XML") writeXml(cols, qdat, setting(q, 9), title, tmp);
  else throw std::runtime_error("Formato de exportación desconocido: " + format);
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) throw std::runtime_error("No se pudo escribir el archivo de exportación " + file);
}

struct ExportStream::Impl {
  // The stream's own copy, because cols holds pointers into it; it must not be changed once cols
  // is built.
  std::vector<QhlEntry> qhl;
  std::vector<QEntry> q;
  std::vector<Column> cols;
  std::string file, tmp, sep;
  std::ofstream text;
  // Set for EXCEL and null for ASCII, which add and finish go by. Declared after cols, so it is
  // destroyed before the columns it refers to.
  std::unique_ptr<XlsxSheet> sheet;
  bool finished = false;
};

ExportStream::ExportStream(const std::string& format, std::vector<QhlEntry> qhl, std::vector<QEntry> q,
                           const std::string& title, const std::string& file, bool constantMemory)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.qhl = std::move(qhl);
  m.q = std::move(q);
  m.cols = columnsOf(m.qhl, m.q);
  m.file = file;
  // Written beside the target and renamed, so a failed or cancelled export leaves no half file.
  m.tmp = file + ".tmp";
  std::string f = upper(trim(format));
  if (f == "EXCEL") {
    m.sheet = std::make_unique<XlsxSheet>(m.cols, title, m.tmp, constantMemory);
  } else if (f == "ASCII") {
    m.sep = setting(m.q, 2).empty() ? ";" : setting(m.q, 2);
    openOut(m.text, m.tmp);
    asciiHeader(m.text, m.cols, m.sep);
  } else {
    throw std::runtime_error("Formato de exportación desconocido: " + format);
  }
}

ExportStream::~ExportStream() {
  if (impl_->finished) return;
  // Closing the workbook still writes the temporary file, so it must come before the remove, or
  // the file would be left behind.
  impl_->sheet.reset();
  if (impl_->text.is_open()) impl_->text.close();
  std::error_code ec;
  std::filesystem::remove(impl_->tmp, ec);
}

void ExportStream::add(const QdatEntry& row) {
  if (impl_->sheet) impl_->sheet->add(row);
  else asciiRow(impl_->text, impl_->cols, row, impl_->sep);
  ++rows_;
}

void ExportStream::finish() {
  Impl& m = *impl_;
  if (m.sheet) {
    m.sheet->close();
  } else {
    // close writes out what is still buffered, so the check comes after it to notice a failure
    // there too.
    m.text.close();
    if (!m.text) throw std::runtime_error("No se pudo escribir el archivo de exportación " + m.file);
  }
  std::error_code ec;
  std::filesystem::rename(m.tmp, m.file, ec);
  if (ec) throw std::runtime_error("No se pudo escribir el archivo de exportación " + m.file);
  // Set only after the rename, so that any failure above leaves the destructor to remove the
  // temporary file.
  m.finished = true;
}

void KRF55_WINEXPEXCEL(const std::vector<QhlEntry>& qhl, const std::vector<QdatEntry>& qdat,
                       const std::vector<QEntry>& q, int flag, const std::string& title, const std::string& path) {
  ExportCall call{&qhl, &qdat, &q, flag, title, path};
  ScopedValue<ExportCall*> current(tCall, &call);
  callProcedure("KRF55:WINEXPEXCEL");
}

}  // namespace zade
