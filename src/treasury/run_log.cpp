/*
 * Keeps the run's text log through a C file handle and offers the finished file to the user's
 * session. Writing can start without a reset, since add opens the file when no handle is held;
 * reset is what makes it start empty. Lines wait in the stdio buffer until a flush or a close, so
 * flush before another reader opens the file. The viewer works from the file name alone and shares
 * no state with the log object.
 */
#include "treasury/run_log.h"

#include <filesystem>

#include "suite/core/text.h"
#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade::treasury {

RunLog::~RunLog() { close(); }

void RunLog::close() {
  unflushed_ = 0;
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

void RunLog::reopen() {
  // Append mode keeps the lines already written, so the log can be closed and reopened in the
  // middle of a run.
  if (!f_) f_ = std::fopen(path_.c_str(), "ab");
}

void RunLog::reset() {
  close();
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing; mode "wb" below creates or
  // empties the file in any case.
  std::filesystem::remove(path_, ec);
  f_ = std::fopen(path_.c_str(), "wb");
  size_ = 0;
}

void RunLog::add(const std::string& line) {
  if (!f_) reopen();
  if (!f_) return;
  // The line end is added after the cut, so a clipped line still ends with CR LF.
  std::string l = utf8Clip(line, kLineWidth) + "\r\n";
  std::fwrite(l.data(), 1, l.size(), f_);
  size_ += static_cast<long long>(l.size());
  // Written out every hundred lines, so a run that is killed still shows how far it got.
  if (++unflushed_ >= 100) flush();
}

void RunLog::flush() {
  if (f_) std::fflush(f_);
  unflushed_ = 0;
}

long long RunLog::size() const { return size_; }

bool RunLog::exists() const { return std::filesystem::exists(path_); }

std::string shellResultText(int result) {
  switch (result) {
    case 0: return "Out of memory or file is corrupt when running program";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "Sharing violation";
    case 6: return "Data segment error";
    case 8: return "Not enough memory to run program";
    case 10: return "Incorrect Windows version";
    case 11: return "Invalid program file.  Non Windows or corrupt .exe file";
    case 12: return "Not a Windows program";
    case 13: return "MS-DOS 4.0 program";
    case 14: return "Unknown program type";
    case 15: return "Can not run a real mode program";
    case 16: return "This program is already running and can only have one instance running";
    case 19: return "This is a compressed program file";
    case 20: return "One or more run time libraries are missing or corrupt";
    case 21: return "This program requires 32bit extension for Windows";
    case 31: return "No program associated with this file";
    default: return "";
  }
}

void openLogViewer(const std::string& fileName) {
  std::string name = trim(fileName);
  namespace fs = std::filesystem;
  int result = 33;  // the shell's success: above 32
  // A missing file gives 2 when its folder exists and 3 when the folder is not found either; both
  // fall through to the message.
  if (!fs::exists(name)) result = fs::exists(fs::path(name).parent_path()) ? 2 : 3;
  if (result > 32) {
    Desktop& d = currentSession().desktop;
    std::string base = fs::path(name).filename().string();
    d.offer(Offer{"page", "", base, name, ""});
    d.offer(Offer{"download", "", base, name, ""});
    return;
  }
  std::string why = shellResultText(result);
  if (!why.empty()) message(why + "|" + name, "Atencion", Icon::Exclamation);
}

}  // namespace zade::treasury
