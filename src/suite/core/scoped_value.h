// A variable set for the length of a scope: the caller's value comes back when the scope ends,
// by return or by exception, so a call that hands a procedure its arguments through a
// thread-local pointer cannot leave the pointer dangling when the procedure throws.
#pragma once
#include <utility>

namespace zade {

template <class T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), saved_(std::move(variable)) {
    variable_ = std::move(value);
  }
  ~ScopedValue() { variable_ = std::move(saved_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& variable_;
  T saved_;
};

}  // namespace zade
