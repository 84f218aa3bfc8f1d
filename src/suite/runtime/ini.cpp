/*
 * Holds an INI file in memory as sections of keys, reads it at the first fetch or update and
 * writes it back whole on each update. Calling init again drops the data, so the next call reads
 * the newly named file. One mutex covers init, fetch and update; load and save expect it to be
 * held already.
 */
#include "suite/runtime/ini.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "suite/core/log.h"
#include "suite/core/text.h"

namespace zade {

void INIClass::init(const std::string& fileName) {
  std::lock_guard<std::mutex> l(m_);
  file_ = fileName;
  loaded_ = false;
  data_.clear();
}

void INIClass::load() {
  if (loaded_) return;
  // Set before reading, so a file that cannot be opened counts as loaded and empty until init is
  // called again.
  loaded_ = true;
  std::ifstream in(file_);
  std::string line, section;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = upper(line.substr(1, line.size() - 2));
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first equals sign splits: "Path = a=b" gives PATH the value "a=b". A repeated key
    // keeps its last value.
    data_[section][upper(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
  }
}

// The suite's update has no way to fail: a file that cannot be written keeps its old text,
// the value lives on in memory, and the log says why.
void INIClass::save() {
  if (file_.empty()) return;
  std::string tmp = file_ + ".tmp";
  bool written;
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [sec, kv] : data_) {
      out << "[" << sec << "]\n";
      for (const auto& [k, v] : kv) out << k << "=" << v << "\n";
    }
    // Closing flushes the buffer, so a failure at that point still shows in the test below.
    out.close();
    written = static_cast<bool>(out);
  }
  if (!written) {
    logError("No se pudo escribir " + tmp + ": " + std::strerror(errno));
    std::remove(tmp.c_str());
    return;
  }
  if (std::rename(tmp.c_str(), file_.c_str()) != 0) {
    logError("No se pudo reemplazar " + file_ + ": " + std::strerror(errno));
    std::remove(tmp.c_str());
  }
}

std::string INIClass::fetch(const std::string& section, const std::string& key, const std::string& def) {
  std::lock_guard<std::mutex> l(m_);
  load();
  auto s = data_.find(upper(section));
  if (s == data_.end()) return def;
  auto k = s->second.find(upper(key));
  // The default stands in only for a missing key; a key stored empty returns empty.
  return k == s->second.end() ? def : k->second;
}

void INIClass::update(const std::string& section, const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> l(m_);
  load();
  data_[upper(section)][upper(key)] = value;
  save();
}

}  // namespace zade
