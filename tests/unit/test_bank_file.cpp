// The bank payment file's records, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "suite/core/dates.h"
#include "treasury/bank_file.h"

namespace zade::treasury {
namespace {

// Checks the bank file from the inside out: whole header and detail records, the number and text
// fields they are made of, and the writer that puts records on disk. This function supplies the
// header test's input, with values chosen to be cut or rounded. Records are compared by fixed
// position, so a field of the wrong width would shift all that follow it. The writer test works on
// real files in a temporary folder of its own.
BankHeader header() {
  BankHeader h;
  h.nit = "900123456";
  h.empresa = "Empresa de Pruebas S.A.";
  h.clase_tran = "225";
  h.descripcion = "NOMINA";
  h.secuencia = "A";
  // Fifteen digits on purpose: the record has room for the first eleven, 12345678901.
  h.cta_bco_cp = "123456789012345";
  h.tp_cuenta = "D";
  h.fecha = dateOf(2024, 3, 5);
  h.count = 3;
  // The half rounds up, so the record carries 4502.
  h.total = 4501.5;
  return h;
}

TEST(BankFile, HeaderRecordLayout) {
  std::string r = headerRecord(header());
  // The widths add up to 95: 1+10+16+3+10+6+1+6+6+12+12+11+1. The line end is not part of the
  // record; the writer adds it.
  ASSERT_EQ(r.size(), 95u);
  EXPECT_EQ(r,
            "1"
            "900123456 "
            "Empresa de Prueb"
            "225"
            "NOMINA    "
            "240305"
            "A"
            "240305"
            "000003"
            "000000000000"
            "000000004502"
            "12345678901"
            "D");
}

TEST(BankFile, DetailRecordLayout) {
  BankDetail d;
  // Dots here and the dash in the account are dropped before zero filling, so 80.123.456 becomes
  // 80123456 behind seven zeros.
  d.cedula = "80.123.456";
  d.nombre = "PEREZ GOMEZ JUAN CARLOS";
  d.codTransf = "005600078123";
  d.cuenta = "0012-3456";
  d.tipoCta = "A";
  d.valor = 1500.6;
  d.descripcion = "NOMINA";
  d.empresa = "Empresa de Pruebas S.A.";
  std::string r = detailRecord(d);
  ASSERT_EQ(r.size(), 95u);
  EXPECT_EQ(r,
            "6"
            "000000080123456"
            "PEREZ GOMEZ JUAN C"  // cut after the 18th character
            "005600078"
            "00000000000123456"
            "S"
            "37"
            "0000001501"  // .60 rounds up
            "NOMINA   "
            "Empresa de P"
            " ");
}

TEST(BankFile, AccountTypeAndMissingEmployee) {
  BankDetail d;
  // A single blank stands for the name of an employee that was not found; the identification,
  // transfer code and account stay unset. Digit fields then fill with zeros and text fields with
  // blanks, so the record keeps its length.
  d.nombre = " ";
  d.valor = 10.5;
  d.descripcion = "NOMINA";
  d.empresa = "ACME";
  std::string r = detailRecord(d);
  ASSERT_EQ(r.size(), 95u);
  EXPECT_EQ(r.substr(1, 15), std::string(15, '0'));
  EXPECT_EQ(r.substr(16, 18), std::string(18, ' '));
  EXPECT_EQ(r.substr(34, 9), std::string(9, ' '));
  EXPECT_EQ(r.substr(43, 17), std::string(17, '0'));
  EXPECT_EQ(r.substr(61, 2), "27");
  EXPECT_EQ(r.substr(63, 10), "0000000011");
  // Among the types tried, only A gives 37; an empty type is treated like C.
  for (const char* t : {"C", "D", ""}) {
    d.tipoCta = t;
    EXPECT_EQ(detailRecord(d).substr(61, 2), "27") << t;
  }
  d.tipoCta = "A";
  EXPECT_EQ(detailRecord(d).substr(61, 2), "37");
}

TEST(BankFile, NumbersRoundHalfAwayAndRefuseWhatDoesNotFit) {
  struct Case {
    double v;
    size_t n;
    // The second number is the field's width in digits, not decimals: 2.675 in 3 gives 003. A
    // value that is too long fills the field with # instead of losing digits, as 1234567 does in
    // 6.
    const char* out;
  } cases[] = {{1500.6, 10, "0000001501"}, {1500.5, 10, "0000001501"}, {1500.49, 10, "0000001500"},
               {2.675, 3, "003"},          {0, 6, "000000"},            {1234567, 6, "######"}};
  for (const auto& c : cases) EXPECT_EQ(numberField(c.v, c.n), c.out) << c.v;
  EXPECT_EQ(digitsField("000123", 6), "000123");
  EXPECT_EQ(digitsField("1234567", 6), "######");
  EXPECT_EQ(digitsField("", 4), "0000");
}

TEST(BankFile, TextInWindows1252) {
  // ñ and accented letters take their single byte; what the code page lacks becomes '?'.
  EXPECT_EQ(toWindows1252("Peña Ávila"), "Pe\xF1" "a \xC1vila");
  EXPECT_EQ(toWindows1252("€ – “x”"), "\x80 \x96 \x93x\x94");
  EXPECT_EQ(toWindows1252("日本"), "??");
  EXPECT_EQ(toWindows1252("a\xFF" "b"), "a?b");        // not UTF-8
  EXPECT_EQ(toWindows1252("a\xE2\x82" "b"), "a??b");   // a cut sequence: a '?' a byte
  EXPECT_EQ(toWindows1252("a\xC2\x85" "b"), "a?b");    // a C1 control, not the byte that reads as "…"
  EXPECT_EQ(toWindows1252("a\r\nb\tc"), "a  b c");       // no line break inside a record
  // Fields count Windows-1252 bytes, so an accented name is cut at the same place as a plain one.
  EXPECT_EQ(textField("ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ", 18), std::string(18, '\xD1'));
  EXPECT_EQ(textField("Muñoz", 8), "Mu\xF1oz   ");
}

TEST(BankFile, WriterReplacesOrAppendsOnlyOnCommit) {
  namespace fs = std::filesystem;
  // The process id in the name keeps two test runs at once out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("zade-bankfile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string target = (dir / "Ach.txt").string();
  // Opens the file anew on each call, so every check sees what is on disk at that moment.
  auto read = [&] {
    std::ifstream in(target, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  { std::ofstream(target, std::ios::binary) << "OLD\r\n"; }
  {
    // The second argument chooses between replacing the file (true) and adding to it (false). Each
    // writer has its own block, so it is destroyed before the check that follows.
    BankFileWriter w(target, true);
    w.write("NEW");
    // Sealing alone does not touch the target; that takes commit.
    w.seal();
    EXPECT_EQ(read(), "OLD\r\n");  // nothing moves before the commit
  }
  EXPECT_EQ(read(), "OLD\r\n");  // dropped without commit: the old file stays
  {
    BankFileWriter w(target, false);
    w.write("NEW");
    w.commit();
  }
  EXPECT_EQ(read(), "OLD\r\nNEW\r\n");
  {
    BankFileWriter w(target, true);
    w.write("ONLY");
    w.commit();
  }
  EXPECT_EQ(read(), "ONLY\r\n");
  // Counts what is left in the folder once all three writers are gone, including the one dropped
  // without commit.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zade::treasury
