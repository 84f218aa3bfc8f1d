// Kept counts: one map for the process, bounded; a stale entry is never given, only replaced.
#include "suite/data/kept_counts.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "suite/data/database.h"

namespace zade {

namespace {
std::atomic<std::uint64_t> gGeneration{1};

using Clock = std::chrono::steady_clock;
struct Kept {
  std::uint64_t generation;
  Clock::time_point at;
  long long value;
};
constexpr size_t kMostKept = 4096;

std::mutex gMutex;
std::unordered_map<std::string, Kept>& kept() {
  static std::unordered_map<std::string, Kept> m;
  return m;
}
}  // namespace

void noteWrite() {
  if (!inTransaction()) gGeneration.fetch_add(1, std::memory_order_acq_rel);
}
std::uint64_t writeGeneration() { return gGeneration.load(std::memory_order_acquire); }

std::optional<long long> KeptCounts::find(const std::string& key) {
  std::uint64_t now = writeGeneration();
  std::lock_guard<std::mutex> l(gMutex);
  auto it = kept().find(key);
  if (it == kept().end()) return std::nullopt;
  if (it->second.generation != now || Clock::now() - it->second.at > std::chrono::seconds(kSeconds)) {
    kept().erase(it);
    return std::nullopt;
  }
  return it->second.value;
}

void KeptCounts::keep(const std::string& key, std::uint64_t generation, long long value) {
  if (generation != writeGeneration()) return;  // a write ended while it was counted
  std::lock_guard<std::mutex> l(gMutex);
  auto& m = kept();
  if (m.size() >= kMostKept && !m.count(key)) {
    // Old entries are dropped first; those of an earlier generation are dead anyway.
    auto now = Clock::now();
    for (auto it = m.begin(); it != m.end();)
      if (it->second.generation != generation || now - it->second.at > std::chrono::seconds(kSeconds)) it = m.erase(it);
      else ++it;
    if (m.size() >= kMostKept) m.clear();
  }
  m[key] = Kept{generation, Clock::now(), value};
}

}  // namespace zade
