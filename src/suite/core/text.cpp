#include "suite/core/text.h"

#include <cfloat>
#include <cmath>

namespace zade {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// UTF-8 Latin-1 letters are 0xC3 followed by 0x80..0x9E (capitals) or 0xA0..0xBE (small);
// the two halves differ by 0x20. 0x97 (×) and 0xB7 (÷) are not letters, 0x9F (ß) has no pair.
std::string mapCase(std::string_view s, bool toUpper) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (toUpper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      if (!toUpper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (toUpper && n >= 0xA0 && n <= 0xBE && n != 0xB7) out[i + 1] = static_cast<char>(n - 0x20);
      if (!toUpper && n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = static_cast<char>(n + 0x20);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpaceOrTab(s[b])) ++b;
  while (e > b && isSpaceOrTab(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Blanks only (not tabs): record fields are padded with blanks.
std::string rtrim(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

std::string upper(std::string_view s) { return mapCase(s, true); }
std::string lower(std::string_view s) { return mapCase(s, false); }

std::string fixed(std::string_view s, size_t n) {
  std::string out(s.substr(0, n));
  out.resize(n, ' ');
  return out;
}

std::string clip(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

std::string sub(std::string_view s, size_t from, size_t to) {
  if (from == 0) from = 1;
  if (to < from) return {};
  std::string out = from <= s.size() ? std::string(s.substr(from - 1, to - from + 1)) : std::string();
  out.resize(to - from + 1, ' ');
  return out;
}

// A negative value keeps its '-' in front; the sign counts in the width ("-005" for -5, 4).
std::string zeroFill(long long v, int width) {
  bool neg = v < 0;
  unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(mag);
  int want = width - (neg ? 1 : 0);
  if (static_cast<int>(digits.size()) < want) digits.insert(0, want - digits.size(), '0');
  return neg ? "-" + digits : digits;
}

bool isBlank(std::string_view s) {
  for (char c : s)
    if (!isSpaceOrTab(c)) return false;
  return true;
}

std::string replaceAll(std::string s, std::string_view what, std::string_view with) {
  if (what.empty()) return s;
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
    s.replace(pos, what.size(), with);
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The scaled value is nudged by a few ulps away from zero so that decimal halves stored a hair
// below the half in binary (2.675 is 2.67499999...) still round up, as a person would expect.
double roundHalfAway(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  // The usual decimals from a table: every amount a report shows is rounded here.
  static const double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  double scale = decimals >= 0 && decimals < 10 ? kScale[decimals] : std::pow(10.0, decimals);
  double x = v * scale;
  x += std::copysign(std::fabs(x) * 8 * DBL_EPSILON, x);
  double r = std::round(x) / scale;  // std::round is half away from zero
  return r == 0 ? 0.0 : r;           // no negative zero
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string utf8Clip(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == n) return std::string(s.substr(0, i));
      ++count;
    }
  }
  return std::string(s);
}

}  // namespace zade
