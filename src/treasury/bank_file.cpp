/*
 * Builds fixed-width bank records and writes them to a temporary file that a rename turns into the
 * bank file. The field functions mark an oversized number with '#', which the record functions
 * turn into a BankFieldOverflow. A caller writes records, seals the file, notes it as pending
 * within the run's transaction, and after the database commit calls commit() and clears the note.
 * completePendingBankFiles() finishes the rename for notes still stored; it has to run before a
 * writer is constructed for the same target, because the constructor deletes the temporary files
 * of dead processes.
 */
#include "treasury/bank_file.h"

#include <sodium.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "suite/core/log.h"
#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/query.h"
#include "suite/payroll/payroll.h"

namespace zade::treasury {

namespace {

std::string ioError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Numbers the temporary names, so two writers in one process for the same target get different
// files.
std::atomic<long> gSerial{0};

// Temporary files of runs that were killed before their commit ("." name ".tmp" pid "-" n):
// removed once their process is gone, so they do not pile up beside the bank file.
void removeStaleTemps(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  std::string prefix = "." + target.filename().string() + ".tmp";
  std::error_code ec;
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // With the error code, a directory that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.compare(0, prefix.size(), prefix) != 0) continue;
    // atol stops at the dash, so a name ending in ".tmp4321-2" gives 4321.
    long pid = std::atol(n.c_str() + prefix.size());
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 delivers nothing and only checks that the process exists. Any error but ESRCH, such
    // as lacking permission, means it may still be running, so its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(e.path(), ec);
  }
}

}  // namespace

std::string textField(std::string_view utf8, size_t n) { return fixed(toWindows1252(utf8), n); }

// With n = 10, 1234.5 rounds to 1235 and gives "0000001235"; -50 gives the same field as 50.
// Infinity and NaN come out as '#' too.
std::string numberField(double value, size_t n) {
  if (!std::isfinite(value)) return std::string(n, '#');
  std::string digits = numberText(std::fabs(roundHalfAway(value)));
  if (digits.size() > n) return std::string(n, '#');
  return std::string(n - digits.size(), '0') + digits;
}

// Leading zeros go before the length is checked, so a long code padded with zeros can still fit. A
// text without digits gives n zeros.
std::string digitsField(std::string_view text, size_t n) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "" : digits.substr(lead);
  if (digits.size() > n) return std::string(n, '#');
  return std::string(n - digits.size(), '0') + digits;
}

// A date that cannot be split gives six zeros, which keeps the field's width.
std::string dateField(Date d) {
  int y = 0, m = 0, day = 0;
  if (!splitDate(d, y, m, day)) return "000000";
  return zeroFill(y % 100, 2) + zeroFill(m, 2) + zeroFill(day, 2);
}

namespace {
// The field, or BankFieldOverflow naming the value as it is shown to the user.
std::string amountIn(double value, size_t n, const char* field) {
  std::string f = numberField(value, n);
  // A field that fits holds digits only, so a single '#' is enough to recognise an overflow.
  if (f.find('#') != std::string::npos) throw BankFieldOverflow{field, trim(formatNumber(value, "@n25")), n};
  return f;
}
std::string digitsIn(std::string_view text, size_t n, const char* field) {
  std::string f = digitsField(text, n);
  if (f.find('#') != std::string::npos) throw BankFieldOverflow{field, trim(text), n};
  return f;
}
}  // namespace

// The widths add up to 95: 1+10+16+3+10+6+1+6+6+12+12+11+1. The same date fills both date fields.
// Long texts are cut, but a count or total that does not fit throws.
std::string headerRecord(const BankHeader& h) {
  std::string r;
  r.reserve(95);
  r += "1";
  r += textField(h.nit, 10);
  r += textField(h.empresa, 16);
  r += textField(h.clase_tran, 3);
  r += textField(h.descripcion, 10);
  r += dateField(h.fecha);
  r += textField(h.secuencia, 1);
  r += dateField(h.fecha);
  r += amountIn(static_cast<double>(h.count), 6, "registros");
  r += std::string(12, '0');
  r += amountIn(h.total, 12, "total");
  r += textField(h.cta_bco_cp, 11);
  r += textField(h.tp_cuenta, 1);
  return r;
}

// The widths add up to 95: 1+15+18+9+17+1+2+10+9+12+1, so a change to one field shifts all that
// follow it.
std::string detailRecord(const BankDetail& d) {
  std::string r;
  r.reserve(95);
  r += "6";
  r += digitsIn(d.cedula, 15, "identificacion");
  r += textField(d.nombre, 18);
  r += textField(d.codTransf, 9);
  r += digitsIn(d.cuenta, 17, "cuenta");
  r += "S";
  // Any account type other than "A", a blank one included, gets "27".
  r += trim(d.tipoCta) == "A" ? "37" : "27";
  r += amountIn(d.valor, 10, "valor");
  r += textField(d.descripcion, 9);
  r += textField(d.empresa, 12);
  r += " ";
  return r;
}

