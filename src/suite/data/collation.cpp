// The ICU collator behind the name collation (see collation.h).
#include "suite/data/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace zade {

namespace {
// Orders and folds Spanish text so that names sort and search alike wherever they are compared.
// Comparison strips trailing blanks, asks ICU for the alphabetical order, and settles ties or ICU
// failures by bytes. Search folding walks the text once, lowering ASCII directly and looking up
// other letters in a shared table that is built on first use and then only read.
std::string_view withoutTrailingBlanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
}  // namespace

void NameCollator::Close::operator()(UCollator* c) const { ucol_close(c); }

NameCollator::NameCollator() {
  // ICU functions do nothing when handed a status that already holds a failure, so it must start
  // at zero.
  UErrorCode status = U_ZERO_ERROR;
  c_.reset(ucol_open(kNameCollationLocale, &status));
  if (U_FAILURE(status) || !c_)
    throw std::runtime_error(std::string("No se pudo abrir el orden alfabético en español (ICU): ") +
                             u_errorName(status));
}

NameCollator::~NameCollator() = default;
NameCollator::NameCollator(NameCollator&&) noexcept = default;
NameCollator& NameCollator::operator=(NameCollator&&) noexcept = default;

int NameCollator::compare(std::string_view a, std::string_view b) const {
  a = withoutTrailingBlanks(a);
  b = withoutTrailingBlanks(b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = ucol_strcollUTF8(c_.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), &status);
  // Text that is not UTF-8 has no alphabetical place; it falls back to its bytes.
  if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  // With "ab" and "abc" the two shared bytes match, so the length decides and the shorter sorts
  // first, giving -1.
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace zade

namespace zade {

const std::vector<FoldedLetter>& foldedLetters() {
  static const std::vector<FoldedLetter> letters = {
      {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ä", 'a'}, {"ã", 'a'}, {"Á", 'a'}, {"À", 'a'}, {"Â", 'a'}, {"Ä", 'a'},
      {"Ã", 'a'}, {"é", 'e'}, {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'}, {"É", 'e'}, {"È", 'e'}, {"Ê", 'e'}, {"Ë", 'e'},
      {"í", 'i'}, {"ì", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"Í", 'i'}, {"Ì", 'i'}, {"Î", 'i'}, {"Ï", 'i'}, {"ó", 'o'},
      {"ò", 'o'}, {"ô", 'o'}, {"ö", 'o'}, {"õ", 'o'}, {"Ó", 'o'}, {"Ò", 'o'}, {"Ô", 'o'}, {"Ö", 'o'}, {"Õ", 'o'},
      {"ú", 'u'}, {"ù", 'u'}, {"û", 'u'}, {"ü", 'u'}, {"Ú", 'u'}, {"Ù", 'u'}, {"Û", 'u'}, {"Ü", 'u'}, {"ñ", 'n'},
      {"Ñ", 'n'}, {"ç", 'c'}, {"Ç", 'c'}, {"ý", 'y'}, {"ÿ", 'y'}, {"Ý", 'y'}};
  return letters;
}

std::string foldForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // In UTF-8 a byte below 0x80 is a whole character, never part of a longer one, so it can be
    // lowered alone.
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      ++i;
      continue;
    }
    bool folded = false;
    for (const auto& l : foldedLetters()) {
      std::string_view a(l.accented);
      // For "Ñu" the two bytes of "Ñ" match, 'n' is written and i moves from 0 to 2. A letter cut
      // off at the end of the text matches nothing.
      if (text.compare(i, a.size(), a) == 0) {
        out += l.base;
        i += a.size();
        folded = true;
        break;
      }
    }
    // An unlisted letter passes through one byte per turn; its continuation bytes cannot match,
    // since each entry starts with a lead byte.
    if (!folded) out += text[i++];
  }
  return out;
}

}  // namespace zade
