// Page display lists on disk: a page's own file (text, one operation a line) and the run's
// spool (every page of a run appended to one file, in a compact binary form read back by the
// same process), reached alike through the page's display-list name.
#include "suite/report/page.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "suite/core/log.h"

namespace zade::report {

namespace {

// ---- A page's own file -------------------------------------------------------------------

// Texts are written escaped so that one operation is one line.
void appendEscaped(std::string& o, const std::string& s) {
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o += c;
  }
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

template <class T>
void appendNumber(std::string& o, T v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  o.append(b, r.ptr);
  o += '\t';
}

void writePageFile(const Page& p, const std::string& path) {
  std::string out;
  out.reserve(64 + p.ops.size() * 64);
  out += "ZPAGE\t1\t" + std::to_string(p.width) + "\t" + std::to_string(p.height) + "\n";
  for (const auto& o : p.ops) {
    appendNumber(out, static_cast<int>(o.kind));
    appendNumber(out, o.x);
    appendNumber(out, o.y);
    appendNumber(out, o.w);
    appendNumber(out, o.h);
    appendNumber(out, static_cast<int>(o.align));
    appendNumber(out, o.font.size);
    appendNumber(out, o.font.color);
    appendNumber(out, o.font.style);
    appendNumber(out, o.penWidth);
    appendNumber(out, o.fill ? 1 : 0);
    appendEscaped(out, o.font.face);
    out += '\t';
    appendEscaped(out, o.text);
    out += '\n';
  }
  std::string tmp = path + ".tmp";
  {
    errno = 0;
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throwStorageError("No se pudo crear la página", tmp, errno ? errno : EIO);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    f.flush();
    if (!f) {
      int err = errno ? errno : EIO;
      f.close();
      std::remove(tmp.c_str());
      throwStorageError("No se pudo escribir la página", tmp, err);
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throwStorageError("No se pudo dejar en su lugar la página", path, errno);
}

Page readPageFile(const std::string& path) {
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


// ---- The spool's form of a page ----------------------------------------------------------
// Read back only by the process that wrote it. Numbers are variable-length (seven bits a byte,
// signed ones zigzagged: a position takes two bytes), and each font face is written once a
// page, later operations naming it by its place: a spooled page takes about half the bytes of
// its text file.

// Writes at b, returns the end.
char* putUnsigned(char* b, uint64_t v) {
  while (v >= 0x80) {
    *b++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *b++ = static_cast<char>(v);
  return b;
}

char* putSigned(char* b, int64_t v) { return putUnsigned(b, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }

void putText(std::string& o, const std::string& s) {
  char b[10];
  o.append(b, putUnsigned(b, s.size()));
  o += s;
}

void encodePage(const Page& p, std::string& o) {
  char head[30];
  char* e = putSigned(head, p.width);
  e = putSigned(e, p.height);
  e = putUnsigned(e, p.ops.size());
  o.append(head, e);
  std::vector<const std::string*> faces;
  for (const auto& op : p.ops) {
    char b[96];  // the fixed part: a flag byte, eight numbers and a face's place, ten bytes each at most
    char* w = b;
    *w++ = static_cast<char>((static_cast<int>(op.kind) & 3) | (static_cast<int>(op.align) & 3) << 2 | (op.fill ? 16 : 0));
    for (int v : {op.x, op.y, op.w, op.h, op.font.size, op.font.style, op.penWidth}) w = putSigned(w, v);
    w = putUnsigned(w, op.font.color);
    size_t face = 0;
    while (face < faces.size() && *faces[face] != op.font.face) ++face;
    w = putUnsigned(w, face);
    o.append(b, w);
    if (face == faces.size()) {
      faces.push_back(&op.font.face);
      putText(o, op.font.face);
    }
    putText(o, op.text);
  }
}

class Reader {
 public:
  Reader(const char* data, size_t size, const std::string& name) : p_(data), end_(data + size), name_(name) {}
  uint64_t getUnsigned() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      need(1);
      auto b = static_cast<unsigned char>(*p_++);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    damaged();
  }
  int getInt() {
    uint64_t z = getUnsigned();
    return static_cast<int>(static_cast<int64_t>(z >> 1) ^ -static_cast<int64_t>(z & 1));
  }
  unsigned char getByte() {
    need(1);
    return static_cast<unsigned char>(*p_++);
  }
  std::string text() {
    uint64_t n = getUnsigned();
    need(n);
    std::string s(p_, n);
    p_ += n;
    return s;
  }
  void need(uint64_t n) const {
    if (static_cast<uint64_t>(end_ - p_) < n) damaged();
  }
  [[noreturn]] void damaged() const { throw std::runtime_error("Página dañada " + name_); }

 private:
  const char* p_;
  const char* end_;
  const std::string& name_;
};

Page decodePage(const char* data, size_t size, const std::string& name) {
  Reader r(data, size, name);
  Page p;
  p.width = r.getInt();
  p.height = r.getInt();
  uint64_t n = r.getUnsigned();
  // Each operation takes at least eleven bytes: a damaged count cannot ask for more.
  r.need(n * 11);
  p.ops.resize(n);
  std::vector<std::string> faces;
  for (auto& op : p.ops) {
    unsigned char flags = r.getByte();
    op.kind = static_cast<DrawOp::Kind>(flags & 3);
    op.align = static_cast<Align>(flags >> 2 & 3);
    op.fill = (flags & 16) != 0;
    op.x = r.getInt();
    op.y = r.getInt();
    op.w = r.getInt();
    op.h = r.getInt();
    op.font.size = r.getInt();
    op.font.style = r.getInt();
    op.penWidth = r.getInt();
    op.font.color = static_cast<uint32_t>(r.getUnsigned());
    uint64_t face = r.getUnsigned();
    if (face > faces.size()) r.damaged();
    if (face == faces.size()) faces.push_back(r.text());
    op.font.face = faces[face];
    op.text = r.text();
  }
  return p;
}

// Where a display-list name points: its folder and its name inside it.
std::pair<std::string, std::string> splitName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

constexpr size_t kSpoolWrite = 1 << 20;  // bytes gathered before a write

}  // namespace

void throwStorageError(const std::string& what, const std::string& path, int err) {
  bool full = err == ENOSPC || err == EDQUOT;
  logError(what + " " + path + ": " + std::strerror(err));
  throw StorageError(full, full ? "No hay espacio en el disco del servidor para el informe; avise al administrador"
                                : "No se pudieron escribir las páginas del informe en el disco del servidor; avise al "
                                  "administrador");
}

// ---- The spool ---------------------------------------------------------------------------

struct PageSpool::State {
  std::mutex m;
  std::string folder, file;
  int fd = -1;
  std::string pending;   // appended after the file's end, not yet written
  uint64_t written = 0;  // bytes in the file
  struct Entry {
    uint64_t offset = 0;
    uint32_t size = 0;
  };
  std::unordered_map<std::string, Entry> index;  // by the name inside the folder

  ~State() {
    if (fd >= 0) ::close(fd);
    std::remove(file.c_str());
  }

  // The pending bytes go to the file once there are enough of them to make a write worth it.
  void flush() {
    size_t done = 0;
    while (done < pending.size()) {
      ssize_t n = ::pwrite(fd, pending.data() + done, pending.size() - done, static_cast<off_t>(written + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throwStorageError("No se pudieron escribir las páginas en", file, n < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(n);
    }
    written += pending.size();
    pending.clear();
  }

  // Appends the page under its name (the spool's lock held); a page of that name before is
  // the old version.
  void add(const Page& p, const std::string& name) {
    Entry e;
    e.offset = written + pending.size();
    encodePage(p, pending);
    e.size = static_cast<uint32_t>(written + pending.size() - e.offset);
    index[name] = e;
    if (pending.size() >= kSpoolWrite) flush();
  }

  Page read(const std::string& name, const Entry& e) {
    std::string path = folder + "/" + name;
    if (e.offset >= written) return decodePage(pending.data() + (e.offset - written), e.size, path);
    std::string bytes(e.size, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(e.offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("No se pudo leer la página " + path);
      done += static_cast<size_t>(n);
    }
    return decodePage(bytes.data(), bytes.size(), path);
  }
};

namespace {

// The open spools by folder. A reader holds the spool's state while it reads, so a spool that
// ends meanwhile ends after it.
std::mutex gSpoolsMutex;
std::unordered_map<std::string, std::shared_ptr<PageSpool::State>>& spools() {
  static std::unordered_map<std::string, std::shared_ptr<PageSpool::State>> s;
  return s;
}

std::shared_ptr<PageSpool::State> spoolOf(const std::string& folder) {
  std::lock_guard<std::mutex> l(gSpoolsMutex);
  auto& s = spools();
  if (s.empty()) return nullptr;
  auto it = s.find(folder);
  return it == s.end() ? nullptr : it->second;
}

}  // namespace

PageSpool::PageSpool(const std::string& folder) : state_(std::make_shared<State>()) {
  state_->folder = folder;
  state_->file = folder + "/paginas.zps";
  state_->fd = ::open(state_->file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (state_->fd < 0) throwStorageError("No se pudo crear el archivo de páginas", state_->file, errno);
  std::lock_guard<std::mutex> l(gSpoolsMutex);
  spools()[folder] = state_;
}

PageSpool::~PageSpool() {
  std::lock_guard<std::mutex> l(gSpoolsMutex);
  auto it = spools().find(state_->folder);
  if (it != spools().end() && it->second == state_) spools().erase(it);
}

void PageSpool::add(const Page& p, const std::string& path) {
  auto [folder, name] = splitName(path);
  if (folder != state_->folder) throw std::invalid_argument("La página " + path + " no es de " + state_->folder);
  std::lock_guard<std::mutex> l(state_->m);
  state_->add(p, name);
}

int PageSpool::pages() const {
  std::lock_guard<std::mutex> l(state_->m);
  return static_cast<int>(state_->index.size());
}

void writePage(const Page& p, const std::string& path) {
  auto [folder, name] = splitName(path);
  if (auto s = spoolOf(folder)) {
    std::lock_guard<std::mutex> l(s->m);
    if (s->index.count(name)) return s->add(p, name);
  }
  writePageFile(p, path);
}

Page readPage(const std::string& path) {
  auto [folder, name] = splitName(path);
  if (auto s = spoolOf(folder)) {
    std::lock_guard<std::mutex> l(s->m);
    auto it = s->index.find(name);
    if (it != s->index.end()) return s->read(name, it->second);
  }
  return readPageFile(path);
}

bool pageExists(const std::string& path) {
  auto [folder, name] = splitName(path);
  if (auto s = spoolOf(folder)) {
    std::lock_guard<std::mutex> l(s->m);
    if (s->index.count(name)) return true;
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string pageListOf(const std::string& pageImage) {
  // Only the extension changes: "p1.png" gives "p1.zpl", in the same folder.
  std::filesystem::path p(pageImage);
  p.replace_extension(".zpl");
  return p.string();
}

}  // namespace zade::report
