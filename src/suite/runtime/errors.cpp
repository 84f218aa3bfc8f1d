/*
 * Keeps the last error and the procedure name per thread, so an ErrorClass object returns the name
 * set on the calling thread, and ends a procedure by throwing.
 */
#include "suite/runtime/errors.h"

#include "suite/runtime/session.h"
#include "suite/ui/dialogs.h"

namespace zade {

namespace {
thread_local ErrorStatusClass tStatus;
thread_local std::string tProcedure;
}  // namespace

ErrorStatusClass& threadErrorStatus() { return tStatus; }

void ErrorClass::setProcedureName(const std::string& name) { tProcedure = name; }
std::string ErrorClass::procedureName() const { return tProcedure; }

void stopMessage(const std::string& text) {
  if (hasCurrentSession()) {
    try {
      message(text, "Error", Icon::Hand, {Button::Abort}, Button::Abort);
    } catch (const ProcedureAbort&) {
    }
  }
  // An abort thrown by the dialog is dropped above, so the reason passed on is this text.
  throw ProcedureAbort{text};
}

}  // namespace zade
