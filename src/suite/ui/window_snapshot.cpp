// Stamping a window's new snapshot against the one displays were last given.
#include "suite/ui/window_snapshot.h"

#include <algorithm>

namespace zade {

namespace {

bool sameLayout(const std::vector<SnapshotPiece>& a, const std::vector<SnapshotPiece>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].parent != b[i].parent || a[i].container != b[i].container) return false;
  return true;
}

}  // namespace

bool WindowSnapshot::take(WindowSnapshot next, long long version, const std::vector<std::string>& typed) {
  bool changed = false;
  if (empty() || !sameLayout(controls, next.controls)) {
    // A control came, went or moved: displays are given the window whole.
    for (auto& p : next.controls) p.changedAt = version;
    next.headChangedAt = next.layoutChangedAt = next.changedAt = version;
    *this = std::move(next);
    return true;
  }
  if (next.head != head) {
    head = std::move(next.head);
    headChangedAt = version;
    changed = true;
  }
  for (size_t i = 0; i < controls.size(); ++i)
    if (next.controls[i].text != controls[i].text ||
        std::find(typed.begin(), typed.end(), controls[i].name) != typed.end()) {
      controls[i].text = std::move(next.controls[i].text);
      controls[i].changedAt = version;
      changed = true;
    }
  if (changed) changedAt = version;
  return changed;
}

}  // namespace zade
