// A shared variable: a value of a session's store, read and written whole under a lock so
// that windows on other threads of the same session always see a complete value. The last
// writer wins, as the suite intends.
#pragma once
#include <mutex>
#include <string>
#include <utility>

namespace zade {

template <class T>
class Shared {
 public:
  Shared() = default;
  Shared(const Shared& o) : v_(o.get()) {}
  Shared& operator=(const Shared& o) {
    set(o.get());
    return *this;
  }
  Shared& operator=(T v) {
    set(std::move(v));
    return *this;
  }
  operator T() const { return get(); }
  T get() const {
    std::lock_guard<std::mutex> l(m_);
    return v_;
  }
  void set(T v) {
    std::lock_guard<std::mutex> l(m_);
    v_ = std::move(v);
  }
  // Runs f on the value under the lock (queues, records).
  template <class F> auto with(F f) {
    std::lock_guard<std::mutex> l(m_);
    return f(v_);
  }

 private:
  mutable std::mutex m_;
  T v_{};
};

using SText = Shared<std::string>;
using SInt = Shared<int>;
using SReal = Shared<double>;

inline std::string operator+(const std::string& a, const SText& b) { return a + b.get(); }
inline std::string operator+(const SText& a, const std::string& b) { return a.get() + b; }
inline std::string operator+(const char* a, const SText& b) { return std::string(a) + b.get(); }
inline std::string operator+(const SText& a, const char* b) { return a.get() + b; }

}  // namespace zade
