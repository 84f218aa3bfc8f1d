/*
 * Checks the picture strings that control how values are shown in fields and read back from
 * typing. One test parses pictures into their parts, and the others run tables of rows through
 * formatNumber, formatText and deformat by way of two small checkers. Dates and times travel as
 * plain numbers, with 0 meaning empty, so they share the number path in both directions. The last
 * test joins the two directions: what a picture shows must read back as the same value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite/core/dates.h"
#include "suite/core/pictures.h"

namespace zade {

namespace {

struct ShowRow {
  const char* picture;
  double value;
  const char* expected;
};

// One typed entry. When stored is null the entry must be refused with exactly the text in error;
// otherwise stored is the text deformat must hand back.
struct ReadRow {
  const char* picture;
  const char* typed;
  const char* stored;  // nullptr: refused
  const char* error = "";
};

// A failure prints the picture and the value, because the failing row cannot be told from the line
// number inside this shared loop.
void checkShow(const std::vector<ShowRow>& rows) {
  for (const auto& r : rows) EXPECT_EQ(formatNumber(r.value, r.picture), r.expected) << r.picture << " " << r.value;
}

void checkRead(const std::vector<ReadRow>& rows) {
  for (const auto& r : rows) {
    // The marker text makes a call that reports success without writing its result fail the
    // comparison below.
    std::string stored = "unchanged", error;
    bool ok = deformat(r.typed, r.picture, stored, error);
    // The null test must come first, since comparing a std::string with a null pointer is
    // undefined.
    if (r.stored) {
      EXPECT_TRUE(ok) << r.picture << " '" << r.typed << "': " << error;
      EXPECT_EQ(stored, r.stored) << r.picture << " '" << r.typed << "'";
      // An accepted entry must also leave the message empty.
      EXPECT_EQ(error, "");
    } else {
      EXPECT_FALSE(ok) << r.picture << " '" << r.typed << "' gave " << stored;
      EXPECT_EQ(error, r.error) << r.picture << " '" << r.typed << "'";
    }
  }
}

// The stored form of a date is its day number written as decimal text, which is what deformat
// returns.
std::string day(int y, int m, int d) { return std::to_string(dateOf(y, m, d)); }

}  // namespace

TEST(Pictures, Parse) {
  Picture p = Picture::parse("@n-14.2");
  EXPECT_EQ(p.kind, PictureKind::Number);
  // The width counts the whole field, with sign, commas and decimals: -1234567.891 under this
  // picture fills 14 characters as " -1,234,567.89".
  EXPECT_EQ(p.width, 14);
  EXPECT_EQ(p.decimals, 2);
  EXPECT_TRUE(p.leadingMinus);
  EXPECT_TRUE(p.grouping);
  // A zero before the width asks for zero filling and turns grouping off; the width itself is
  // still read as decimal 10.
  p = Picture::parse("@N010");
  EXPECT_TRUE(p.zeroFill);
  EXPECT_FALSE(p.grouping);
  EXPECT_EQ(p.width, 10);
  EXPECT_TRUE(Picture::parse("@n14b").blankWhenZero);
  p = Picture::parse("@D6.");
  EXPECT_EQ(p.kind, PictureKind::Date);
  EXPECT_EQ(p.dateForm, 6);
  // After a date form the point is the separator, whereas in a number picture it introduces the
  // decimals.
  EXPECT_EQ(p.separator, '.');
  EXPECT_EQ(p.width, 10);
  EXPECT_EQ(Picture::parse("@d12").dateForm, 12);
  p = Picture::parse("@t4.");
  EXPECT_EQ(p.kind, PictureKind::Time);
  EXPECT_EQ(p.timeForm, 4);
  p = Picture::parse("@S20");
  EXPECT_EQ(p.kind, PictureKind::Text);
  EXPECT_EQ(p.width, 20);
  // Each of these breaks one rule: empty, no @, an unknown letter, a date or time form that is not
  // supported, or a stray letter at the end.
  for (const char* bad : {"", "n10", "@x10", "@d7", "@n10z", "@t9"})
    EXPECT_EQ(Picture::parse(bad).kind, PictureKind::None) << bad;
}

TEST(Pictures, ShowNumbers) {
  // A value too wide for its field becomes a full row of #, never a cut number. Rounding comes
  // before the sign and blank decisions, so -0.004 loses its minus and 0.4 under @n14b shows
  // blank. 2.675 is slightly less than that in binary yet must show 2.68, so rounding the raw
  // double is not enough.
  checkShow({
      {"@n10", 1234567, " 1,234,567"},
      {"@n10", 0, "         0"},
      {"@n10", -1234567, "-1,234,567"},  // a negative shows a leading minus in every picture
      {"@n10", 1234.5, "     1,235"},   // half away from zero
      {"@n10", -1234.5, "    -1,235"},
      {"@n10", 12345678901.0, "##########"},  // does not fit
      {"@n12", 987654321, " 987,654,321"},
      {"@n14", 1000, "         1,000"},
      {"@n-14", -1234567, "    -1,234,567"},
      {"@n-11", -999, "       -999"},
      {"@n-12", 5, "           5"},
      {"@n012", 123, "000000000123"},
      {"@n012", 202400000015.0, "202400000015"},
      {"@n015", 1234567.4, "000000001234567"},
      {"@n015", -12, "-00000000000012"},
      {"@n015.2", 1234.5, "000000001234.50"},
      {"@n017", 1, "00000000000000001"},
      {"@N010", 42, "0000000042"},
      {"@N08", 7, "00000007"},
      {"@N04", 3, "0003"},
      {"@n02", 5, "05"},
      {"@n03", 12, "012"},
      {"@n06", 1234, "001234"},
      {"@n08", 99999999, "99999999"},
      {"@n08", 123456789, "########"},
      {"@n1", 1, "1"},
      {"@n3", 12, " 12"},
      {"@n6.2", 12.345, " 12.35"},
      {"@n6.2", 2.675, "  2.68"},
      {"@n6.2", 1234.5, "######"},
      {"@n6.2", 999.99, "999.99"},
      {"@n14.2", 1234567.891, "  1,234,567.89"},
      {"@n-14.2", -1234567.891, " -1,234,567.89"},
      {"@n-15.2", -0.004, "           0.00"},  // rounds to zero: no minus
      {"@n14b", 0, "              "},
      {"@n14b", 0.4, "              "},
      {"@n14b", 2500, "         2,500"},
  });
}

TEST(Pictures, ShowDatesAndTimes) {
  // 1 January 1801 is the earliest date shown here; the row with 3 is too small to be a date and
  // gives #, while 0 gives blanks.
  const double d = dateOf(2024, 3, 5), first = dateOf(1801, 1, 1), last = dateOf(9999, 12, 31);
  // The 99 hundredths in latest are dropped, not rounded up, so it shows 23.59.59.
  const double afternoon = timeOf(14, 30, 5), midnight = timeOf(0, 0, 0), latest = timeOf(23, 59, 59, 99),
               morning = timeOf(9, 5, 0);
  checkShow({
      {"@d6.", d, "05.03.2024"},
      {"@D6.", d, "05.03.2024"},
      {"@d6.", first, "01.01.1801"},
      {"@d6.", last, "31.12.9999"},
      {"@d6.", 0, "          "},
      {"@d6.", 3, "##########"},
      {"@d6", d, "05/03/2024"},
      {"@d6-", d, "05-03-2024"},
      {"@d12", d, "20240305"},
      {"@D12", d, "20240305"},
      {"@D12", 0, "        "},
      {"@t4.", afternoon, "14.30.05"},
      {"@t4.", midnight, "00.00.00"},
      {"@t4.", latest, "23.59.59"},
      {"@t4", morning, "09:05:00"},
      {"@t4.", 0, "        "},
  });
}

TEST(Pictures, ShowTexts) {
  // The cut counts characters, not bytes: 20 are kept, although accented letters take more than
  // one byte in UTF-8.
  EXPECT_EQ(formatText("Peña Muñoz José Ángel Ñ", "@s20"), "Peña Muñoz José Ánge");
  EXPECT_EQ(formatText("abc", "@s20"), "abc");
  EXPECT_EQ(formatText("ABCDE", "@S4"), "ABCD");
  // Text under a number or date picture is first taken as a number, then shown as formatNumber
  // would.
  EXPECT_EQ(formatText("1234567", "@n10"), " 1,234,567");
  EXPECT_EQ(formatText("-1234.5", "@n-14.2"), "     -1,234.50");
  EXPECT_EQ(formatText(std::to_string(dateOf(2024, 3, 5)), "@d6."), "05.03.2024");
  EXPECT_EQ(formatText("", "@d6."), "          ");
  // A text picture cuts the plain number "1234.5" to its first four characters, without rounding.
  EXPECT_EQ(formatNumber(1234.5, "@s4"), "1234");
  EXPECT_EQ(formatNumber(-1234.5, "@x"), "-1234.5");  // unknown picture: plain number
}

TEST(Pictures, ReadNumbers) {
  const char* bad = "Valor numérico no válido";
  const char* wide = "El valor no cabe en el formato";
  // A sign may stand before or after the digits, but not both, and commas must separate groups of
  // three. Width is judged without requiring commas: ten digits could fit @n10, eleven cannot.
  checkRead({
      {"@n10", "1,234,567", "1234567"},
      {"@n10", "1234567", "1234567"},
      {"@n10", "  1234567  ", "1234567"},
      {"@n-10", "-1,234", "-1234"},
      {"@n-10", "1,234-", "-1234"},
      {"@n-10", "- 12", "-12"},
      {"@n10", "+12", "12"},
      {"@n10", "", "0"},
      {"@n10", "   ", "0"},
      {"@n-14.2", "-1,234.5", "-1234.5"},
      {"@n6.2", "0.50", "0.5"},
      {"@n10", "150.", "150"},
      {"@n6.2", ".5", "0.5"},
      {"@n012", "000000000123", "123"},
      {"@n012", "202400000015", "202400000015"},
      {"@n14b", "", "0"},
      {"@n10", "12a", nullptr, bad},
      {"@n10", "abc", nullptr, bad},
      {"@n10", "1.2.3", nullptr, bad},
      {"@n10", "1,5", nullptr, bad},  // a decimal comma is not taken for grouping
      {"@n10", "12,34", nullptr, bad},
      {"@n-10", "--5", nullptr, bad},
      {"@n10", "-5-", nullptr, bad},
      {"@n10", "-", nullptr, bad},
      {"@n10", ".", nullptr, bad},
      {"@n10", "12 34", nullptr, bad},
      {"@n10", "12345678901", nullptr, wide},
      {"@n3", "1000", nullptr, wide},
      {"@n6.2", "1000", nullptr, wide},
      {"@n012", "1234567890123", nullptr, wide},
  });
}

// A picture without '-' takes no negative value, and no picture drops a typed decimal: the
// message says how the value is written in that field.
TEST(Pictures, ReadRefusesWhatThePictureCannotHold) {
  const char* negative = "El campo no admite valores negativos";
  // Three digits after a point may be thousands typed with a point, so the message offers 150000
  // for 150.000. If that reading does not fit, it offers the rounded value: under @n6.2, 12.345
  // would need nine characters as 12,345.00, so 12.35 is suggested. Minus zero is accepted as 0.
  checkRead({
      {"@n10", "-5", nullptr, negative},
      {"@n12", "250000-", nullptr, negative},
      {"@n14.2", "-0.01", nullptr, negative},
      {"@n-14", "-5", "-5"},
      {"@n10", "-0", "0"},
      {"@n14.2", "150.000", nullptr, "El campo admite 2 decimales. Escriba 150000 o 150,000.00"},
      {"@n12", "150.000", nullptr, "El campo no admite decimales. Escriba 150000 o 150,000"},
      {"@n12", "1.500.000", nullptr, "Valor numérico no válido. Escriba 1500000 o 1,500,000"},
      {"@n12", "1.5.0", nullptr, "Valor numérico no válido"},
      {"@n10", "12.5", nullptr, "El campo no admite decimales. Escriba 13"},
      {"@n10.2", "12.345", nullptr, "El campo admite 2 decimales. Escriba 12345 o 12,345.00"},
      {"@n6.2", "12.345", nullptr, "El campo admite 2 decimales. Escriba 12.35"},  // 12,345.00 does not fit
      {"@n6.2", "1.2345", nullptr, "El campo admite 2 decimales. Escriba 1.23"},
      {"@n5.1", "12.34", nullptr, "El campo admite 1 decimal. Escriba 12.3"},
      {"@n-14.2", "-150.000", nullptr, "El campo admite 2 decimales. Escriba -150000 o -150,000.00"},
      {"@n012", "150.000", nullptr, "El campo no admite decimales. Escriba 150000"},
      {"@n3", "150.000", nullptr, "El campo no admite decimales. Escriba 150"},
      {"@n14.2", "150,000", "150000"},
      {"@n14.2", "150,000.00", "150000"},
      {"@n14.2", "150.00", "150"},
  });
}

TEST(Pictures, ReadDates) {
  const std::string d = day(2024, 3, 5);
  const char* bad = "Fecha no válida";
  // The pointers from day(...).c_str() last only until this call ends, so these rows must not be
  // moved into a named vector. Under @d6 any of the three separators is accepted whatever the
  // picture shows, and a two-digit year of 49 gives 2049 but 50 gives 1950.
  checkRead({
      {"@d6.", "05.03.2024", d.c_str()},
      {"@d6.", "5.3.2024", d.c_str()},
      {"@d6.", "05/03/2024", d.c_str()},
      {"@d6.", "05-03-2024", d.c_str()},
      {"@D6.", " 5.3.24 ", d.c_str()},
      {"@d6.", "05032024", d.c_str()},
      {"@d6.", "050324", d.c_str()},
      {"@d6.", "1.1.49", day(2049, 1, 1).c_str()},
      {"@d6.", "1.1.50", day(1950, 1, 1).c_str()},
      {"@d6.", "31.12.99", day(1999, 12, 31).c_str()},
      {"@d6.", "29.02.2024", day(2024, 2, 29).c_str()},
      {"@d6.", "", "0"},
      {"@d6.", "   ", "0"},
      {"@d6.", "31.02.2024", nullptr, bad},
      {"@d6.", "29.02.2023", nullptr, bad},
      {"@d6.", "1.13.2024", nullptr, bad},
      {"@d6.", "01.01.1800", nullptr, bad},
      {"@d6.", "5.3", nullptr, bad},
      {"@d6.", "5.3.202", nullptr, bad},
      {"@d6.", "a.3.2024", nullptr, bad},
      {"@d6.", "5..3.2024", nullptr, bad},
      {"@d6.", "2024", nullptr, bad},
      {"@d6.", "5.3.2024.", nullptr, bad},
      {"@d6.", ".5.3.2024", nullptr, bad},
      {"@d12", "20240305", d.c_str()},
      {"@D12", "20240305", d.c_str()},
      {"@D12", "", "0"},
      {"@D12", "2024035", nullptr, bad},
      {"@D12", "2024-03-05", nullptr, bad},
      {"@D12", "20240230", nullptr, bad},
  });
}

TEST(Pictures, ReadTimes) {
  auto t = [](int h, int m, int s) { return std::to_string(timeOf(h, m, s)); };
  const char* bad = "Hora no válida";
  // Midnight is stored as 1, which keeps 0 free for an empty field. With three digits the first is
  // the hour, so 930 is 9:30.
  checkRead({
      {"@t4.", "14.30.05", t(14, 30, 5).c_str()},
      {"@t4.", "14:30", t(14, 30, 0).c_str()},
      {"@t4.", "1430", t(14, 30, 0).c_str()},
      {"@t4.", "930", t(9, 30, 0).c_str()},
      {"@t4.", "143005", t(14, 30, 5).c_str()},
      {"@t4.", "00.00.00", "1"},
      {"@t4.", "", "0"},
      {"@t4.", "25.00", nullptr, bad},
      {"@t4.", "12.60", nullptr, bad},
      {"@t4.", "12.30.61", nullptr, bad},
      {"@t4.", "12h30", nullptr, bad},
      {"@t4.", "1234567", nullptr, bad},
  });
}

TEST(Pictures, ReadTexts) {
  // Overlong text is cut and accepted rather than refused, and empty text stays empty instead of
  // becoming 0.
  checkRead({
      {"@s20", "Peña Muñoz José Ángel Ñ", "Peña Muñoz José Ánge"},
      {"@s4", "AB", "AB"},
      {"@S12", "202400000015", "202400000015"},
      {"@s1", "", ""},
  });
}

TEST(Pictures, ShowThenReadRoundTrips) {
  // The values must lose nothing when shown: 12.5 fits two decimals, and the time falls on a whole
  // second. The expected column is not used here.
  const std::vector<ShowRow> rows = {
      {"@n10", 1234567, ""}, {"@n-14.2", -98765.43, ""}, {"@n012", 202400000015.0, ""},
      {"@n6.2", 12.5, ""},   {"@d6.", 81518, ""},        {"@D12", 81518, ""},
      {"@t4.", 5220501, ""}, {"@n14b", 0, ""},
  };
  for (const auto& r : rows) {
    std::string stored, error;
    // ASSERT ends the test on a refusal, because stored could still be empty and std::stod throws
    // on empty text.
    ASSERT_TRUE(deformat(formatNumber(r.value, r.picture), r.picture, stored, error)) << r.picture << error;
    EXPECT_DOUBLE_EQ(std::stod(stored), r.value) << r.picture;
  }
}

}  // namespace zade
