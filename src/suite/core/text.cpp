// Fixed-text helpers (text.h); case mapping and UTF-8 checking through ICU.
#include "suite/core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cfloat>
#include <cmath>

namespace zade {

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Each character's simple case mapping from ICU, the same in every locale, so a code or a name
// maps the same on every machine. A letter whose mapping is longer (ß -> SS) keeps its own;
// bytes that are not UTF-8 are kept as they are.
std::string mapCase(std::string_view s, bool toUpper) {
  std::string out;
  out.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 cp = 0;
    U8_NEXT(bytes, i, n, cp);
    if (cp < 0x80) {
      // ASCII, and what is not UTF-8, without a call
      if (cp >= 0 && toUpper && cp >= 'a' && cp <= 'z') out += static_cast<char>(cp - 32);
      else if (cp >= 0 && !toUpper && cp >= 'A' && cp <= 'Z') out += static_cast<char>(cp + 32);
      else out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      continue;
    }
    UChar32 mapped = toUpper ? u_toupper(cp) : u_tolower(cp);
    uint8_t buf[U8_MAX_LENGTH];
    int32_t len = 0;
    UBool bad = false;
    U8_APPEND(buf, len, U8_MAX_LENGTH, mapped, bad);
    if (bad) out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    else out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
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

size_t utf8SequenceAt(std::string_view s, size_t i) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  auto at = static_cast<int32_t>(i);
  UChar32 cp = 0;
  U8_NEXT(bytes, at, static_cast<int32_t>(s.size()), cp);
  return cp < 0 ? 0 : static_cast<size_t>(at) - i;
}

bool validUtf8(std::string_view s) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 cp = 0;
    U8_NEXT(bytes, i, n, cp);
    if (cp <= 0) return false;  // not UTF-8 (overlong, a surrogate, cut short...), or a NUL
  }
  return true;
}

}  // namespace zade
