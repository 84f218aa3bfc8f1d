/*
 * Turns a column's stored value into display text, as text or number according to its picture.
 */
#include "suite/ui/list_model.h"

#include <algorithm>

#include "suite/core/pictures.h"
#include "suite/core/text.h"

namespace zade {

std::string ListModel::formatted(const ListColumn& c) const {
  std::string v = c.value ? c.value() : "";
  if (c.picture.empty()) return v;
  if (c.picture.size() > 1 && (c.picture[1] == 's' || c.picture[1] == 'S')) return formatText(v, c.picture);
  // Text that atof cannot read formats as 0.
  return trim(formatNumber(std::atof(v.c_str()), c.picture));
}

}  // namespace zade
