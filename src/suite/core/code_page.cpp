// UTF-8 to Windows-1252 through ICU's decoder and converter (code_page.h).
#include "suite/core/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zade {

namespace {

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// One converter a thread (a converter keeps state between calls), '?' for what it lacks: the
// code page's own substitute is SUB (0x1A), a control byte a bank would refuse.
UConverter& windows1252() {
  thread_local Converter conv = [] {
    UErrorCode err = U_ZERO_ERROR;
    Converter c(ucnv_open("windows-1252", &err));
    if (U_SUCCESS(err)) ucnv_setSubstChars(c.get(), "?", 1, &err);
    if (U_FAILURE(err) || !c) throw std::runtime_error(std::string("ICU no convierte a Windows-1252: ") + u_errorName(err));
    return c;
  }();
  return *conv;
}

}  // namespace

std::string toWindows1252(std::string_view s) {
  // Decoded to UTF-16 with the characters that must not reach the file already replaced, then
  // converted in one call.
  std::vector<UChar> units;
  units.reserve(s.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  int32_t n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    int32_t start = i;
    UChar32 cp = 0;
    U8_NEXT(bytes, i, n, cp);
    if (cp < 0) {
      units.insert(units.end(), static_cast<size_t>(i - start), u'?');  // one '?' a byte
    } else if (cp < 0x20 || cp == 0x7F) {
      units.push_back(u' ');
    } else if (cp >= 0x80 && cp <= 0x9F) {
      units.push_back(u'?');  // their bytes mean €, “ and the like in the code page
    } else if (U_IS_BMP(cp)) {
      units.push_back(static_cast<UChar>(cp));
    } else {
      units.push_back(U16_LEAD(cp));
      units.push_back(U16_TRAIL(cp));
    }
  }
  if (units.empty()) return "";
  UConverter& conv = windows1252();
  ucnv_resetFromUnicode(&conv);
  // One byte a UTF-16 unit at most.
  std::string out(units.size(), '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(&conv, out.data(), static_cast<int32_t>(out.size()), units.data(),
                                static_cast<int32_t>(units.size()), &err);
  if (U_FAILURE(err))
    throw std::runtime_error(std::string("ICU no convierte a Windows-1252: ") + u_errorName(err));
  out.resize(static_cast<size_t>(len));
  return out;
}

}  // namespace zade
