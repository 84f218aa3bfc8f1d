// Numbers as text. std::to_chars without a precision gives the fewest digits that still name
// the same double; the fixed form keeps amounts free of exponents, which people reading an
// export or a bank file, and the module's own SQL text, expect. std::from_chars reads them back
// without the locale and says where it stopped and whether the value fitted, which atof hides.
#include "suite/core/numbers.h"

#include <charconv>
#include <cmath>

namespace zade {

std::string numberText(double v) {
  if (v == 0) return "0";  // also -0, which reads back equal and must not show a sign
  // The longest fixed text of a double is below 330 characters (5e-324 and 1.8e308).
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
  std::string_view s = trimmed(text);
  // from_chars takes a minus but not a plus; "+-1" stays refused.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // "inf" and "nan" read as such; an amount is never one.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> parseStoredNumber(std::string_view text) {
  if (trimmed(text).empty()) return 0.0;
  return parseNumber(text);
}

NumberError::NumberError(std::string t)
    : std::runtime_error("Valor numérico no válido: \"" + t + "\""), text(std::move(t)) {}

double storedNumber(std::string_view text) {
  if (auto v = parseStoredNumber(text)) return *v;
  throw NumberError(std::string(text));
}

}  // namespace zade
