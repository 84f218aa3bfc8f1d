// Texts as a search reads them (see search_text.h).
#include "suite/core/search_text.h"

#include <utility>

#include "suite/core/text.h"

namespace zade {

std::string searchText(std::string_view s) {
  static const std::pair<const char*, const char*> marks[] = {{"á", "a"}, {"é", "e"}, {"í", "i"}, {"ó", "o"},
                                                              {"ú", "u"}, {"ü", "u"}, {"à", "a"}, {"è", "e"},
                                                              {"ì", "i"}, {"ò", "o"}, {"ù", "u"}};
  // Lowering comes first because the table lists small letters only: "Ó" turns into "ó" here and
  // "o" in the loop, while an unlowered "Ó" would match no entry.
  std::string out = lower(s);
  for (const auto& [from, to] : marks) out = replaceAll(out, from, to);
  return out;
}

}  // namespace zade
