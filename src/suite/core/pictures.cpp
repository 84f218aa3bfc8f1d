#include "suite/core/pictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "suite/core/dates.h"
#include "suite/core/numbers.h"
#include "suite/core/text.h"

namespace zade {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at s[pos...] into value; false when there is none.
bool readDigits(std::string_view s, size_t& pos, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < s.size() && isDigit(s[pos]) && pos - start < 6) value = value * 10 + (s[pos++] - '0');
  return pos > start;
}

// Optional date or time separator: '.', '/', '-', '_' (blank) or '`' (comma).
void readSeparator(std::string_view s, size_t& pos, char& sep) {
  if (pos >= s.size()) return;
  switch (s[pos]) {
    case '.': case '/': case '-': sep = s[pos++]; break;
    case '_': sep = ' '; ++pos; break;
    case '`': sep = ','; ++pos; break;
    default: break;
  }
}

std::string fixedText(double v, int decimals) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

// The stored form of a number read through a picture: rounded to the picture's decimals, then
// the shortest text of the rounded value ("-1234.5", "0").
std::string plainNumber(double v, int decimals) { return numberText(roundHalfAway(v, decimals)); }

std::string two(int v) { return zeroFill(v, 2); }

std::string showNumber(double v, const Picture& p) {
  if (!std::isfinite(v)) return std::string(p.width, '#');
  double r = roundHalfAway(v, p.decimals);
  if (r == 0 && p.blankWhenZero) return std::string(p.width, ' ');
  bool neg = r < 0;
  // Reports show hundreds of thousands of amounts: the text is put together in place, in one
  // string of its final size.
  char digits[400];
  auto res = std::to_chars(digits, digits + sizeof digits, std::fabs(r), std::chars_format::fixed, p.decimals);
  std::string_view d(digits, res.ec == std::errc() ? static_cast<size_t>(res.ptr - digits) : 0);
  size_t point = std::min(d.find('.'), d.size());
  std::string_view whole = d.substr(0, point), frac = d.substr(point);
  size_t commas = p.grouping && !p.zeroFill && whole.size() > 3 ? (whole.size() - 1) / 3 : 0;
  size_t used = (neg ? 1 : 0) + whole.size() + commas + frac.size();
  if (p.width != 0 && used > static_cast<size_t>(p.width)) return std::string(p.width, '#');
  size_t pad = p.width == 0 ? 0 : p.width - used;
  std::string out;
  out.reserve(used + pad);
  if (neg && p.zeroFill) out += '-';
  out.append(pad, p.zeroFill ? '0' : ' ');
  if (neg && !p.zeroFill) out += '-';
  // Grouping commas every three digits from the right.
  size_t first = commas ? whole.size() - commas * 3 : whole.size();
  out.append(whole.substr(0, first));
  for (size_t i = first; i < whole.size(); i += 3) {
    out += ',';
    out.append(whole.substr(i, 3));
  }
  out.append(frac);
  return out;
}

std::string showDate(double v, const Picture& p) {
  if (v == 0) return std::string(p.width, ' ');
  int y, m, d;
  if (!std::isfinite(v) || std::fabs(v) > 1e9 || !splitDate(static_cast<Date>(std::llround(v)), y, m, d))
    return std::string(p.width, '#');
  if (p.dateForm == 12) return zeroFill(y, 4) + two(m) + two(d);
  return two(d) + p.separator + two(m) + p.separator + zeroFill(y, 4);
}

std::string showTime(double v, const Picture& p) {
  if (v == 0) return std::string(p.width, ' ');
  if (!std::isfinite(v) || v < 1 || v > timeOf(23, 59, 59, 99)) return std::string(p.width, '#');
  long t = std::lround(v) - 1;
  long s = t / 100;
  return two(s / 3600) + p.separator + two(s / 60 % 60) + p.separator + two(s % 60);
}

// A typed or stored number: blanks around, one '-' or '+' in front or one '-' at the end,
// digits with at most one '.', grouping commas in the whole part (groups of three). When
// `decimals` is given it receives the number of digits written after the point.
bool readNumber(std::string_view typed, double& value, int* decimals = nullptr) {
  std::string s = trim(typed);
  value = 0;
  if (decimals) *decimals = 0;
  if (s.empty()) return true;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    s = trim(std::string_view(s).substr(1));
  } else if (s.back() == '-') {
    neg = true;
    s.pop_back();
    s = trim(s);
  }
  std::string clean;
  bool point = false, comma = false;
  int digitsInGroup = 0, digits = 0;
  for (char c : s) {
    if (isDigit(c)) {
      clean += c;
      ++digits;
      if (!point) ++digitsInGroup;
      else if (decimals) ++*decimals;
    } else if (c == ',' && !point) {
      if (digitsInGroup == 0 || digitsInGroup > 3 || (comma && digitsInGroup != 3)) return false;
      comma = true;
      digitsInGroup = 0;
    } else if (c == '.' && !point) {
      if (comma && digitsInGroup != 3) return false;
      point = true;
      clean += c;
    } else {
      return false;
    }
  }
  if (digits == 0 || (comma && !point && digitsInGroup != 3)) return false;
  auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) return false;
  if (neg) value = -value;
  return true;
}

