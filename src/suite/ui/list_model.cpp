#include "suite/ui/list_model.h"

#include <algorithm>

#include "suite/core/numbers.h"
#include "suite/core/pictures.h"
#include "suite/core/text.h"

namespace zade {

std::string ListModel::formatted(const ListColumn& c) const {
  std::string v = c.value ? c.value() : "";
  if (c.picture.empty()) return v;
  if (c.picture.size() > 1 && (c.picture[1] == 's' || c.picture[1] == 'S')) return formatText(v, c.picture);
  if (auto n = parseStoredNumber(v)) return trim(formatNumber(*n, c.picture));
  return trim(v);  // not a number: shown as it is rather than as a 0
}

}  // namespace zade
