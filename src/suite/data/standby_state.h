// What a database knows of its standby: whether reads may go there, and its lag, looked at
// no more often than a few seconds by whichever reading thread finds the last look too old.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

#include "suite/data/database.h"

namespace zade {

struct Database::StandbyState {
  std::chrono::milliseconds maxLag{0}, checkEvery{5000};
  std::mutex checking;       // held by the one thread looking at the standby
  mutable std::mutex state;  // guards the fields below
  std::chrono::steady_clock::time_point checked{};  // never: the first read looks
  bool usable = false;
  double lag = -1;  // seconds; negative while it cannot be reached
};

}  // namespace zade
