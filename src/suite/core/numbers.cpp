// Shortest round-trip number text. std::to_chars without a precision gives the fewest digits
// that still name the same double; the fixed form keeps amounts free of exponents, which
// people reading an export or a bank file, and the module's own SQL text, expect.
#include "suite/core/numbers.h"

#include <charconv>

namespace zade {

std::string numberText(double v) {
  if (v == 0) return "0";  // also -0, which reads back equal and must not show a sign
  // The longest fixed text of a double is below 330 characters (5e-324 and 1.8e308).
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

}  // namespace zade
