// Numbers as text, both ways: the one conversion every stored value, list cell, report field,
// export cell and SQL literal goes through, so an amount reads back as exactly the double it
// was, and the one reading of a number out of text, which says when the text holds none
// instead of making it a silent 0 or an infinity.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zade {

// The shortest plain decimal text that reads back (parseNumber) as the same double: "0.1",
// "123456789012.34", "1500" (whole numbers without a point), never an exponent, never "-0".
// Infinities and NaN come out as "inf", "-inf" and "nan" (or "-nan"); callers that must refuse
// them check first.
std::string numberText(double v);

// The number a text holds: a decimal with a point, a sign and an exponent if any, blanks around
// it allowed ("12.5", " -3 ", "+7", "1e-7", the text a database gives for a real column). No
// value for anything else: "", "12,5", "12abc", "1e400" (out of range), "inf", "nan".
std::optional<double> parseNumber(std::string_view text);

// A stored number (a field, a column, a cell): blank is 0, as an empty or NULL column reads;
// otherwise as parseNumber, no value when the text holds no number.
std::optional<double> parseStoredNumber(std::string_view text);

// A stored number's text that is neither blank nor a number.
class NumberError : public std::runtime_error {
 public:
  explicit NumberError(std::string text);
  const std::string text;
};

// As parseStoredNumber, for values the program itself wrote: one that holds no number throws
// NumberError, so a damaged value is an error someone sees, never a 0.
double storedNumber(std::string_view text);

}  // namespace zade