BankFileWriter::BankFileWriter(std::string target, bool emptyFirst) : target_(std::move(target)) {
  namespace fs = std::filesystem;
  fs::path t(target_);
  removeStaleTemps(t);
  // The temporary file sits in the target's own directory, so the rename in commit() stays within
  // one file system and replaces the target in a single step.
  temp_ = (t.parent_path() / ("." + t.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                              std::to_string(++gSerial)))
              .string();
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error(ioError("No se pudo crear el archivo", temp_));
  if (!emptyFirst) {
    // Appending: the run's records go after a copy of the file as it is now.
    int in = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
      char buf[65536];
      for (;;) {
        ssize_t got = ::read(in, buf, sizeof buf);
        if (got <= 0) break;
        pending_.append(buf, static_cast<size_t>(got));
        if (pending_.size() >= (1u << 20)) flush();
      }
      ::close(in);
    }
  }
}

BankFileWriter::~BankFileWriter() {
  if (!done_) discard();
}

void BankFileWriter::write(const std::string& record) {
  pending_ += record;
  pending_ += "\r\n";
  ++records_;
  // Records are gathered up to 1 MiB to save system calls; at 97 bytes each with the line end,
  // that is about 10,800 records per write.
  if (pending_.size() >= (1u << 20)) flush();
}

// A write may take only part of the buffer, so the loop goes on from the offset reached, and a
// call interrupted by a signal is repeated.
void BankFileWriter::flush() {
  size_t off = 0;
  while (off < pending_.size()) {
    ssize_t w = ::write(fd_, pending_.data() + off, pending_.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(ioError("No se pudo escribir el archivo", temp_));
    }
    off += static_cast<size_t>(w);
  }
  pending_.clear();
}

// All records have to be written before this, since the descriptor is closed here. A second call
// does nothing, which lets commit() call it again.
void BankFileWriter::seal() {
  if (fd_ < 0) return;
  flush();
  if (::fsync(fd_) != 0) throw std::runtime_error(ioError("No se pudo escribir el archivo", temp_));
  ::close(fd_);
  fd_ = -1;
}

// Reads the file back from disk, so it needs seal() first: records still in pending_ would be left
// out of the digest. After commit() it reads the target, as the temporary name is gone.
std::string BankFileWriter::sha256() const {
  const std::string& path = done_ ? target_ : temp_;
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error(ioError("No se pudo leer el archivo", path));
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  char buf[65536];
  ssize_t got;
  while ((got = ::read(in, buf, sizeof buf)) > 0)
    crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf), static_cast<unsigned long long>(got));
  ::close(in);
  if (got < 0) throw std::runtime_error(ioError("No se pudo leer el archivo", path));
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&st, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    // Each byte gives two digits, high half first: 0xAF becomes "af".
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

void BankFileWriter::commit() {
  if (done_) return;
  seal();
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    throw std::runtime_error(ioError("No se pudo dejar en su lugar el archivo", target_));
  // Set only after the rename succeeds, so if it fails the destructor still removes the temporary
  // file.
  done_ = true;
}

void BankFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!done_) ::unlink(temp_.c_str());
  done_ = true;
}

namespace {
constexpr const char* kPendingPrefix = "Zade:GentesoPendiente:";
// The process number and serial make the key unique per writer: ".pagos.txt.tmp4321-1" gives the
// prefix followed by "4321-1".
std::string pendingId(const BankFileWriter& out) {
  std::string t = std::filesystem::path(out.tempPath()).filename().string();
  return kPendingPrefix + t.substr(t.find(".tmp") + 4);
}
}  // namespace

// Call it after seal(), so that a committed note points to a file already complete on disk. The
// value is the temporary path, a bar and the target, as completePendingBankFiles() splits it.
void notePendingBankFile(const BankFileWriter& out) {
  saveSetting(pendingId(out), "Alfanumerica", "Archivo del banco por dejar en su lugar",
              out.tempPath() + "|" + out.target());
}

void clearPendingBankFile(const BankFileWriter& out) {
  try {
    execute("DELETE FROM VSV WHERE IDVARIABLE = :i", {pendingId(out)});
  } catch (const std::exception& e) {
    // Left behind, the next run finds the file already in place and drops the record.
    logWarning(std::string("No se pudo borrar la nota del archivo del banco pendiente: ") + e.what());
  }
}

std::vector<std::string> completePendingBankFiles() {
  std::vector<std::string> done;
  auto rows = queryRows("SELECT IDVARIABLE, VALOR FROM VSV WHERE IDVARIABLE LIKE :p",
                        {std::string(kPendingPrefix) + "%"});
  for (const auto& r : rows) {
    std::string v = r[1];
    auto bar = v.find('|');
    if (bar != std::string::npos) {
      std::string temp = v.substr(0, bar), target = v.substr(bar + 1);
      // The rename fails when the temporary file is gone, for example because it was already put
      // in place; the target is then not reported, and the note is dropped either way.
      if (::rename(temp.c_str(), target.c_str()) == 0) done.push_back(target);
    }
    execute("DELETE FROM VSV WHERE IDVARIABLE = :i", {r[0]});
  }
  return done;
}

}  // namespace zade::treasury
