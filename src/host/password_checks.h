// The sign-in's password checks. Each argon2id check takes its 64 MiB for as long as it runs,
// so a burst of sign-ins would take the server's memory with it: the checks run at most a set
// number at once, and the others wait their turn in the order they came.
#pragma once
#include <atomic>
#include <string>

#include "host/fair_limiter.h"

namespace zade::host {

class PasswordChecks {
 public:
  // atOnce 0: as many as the machine has cores.
  explicit PasswordChecks(int atOnce);

  // True when the password is the one the hash was made from.
  bool verify(const std::string& hash, const std::string& password);

  size_t limit() const { return limiter_.slots(); }
  // What the checks did since the server started: how many ran and the most at once, counted
  // around the check itself (for the administrator's figures and the tests).
  long long checked() const { return checked_; }
  int running() const { return running_; }
  size_t waiting() { return limiter_.waiting(); }
  int mostAtOnce() const { return mostAtOnce_; }

 private:
  FairLimiter limiter_;
  std::atomic<long long> checked_{0};
  std::atomic<int> running_{0}, mostAtOnce_{0};
};

}  // namespace zade::host
