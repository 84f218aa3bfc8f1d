// Numbers as text: the shortest text that reads back as the same double, and amounts of nine and
// twelve digits with cents kept through every way a value travels in the data library: record
// fields, writes and fetches by key, pass-through rows, query cells, view pages and SQL literals.
#include <cstdlib>
#include <limits>
#include <optional>

#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"
#include "suite/data/view.h"
#include "suite/payroll/payroll.h"
#include "support/fixture.h"

namespace zade::test {
namespace {

// The amounts every path below must carry unchanged, with the text they show.
struct Amount {
  double value;
  const char* text;
};
const Amount kAmounts[] = {
    {123456789.13, "123456789.13"},
    {123456789012.34, "123456789012.34"},
    {-123456789012.34, "-123456789012.34"},
    {0.1 + 0.2, "0.30000000000000004"},  // a sum's last bit is a digit too
    {1500, "1500"},
};

TEST(NumberText, ShortestTextThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {2.5, "2.5"},
      {123456789.13, "123456789.13"},
      {123456789012.34, "123456789012.34"},
      {-4500000000.75, "-4500000000.75"},
      {9876543210.0, "9876543210"},
      {1e20, "100000000000000000000"},
      {12345678901234567.0, "12345678901234568"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
  const double readBack[] = {5e-324, 1.7976931348623157e308, 1.0 / 3, -2.0 / 3, 0.1 + 0.7, 98765432109.25};
  for (double v : readBack) EXPECT_EQ(parseNumber(numberText(v)), v) << numberText(v);
}

TEST(ParseNumber, ReadsWholeNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<double> number;  // parseNumber
    std::optional<double> stored;  // parseStoredNumber: blank is 0
  };
  const std::optional<double> none;
  const Case cases[] = {
      {"12.5", 12.5, 12.5},
      {" -3 ", -3, -3},
      {"+7", 7, 7},
      {".5", 0.5, 0.5},
      {"123456789012.34", 123456789012.34, 123456789012.34},
      {"1e-7", 1e-7, 1e-7},  // a real column's text on some engines
      {"1.5E+20", 1.5e20, 1.5e20},
      {"", none, 0.0},
      {"   ", none, 0.0},
      {"12,5", none, none},  // a decimal comma is not read as 12
      {"1,500", none, none},
      {"12abc", none, none},
      {"1e400", none, none},  // out of range, not an infinity
      {"-1e400", none, none},
      {"inf", none, none},
      {"nan", none, none},
      {"0x1A", none, none},
      {"+-1", none, none},
      {"- 1", none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseNumber(c.text), c.number) << '"' << c.text << '"';
    EXPECT_EQ(parseStoredNumber(c.text), c.stored) << '"' << c.text << '"';
    if (c.stored) {
      EXPECT_EQ(storedNumber(c.text), *c.stored) << '"' << c.text << '"';
    } else {
      EXPECT_THROW(storedNumber(c.text), NumberError) << '"' << c.text << '"';
    }
  }
}

class AmountPaths : public ZadeTest {
 protected:
  // One plan per amount, the amount as both its instalment and its balance.
  void SetUp() override {
    ZadeTest::SetUp();
    Transaction tr;
    int n = 0;
    for (const auto& a : kAmounts) {
      fm(AHE).clear();
      AHE.N_AHORRO = "2024" + zeroFill(++n, 8);
      AHE.EMPLEADO = "E001";
      AHE.VR_CUOTA = a.value;
      AHE.ACUMULADO = a.value;
      fm(AHE).insert();
    }
    tr.commit();
  }
  static std::string number(size_t i) { return "2024" + zeroFill(static_cast<long long>(i + 1), 8); }
};

TEST_F(AmountPaths, RecordFieldsFetchAndPassThroughKeepEveryDigit) {
  const FieldDef& cuota = *AHE.def().field("VR_CUOTA");
  for (size_t i = 0; i < std::size(kAmounts); ++i) {
    const Amount& a = kAmounts[i];
    fm(AHE).clear();
    setFieldText(cuota, &AHE, a.text);
    EXPECT_EQ(AHE.VR_CUOTA, a.value) << a.text;
    EXPECT_EQ(fieldText(cuota, &AHE), a.text);
    // Written by key and fetched back.
    fm(AHE).clear();
    AHE.N_AHORRO = number(i);
    ASSERT_TRUE(fm(AHE).fetch());
    EXPECT_EQ(AHE.VR_CUOTA, a.value) << a.text;
    EXPECT_EQ(fieldText(cuota, &AHE), a.text);
    // A query's cell is the same text.
    std::vector<std::string> r;
    ASSERT_TRUE(queryRow("SELECT VR_CUOTA, ACUMULADO FROM AHE WHERE N_AHORRO = :n", {number(i)}, r));
    EXPECT_EQ(r, (std::vector<std::string>{a.text, a.text}));
    // A pass-through row fills the buffer by position.
    fm(AHE).clear();
    fm(AHE).sqlText("SELECT * FROM AHE WHERE N_AHORRO = " + FNSQLFMT(number(i)));
    ASSERT_TRUE(fm(AHE).next());
    EXPECT_EQ(AHE.ACUMULADO, a.value) << a.text;
  }
}

TEST_F(AmountPaths, ViewPagesCarryTheAmountsAndPageInTheirOrder) {
  View v("AHE", View::columnsOf(AHE.def()), {"AHE.ACUMULADO", "AHE.N_AHORRO"});
  int col = v.columnIndex("AHE.VR_CUOTA");
  ASSERT_GE(col, 0);
  std::vector<ViewRow> all = v.page(nullptr, 100);
  ASSERT_EQ(all.size(), std::size(kAmounts));
  for (const auto& row : all) {
    fm(AHE).clear();
    v.load(row);
    const std::string& shown = row.values[static_cast<size_t>(col)];
    EXPECT_EQ(shown, numberText(AHE.VR_CUOTA));
    bool known = false;
    for (const auto& a : kAmounts) known = known || (a.text == shown && AHE.VR_CUOTA == a.value);
    EXPECT_TRUE(known) << shown;
  }
  // One row a page: the keyset on an amount must step over each row exactly once.
  std::vector<std::string> walked;
  std::vector<ViewRow> page = v.page(nullptr, 1);
  while (!page.empty() && walked.size() <= std::size(kAmounts)) {
    walked.push_back(page[0].values[static_cast<size_t>(col)]);
    ViewRow last = page[0];
    page = v.page(&last, 1);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{"-123456789012.34", "0.30000000000000004", "1500", "123456789.13",
                                              "123456789012.34"}));
}

TEST_F(AmountPaths, SqlLiteralsFindTheStoredAmount) {
  for (const auto& a : kAmounts) {
    EXPECT_EQ(FNSQLFMT(a.value), a.text);
    std::vector<std::string> r;
    ASSERT_TRUE(queryRow("SELECT COUNT(*) FROM AHE WHERE VR_CUOTA = " + FNSQLFMT(a.value), {}, r));
    EXPECT_EQ(r[0], "1") << a.text;
  }
}

TEST(NumberText, UnknownAndTextPicturesShowThePlainNumber) {
  for (const auto& a : kAmounts) {
    EXPECT_EQ(formatNumber(a.value, ""), a.text);
    EXPECT_EQ(formatNumber(a.value, "@s20"), a.text);
  }
  EXPECT_EQ(formatNumber(123456789012.34, "@n-18.2"), "123,456,789,012.34");
}

}  // namespace
}  // namespace zade::test
