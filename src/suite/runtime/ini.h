// INI-file manager: sections of key=value lines, kept in a file and rewritten whole.
#pragma once
#include <map>
#include <mutex>
#include <string>

namespace zade {

class INIClass {
 public:
  virtual ~INIClass() = default;
  void init(const std::string& fileName);
  const std::string& fileName() const { return file_; }
  virtual std::string fetch(const std::string& section, const std::string& key, const std::string& def = "");
  virtual void update(const std::string& section, const std::string& key, const std::string& value);
  void kill() {}
 private:
  void load();
  void save();
  std::string file_;
  bool loaded_ = false;
  std::map<std::string, std::map<std::string, std::string>> data_;
  std::mutex m_;
};

}  // namespace zade
