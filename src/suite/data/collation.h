// Spanish alphabetical order of names and descriptions, through ICU. PostgreSQL sorts the name
// columns with an ICU collation of locale "es"; SQLite gets this same collator registered on
// every connection under the same name, so lists and reports order names alike on both
// engines ("Álvarez" before "Zúñiga", "Ñandú" after "Nuñez"). Codes keep their byte order.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace zade {

class NameCollator {
 public:
  // Throws std::runtime_error when ICU cannot open the Spanish collator.
  NameCollator();
  ~NameCollator();
  NameCollator(NameCollator&&) noexcept;
  NameCollator& operator=(NameCollator&&) noexcept;

  // Negative, zero or positive, as a sorts before, with or after b. Trailing blanks do not
  // count (the columns are fixed texts), and two texts ICU finds equal are ordered by their
  // bytes, as PostgreSQL does with a deterministic collation: only identical texts are equal,
  // so a key on a name column stays a key.
  int compare(std::string_view a, std::string_view b) const;
  bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

 private:
  struct Close {
    void operator()(UCollator* c) const;
  };
  std::unique_ptr<UCollator, Close> c_;
};

// The ICU locale of the name collation, the same on both engines.
inline constexpr const char* kNameCollationLocale = "es";

}  // namespace zade

namespace zade {

// A text as a search that ignores case and accents compares it: letters lower-cased and the
// accented Latin letters reduced to their base letter ("Núñez" gives "nunez"). Other bytes
// stay as they are.
std::string foldForSearch(std::string_view text);

// The accented letters foldForSearch reduces, each with its base letter, for an engine that
// folds in its own SQL (upper and lower case alike, one UTF-8 letter a side).
struct FoldedLetter {
  const char* accented;
  char base;
};
const std::vector<FoldedLetter>& foldedLetters();

}  // namespace zade
