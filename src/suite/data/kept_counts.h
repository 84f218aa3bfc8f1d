// Counts kept between openings of a list. Counting a register of 100,000 plans, or the plans
// before the one a clerk located, reads that many index entries; the register is opened many
// times an hour and rarely changed in between, and fifty clerks opening it at once each paid
// for the same count. A count is kept with the write generation it was made at and is given
// again only while no write of this process has become visible since (a statement outside a
// transaction, a transaction committed) and for a few seconds at most, so a write of another
// server on the same database shows at the next count after that.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zade {

// Every write path says so after its statement, and a transaction once it has committed: the
// kept counts are made again. Inside a transaction it does nothing, since nobody else sees
// the write before the commit says so.
void noteWrite();
std::uint64_t writeGeneration();

class KeptCounts {
 public:
  // How long a count stands without a write of this process, for the writes of other ones.
  static constexpr int kSeconds = 5;
  static std::optional<long long> find(const std::string& key);
  // `generation` is writeGeneration() read before the count was made.
  static void keep(const std::string& key, std::uint64_t generation, long long value);
};

}  // namespace zade
