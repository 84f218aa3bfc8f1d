// The run log of the refund generation (RRU): a text file the run empties, fills line by line
// and finally opens for the user through the log viewer.
#pragma once
#include <cstdio>
#include <string>

namespace zade::treasury {

class RunLog {
 public:
  static constexpr size_t kLineWidth = 1500;  // characters of a log line
  explicit RunLog(std::string path) : path_(std::move(path)) {}
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  const std::string& path() const { return path_; }
  // Closed, removed, created again and reopened, empty.
  void reset();
  // Appends one line (cut to the line width).
  void add(const std::string& line);
  void flush();
  long long size() const;
  bool exists() const;
  void close();
  void reopen();

 private:
  std::string path_;
  std::FILE* f_ = nullptr;
  long long size_ = 0;
  int unflushed_ = 0;
};

// The explanation of a failed open of the log ("File not found" for 2); empty for a result
// with no explanation.
std::string shellResultText(int result);

// Opens the log for the user: a page in a new tab and a download. A file that is not there
// gives the shell's "file not found" message with the file name.
void openLogViewer(const std::string& fileName);

}  // namespace zade::treasury
