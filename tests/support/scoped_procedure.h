// A procedure put in place for one test (a stand-in that records how it was called), the one
// it replaced put back after it.
#pragma once
#include <string>
#include <utility>

#include "suite/runtime/procedures.h"

namespace zade::test {

class ScopedProcedure {
 public:
  ScopedProcedure(std::string name, ProcedureFn fn) : name_(std::move(name)), saved_(procedureNamed(name_)) {
    registerProcedure(name_, std::move(fn));
  }
  ~ScopedProcedure() { registerProcedure(name_, saved_); }
  ScopedProcedure(const ScopedProcedure&) = delete;
  ScopedProcedure& operator=(const ScopedProcedure&) = delete;

 private:
  std::string name_;
  ProcedureFn saved_;
};

}  // namespace zade::test
