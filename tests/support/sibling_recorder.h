// Records what the sibling libraries are called with while it lives, in call order
// ("init:<library>:<errors?>:<ini?>", "kill:<library>"), so a test can check the order the
// module keeps; the libraries' own steps come back when it goes.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "suite/siblings/siblings.h"

namespace zade::test {

class SiblingRecorder {
 public:
  SiblingRecorder() {
    for (size_t i = 0; i < siblingLibraries().size(); ++i) {
      const std::string lib = siblingLibraries()[i];
      saved_.push_back(setSiblingSteps(
          i, {[this, lib](ErrorClass* e, INIClass* ini) {
                note("init:" + lib + ":" + (e ? "E" : "-") + ":" + (ini ? "I" : "-"));
              },
              [this, lib] { note("kill:" + lib); }}));
    }
  }
  ~SiblingRecorder() {
    for (size_t i = 0; i < saved_.size(); ++i) setSiblingSteps(i, std::move(saved_[i]));
  }
  SiblingRecorder(const SiblingRecorder&) = delete;
  SiblingRecorder& operator=(const SiblingRecorder&) = delete;

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
  }

 private:
  void note(std::string call) {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex m_;
  std::vector<std::string> calls_;
  std::vector<SiblingSteps> saved_;
};

}  // namespace zade::test
