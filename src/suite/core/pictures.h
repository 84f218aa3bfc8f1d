// Display pictures, both ways: a stored value shown through a picture, and a typed text read
// back into a stored value.
//
// Supported: @s/@S text (width), @n numbers with optional leading '-', zero fill '0',
// width, '.' and decimals, 'b' blank when zero, grouping by ',' (the default separator);
// @d6. / @D6. day.month.year (four-digit year), @d12 / @D12 yyyymmdd; @t4. hh.mm.ss.
// A date or time picture formats a day number or time count held as a number.
//
// Display rules:
// - Width of a number picture is the whole shown text: sign, digits, grouping commas, point.
// - A negative number shows a leading '-' in every number picture, with or without '-' in it;
//   in a zero-filled picture the '-' comes first and the zeros fill the rest of the width.
// - A value that does not fit shows '#' repeated over the width.
// - Blank results (0 under a 'b' picture, date 0, time 0) are the picture's width in blanks.
// - Text pictures are cut to their width in UTF-8 characters, not padded.
// - An unknown picture shows the plain number (its shortest exact text, "-1234.5") or the text
//   unchanged; a text picture cuts that same text to its width.
// - Dates show with the separator of the picture ('.', '/' by default, '-', '_' blank); times
//   likewise (':' by default). Day numbers outside 1 Jan 1801..31 Dec 9999 show as '#'.
// - Reading: numbers take blanks around, grouping commas in groups of three ("1,5" is refused,
//   not read as 15), one leading '-'/'+' or trailing '-', one '.'. A negative value is refused
//   by a picture without '-'; more decimal digits than the picture has (any, in a picture
//   without decimals) are refused, never cut, with the message saying how to write the value
//   ("150.000" in @n14.2: "Escriba 150000 o 150,000.00"); a value whose display would not
//   fit is refused.
//   Dates (@d6.) take d.m.yyyy with '.', '/' or '-', two-digit years (00-49 -> 20xx,
//   50-99 -> 19xx) and ddmmyyyy / ddmmyy digits; @d12 takes exactly 8 digits yyyymmdd.
//   Times take hh.mm.ss, hh:mm, hhmm, hhmmss. Blank text reads as 0 (no date, no time, zero).
//   Messages: "Valor numérico no válido", "El campo no admite valores negativos", "El campo
//   admite 2 decimales. Escriba ...", "El valor no cabe en el formato", "Fecha no válida",
//   "Hora no válida".

#pragma once
#include <string>
#include <string_view>

namespace zade {

enum class PictureKind { Text, Number, Date, Time, None };

struct Picture {
  PictureKind kind = PictureKind::None;
  int width = 0;          // total width (text width, or digits for numbers)
  int decimals = 0;
  bool leadingMinus = false;
  bool zeroFill = false;
  bool blankWhenZero = false;
  bool grouping = true;   // numbers group thousands unless the picture is zero filled
  int dateForm = 0;       // 6 = dd.mm.yyyy, 12 = yyyymmdd
  int timeForm = 0;       // 4 = hh.mm.ss
  char separator = '.';
  static Picture parse(std::string_view picture);
};

// Shows a number (numbers, dates as day numbers, times as time counts) through a picture.
std::string formatNumber(double value, std::string_view picture);
std::string formatNumber(double value, const Picture& picture);  // a picture parsed once, shown many times
// Shows a text through a text picture (cut to its width); other pictures read the text as a number.
std::string formatText(std::string_view value, std::string_view picture);

// Reads a typed text back. On success the stored value is left in `stored` as text:
// digits of the number ("-1234.5"), the day number or time count for dates and times,
// the text itself for text pictures. On failure returns false and a Spanish message.
bool deformat(std::string_view typed, std::string_view picture, std::string& stored, std::string& error);

}  // namespace zade
