// Error managers and the stop message.
#pragma once
#include <stdexcept>
#include <string>

#include "suite/ui/procedure_abort.h"

namespace zade {

// Per-thread error status: the last error of the thread's file managers.
class ErrorStatusClass {
 public:
  std::string lastError;
  int code = 0;
};
ErrorStatusClass& threadErrorStatus();

// The error manager every procedure registers its name with.
class ErrorClass {
 public:
  virtual ~ErrorClass() = default;
  void init(ErrorStatusClass* status) { status_ = status; }
  virtual void setProcedureName(const std::string& name);
  std::string procedureName() const;
  ErrorStatusClass* status() const { return status_; }
 private:
  ErrorStatusClass* status_ = nullptr;
};

// Shows the stop message (the error texts) to the thread's user and ends the procedure
// thread when the user ends the program. Never ends the process.
[[noreturn]] void stopMessage(const std::string& text);

}  // namespace zade