// The same digits read with '.' grouping thousands ("150.000", "1.500.000"), as many clerks
// write amounts; false when they do not read so.
bool readPointGrouped(std::string_view typed, double& value) {
  std::string s = trim(typed);
  bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s = trim(std::string_view(s).substr(1));
  if (s.find('.') == std::string::npos) return false;
  std::string clean;
  int inGroup = 0;
  bool grouped = false;
  for (char c : s) {
    if (isDigit(c)) {
      clean += c;
      ++inGroup;
    } else if (c == '.' && inGroup > 0 && inGroup <= 3 && (!grouped || inGroup == 3)) {
      grouped = true;
      inGroup = 0;
    } else {
      return false;
    }
  }
  if (inGroup != 3) return false;
  auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (res.ec != std::errc() || res.ptr != clean.data() + clean.size()) return false;
  if (neg) value = -value;
  return true;
}

// Splits on '.', '/', '-', ':' or blanks into digit groups; false on any other character, on a
// separator in front or at the end, or on two separators in a row (blanks around one are fine).
bool splitParts(std::string_view s, std::vector<std::string>& parts) {
  parts.clear();
  std::string cur;
  int seps = 0;  // separators other than blanks since the last digit group
  for (char c : s) {
    if (isDigit(c)) {
      cur += c;
      seps = 0;
      continue;
    }
    if (c != '.' && c != '/' && c != '-' && c != ':' && c != ' ') return false;
    if (!cur.empty()) parts.push_back(cur), cur.clear();
    if (c != ' ' && (parts.empty() || ++seps > 1)) return false;
  }
  if (!cur.empty()) parts.push_back(cur);
  return !parts.empty() && seps == 0;
}

int toInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool readDate(std::string_view typed, const Picture& p, Date& d) {
  std::string s = trim(typed);
  d = 0;
  if (s.empty()) return true;
  std::vector<std::string> parts;
  if (!splitParts(s, parts)) return false;
  if (p.dateForm == 12) {
    if (parts.size() != 1 || parts[0].size() != 8) return false;
    d = fromYmd(toInt(parts[0]));
    return d != 0;
  }
  if (parts.size() == 1) {  // digits only: ddmmyyyy or ddmmyy
    std::string t = parts[0];
    if (t.size() != 8 && t.size() != 6) return false;
    parts = {t.substr(0, 2), t.substr(2, 2), t.substr(4)};
  }
  if (parts.size() != 3 || parts[0].size() > 2 || parts[1].size() > 2) return false;
  if (parts[2].size() != 2 && parts[2].size() != 4) return false;
  int year = toInt(parts[2]);
  if (parts[2].size() == 2) year += year < 50 ? 2000 : 1900;
  d = dateOf(year, toInt(parts[1]), toInt(parts[0]));
  return d != 0;
}

bool readTime(std::string_view typed, Time& t) {
  std::string s = trim(typed);
  t = 0;
  if (s.empty()) return true;
  std::vector<std::string> parts;
  if (!splitParts(s, parts)) return false;
  if (parts.size() == 1) {  // digits only: hh, hhmm or hhmmss (the hour may take one digit)
    std::string v = parts[0];
    if (v.size() > 6) return false;
    if (v.size() % 2) v.insert(0, "0");
    parts.clear();
    for (size_t i = 0; i < v.size(); i += 2) parts.push_back(v.substr(i, 2));
  }
  if (parts.size() > 3) return false;
  for (const auto& part : parts)
    if (part.size() > 2) return false;
  int h = toInt(parts[0]), m = parts.size() > 1 ? toInt(parts[1]) : 0, sec = parts.size() > 2 ? toInt(parts[2]) : 0;
  t = timeOf(h, m, sec);
  return t != 0;
}

bool fits(double v, const Picture& p) {
  return p.width == 0 || showNumber(v, p).find('#') == std::string::npos;
}

// "Escriba 150000 o 150,000.00": a value plain and in the picture's own form (grouping, decimals).
std::string writeAs(double v, const Picture& p) {
  Picture bare = p;
  bare.width = 0;
  bare.zeroFill = false;
  bare.blankWhenZero = false;
  std::string plain = fixedText(v, 0) == numberText(v) ? numberText(v) : fixedText(v, p.decimals);
  std::string pictured = showNumber(v, bare);
  return "Escriba " + plain + (pictured == plain ? "" : " o " + pictured);
}

