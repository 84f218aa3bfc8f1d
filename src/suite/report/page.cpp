/*
 * Saves a finished page as a tab-separated text file and reads it back into the same structure.
 * The first line holds a ZPAGE mark and the paper size, and each further line holds one drawing
 * operation. writePage and readPage agree on the fields by position alone, so a change of order or
 * number must be made in both. Texts pass through escape and unescape, which keeps their tabs and
 * line breaks from being taken for separators.
 */
#include "suite/report/page.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zade::report {

namespace {

// Texts are written escaped so that one operation is one line.
std::string escape(const std::string& s) {
  std::string o;
  o.reserve(s.size());
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o += c;
  }
  return o;
}

std::string unescape(const std::string& s) {
  std::string o;
  o.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // A character other than t, n or r stands for itself, which is how a doubled backslash
      // becomes one. A single backslash at the very end is kept by the other branch.
      o += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      o += s[i];
    }
  }
  return o;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t t = line.find('\t', start);
    if (t == std::string::npos) {
      // The rest after the last tab is a field even when empty, so an operation without text still
      // has its thirteenth field.
      f.push_back(line.substr(start));
      return f;
    }
    f.push_back(line.substr(start, t - start));
    start = t + 1;
  }
}

}  // namespace

void writePage(const Page& p, const std::string& path) {
  std::string out;
  out.reserve(64 + p.ops.size() * 64);
  out += "ZPAGE\t1\t" + std::to_string(p.width) + "\t" + std::to_string(p.height) + "\n";
  // Ten signed numbers of up to 11 characters, one unsigned of up to 10, eleven tabs and the end
  // mark need 132 bytes with 32-bit integers.
  char num[160];
  for (const auto& o : p.ops) {
    std::snprintf(num, sizeof num, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%u\t%d\t%d\t%d\t", static_cast<int>(o.kind), o.x, o.y,
                  o.w, o.h, static_cast<int>(o.align), o.font.size, o.font.color, o.font.style, o.penWidth,
                  o.fill ? 1 : 0);
    out += num;
    out += escape(o.font.face);
    out += '\t';
    out += escape(o.text);
    out += '\n';
  }
  // The page is built under a temporary name and renamed at the end, so a reader of the real name
  // does not meet one still being written. The inner block closes the stream before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("No se pudo escribir la página " + path);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f) throw std::runtime_error("No se pudo escribir la página " + path);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw std::runtime_error("No se pudo escribir la página " + path);
}

Page readPage(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("No se encontró la página " + path);
  Page p;
  std::string line;
  if (!std::getline(f, line)) throw std::runtime_error("Página vacía " + path);
  auto head = splitTabs(line);
  if (head.size() < 4 || head[0] != "ZPAGE") throw std::runtime_error("Página dañada " + path);
  p.width = std::atoi(head[2].c_str());
  p.height = std::atoi(head[3].c_str());
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    auto v = splitTabs(line);
    // Eleven numbers, the font face and the text make thirteen; the check must come before the
    // fixed indexes below.
    if (v.size() < 13) throw std::runtime_error("Página dañada " + path);
    DrawOp o;
    o.kind = static_cast<DrawOp::Kind>(std::atoi(v[0].c_str()));
    o.x = std::atoi(v[1].c_str());
    o.y = std::atoi(v[2].c_str());
    o.w = std::atoi(v[3].c_str());
    o.h = std::atoi(v[4].c_str());
    o.align = static_cast<Align>(std::atoi(v[5].c_str()));
    o.font.size = std::atoi(v[6].c_str());
    o.font.color = static_cast<uint32_t>(std::strtoul(v[7].c_str(), nullptr, 10));
    o.font.style = std::atoi(v[8].c_str());
    o.penWidth = std::atoi(v[9].c_str());
    o.fill = v[10] == "1";
    o.font.face = unescape(v[11]);
    o.text = unescape(v[12]);
    p.ops.push_back(std::move(o));
  }
  return p;
}

std::string pageListOf(const std::string& pageImage) {
  // Only the extension changes: "p1.png" gives "p1.zpl", in the same folder.
  std::filesystem::path p(pageImage);
  p.replace_extension(".zpl");
  return p.string();
}

}  // namespace zade::report
