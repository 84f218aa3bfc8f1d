// The exception that ends the calling procedure thread (its windows close; nothing else ends).
// Declared with the windows because a waiting window is where a closing session ends its
// procedure; the runtime's stop message throws it too.
#pragma once
#include <string>

namespace zade {

struct ProcedureAbort {
  std::string reason;
};

}  // namespace zade