// "El campo admite 2 decimales. Escriba 150000 o 150,000.00": the value the typed text most
// likely means, plain and in the field's own form.
std::string tooManyDecimals(std::string_view typed, double v, const Picture& p) {
  std::string text = p.decimals == 0   ? "El campo no admite decimales."
                     : p.decimals == 1 ? "El campo admite 1 decimal."
                                       : "El campo admite " + std::to_string(p.decimals) + " decimales.";
  double meant = 0;
  if (!readPointGrouped(typed, meant) || !fits(meant, p)) {
    meant = roundHalfAway(v, p.decimals);
    if (!fits(meant, p)) return text;
  }
  return text + " " + writeAs(meant, p);
}

}  // namespace

Picture Picture::parse(std::string_view picture) {
  Picture p;
  Picture none;
  if (picture.size() < 2 || picture[0] != '@') return none;
  char kind = picture[1] | 0x20;  // lower case
  std::string_view rest = picture.substr(2);
  size_t pos = 0;
  int n = 0;
  switch (kind) {
    case 's':
      p.kind = PictureKind::Text;
      if (readDigits(rest, pos, n)) p.width = n;
      break;
    case 'n':
      p.kind = PictureKind::Number;
      if (pos < rest.size() && rest[pos] == '-') p.leadingMinus = true, ++pos;
      if (pos < rest.size() && rest[pos] == '0') p.zeroFill = true, p.grouping = false, ++pos;
      if (readDigits(rest, pos, n)) p.width = n;
      if (pos < rest.size() && rest[pos] == '.') {
        ++pos;
        if (readDigits(rest, pos, n)) p.decimals = n;
      }
      break;
    case 'd':
      p.kind = PictureKind::Date;
      p.separator = '/';
      if (!readDigits(rest, pos, p.dateForm) || (p.dateForm != 6 && p.dateForm != 12)) return none;
      readSeparator(rest, pos, p.separator);
      p.width = p.dateForm == 6 ? 10 : 8;
      break;
    case 't':
      p.kind = PictureKind::Time;
      p.separator = ':';
      if (!readDigits(rest, pos, p.timeForm) || p.timeForm != 4) return none;
      readSeparator(rest, pos, p.separator);
      p.width = 8;
      break;
    default:
      return none;
  }
  if (p.kind != PictureKind::Text && pos < rest.size() && (rest[pos] | 0x20) == 'b') p.blankWhenZero = true, ++pos;
  return pos == rest.size() ? p : none;
}

std::string formatNumber(double value, std::string_view picture) { return formatNumber(value, Picture::parse(picture)); }

std::string formatNumber(double value, const Picture& p) {
  switch (p.kind) {
    case PictureKind::Number: return showNumber(value, p);
    case PictureKind::Date: return showDate(value, p);
    case PictureKind::Time: return showTime(value, p);
    case PictureKind::Text: {
      std::string s = numberText(value);
      return p.width ? utf8Clip(s, p.width) : s;
    }
    case PictureKind::None: break;
  }
  return numberText(value);
}

std::string formatText(std::string_view value, std::string_view picture) {
  Picture p = Picture::parse(picture);
  if (p.kind == PictureKind::None) return std::string(value);
  if (p.kind == PictureKind::Text) return p.width ? utf8Clip(value, p.width) : std::string(value);
  double v = 0;
  if (!readNumber(value, v)) v = 0;  // a text that is not a number shows as 0
  return formatNumber(v, picture);
}

bool deformat(std::string_view typed, std::string_view picture, std::string& stored, std::string& error) {
  Picture p = Picture::parse(picture);
  error.clear();
  switch (p.kind) {
    case PictureKind::Text:
      stored = p.width ? utf8Clip(typed, p.width) : std::string(typed);
      return true;
    case PictureKind::Number: {
      double v = 0;
      int typedDecimals = 0;
      if (!readNumber(typed, v, &typedDecimals)) {
        error = "Valor numérico no válido";
        // "1.500.000": thousands grouped by points; the field's own way is shown.
        if (readPointGrouped(typed, v) && (v >= 0 || p.leadingMinus) && fits(v, p)) error += ". " + writeAs(v, p);
        return false;
      }
      if (v < 0 && !p.leadingMinus) {
        error = "El campo no admite valores negativos";
        return false;
      }
      // Nothing typed is dropped: a value with more decimals than the field keeps is refused
      // with the ways it can be written ("150.000" is how many write one hundred fifty thousand).
      if (typedDecimals > p.decimals) {
        error = tooManyDecimals(typed, v, p);
        return false;
      }
      std::string shown = showNumber(v, p);
      if (p.width > 0 && shown.find('#') != std::string::npos) {
        error = "El valor no cabe en el formato";
        return false;
      }
      stored = plainNumber(v, p.decimals);
      return true;
    }
    case PictureKind::Date: {
      Date d = 0;
      if (!readDate(typed, p, d)) {
        error = "Fecha no válida";
        return false;
      }
      stored = std::to_string(d);
      return true;
    }
    case PictureKind::Time: {
      Time t = 0;
      if (!readTime(typed, t)) {
        error = "Hora no válida";
        return false;
      }
      stored = std::to_string(t);
      return true;
    }
    case PictureKind::None: break;
  }
  stored = std::string(typed);
  return true;
}

}  // namespace zade
