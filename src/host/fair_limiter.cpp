// The first-come, first-served limit of fair_limiter.h: callers draw numbers, and only the
// lowest number not yet let in may take a free slot.
#include "host/fair_limiter.h"

namespace zade::host {

FairLimiter::FairLimiter(size_t slots) : slots_(slots < 1 ? 1 : slots) {}

FairLimiter::Permit FairLimiter::acquire() {
  std::unique_lock<std::mutex> l(m_);
  const std::uint64_t mine = nextTicket_++;
  cv_.wait(l, [&] { return serving_ == mine && held_ < slots_; });
  ++serving_;
  ++held_;
  // The next in line may find a slot free too.
  cv_.notify_all();
  return Permit(this);
}

size_t FairLimiter::waiting() {
  std::lock_guard<std::mutex> l(m_);
  return static_cast<size_t>(nextTicket_ - serving_);
}

void FairLimiter::release() {
  {
    std::lock_guard<std::mutex> l(m_);
    --held_;
  }
  cv_.notify_all();
}

FairLimiter::Permit::~Permit() {
  if (owner_) owner_->release();
}

}  // namespace zade::host
