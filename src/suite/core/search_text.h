// Texts compared as a person searching them reads them: the menu search and the locators that
// find by name tell "devolucion" and "Devolución" alike.
#pragma once
#include <string>
#include <string_view>

namespace zade {

// Lower case, the accented vowels plain ("devolución" and "DEVOLUCION" read alike), the ñ
// still a letter of its own.
std::string searchText(std::string_view s);

}  // namespace zade
