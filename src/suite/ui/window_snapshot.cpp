// Stamping a window's new snapshot against the one displays were last given.
#include "suite/ui/window_snapshot.h"

#include <algorithm>

namespace zade {

namespace {

// Only the keys and their order matter here; differing texts are left for take() to stamp part by
// part.
bool sameParts(const SnapshotPiece& a, const SnapshotPiece& b) {
  if (a.parts.size() != b.parts.size()) return false;
  for (size_t i = 0; i < a.parts.size(); ++i)
    if (a.parts[i].key != b.parts[i].key) return false;
  return true;
}

// Compares position by position, so two controls that swap places count as a new layout.
bool sameLayout(const std::vector<SnapshotPiece>& a, const std::vector<SnapshotPiece>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].parent != b[i].parent || a[i].container != b[i].container || !sameParts(a[i], b[i]))
      return false;
  return true;
}

}  // namespace

// With changedAt 4 and parts changed at 7 and 5, the result is 7.
long long SnapshotPiece::lastChange() const {
  long long last = changedAt;
  for (const auto& p : parts) last = std::max(last, p.changedAt);
  return last;
}

// An empty head means no snapshot was taken yet, so the first call stamps everything. Later calls
// move only what differs and leave older stamps alone.
bool WindowSnapshot::take(WindowSnapshot next, long long version, const std::vector<std::string>& typed) {
  bool changed = false;
  if (empty() || !sameLayout(controls, next.controls)) {
    // A control came, went or moved: displays are given the window whole.
    for (auto& p : next.controls) {
      p.changedAt = version;
      for (auto& part : p.parts) part.changedAt = version;
    }
    next.headChangedAt = next.layoutChangedAt = next.changedAt = version;
    *this = std::move(next);
    return true;
  }
  if (next.head != head) {
    head = std::move(next.head);
    headChangedAt = version;
    changed = true;
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    SnapshotPiece& held = controls[i];
    SnapshotPiece& now = next.controls[i];
    if (now.text != held.text || std::find(typed.begin(), typed.end(), held.name) != typed.end()) {
      held.text = std::move(now.text);
      held.changedAt = version;
      changed = true;
    }
    // The layouts matched above, so both sides have the same parts at the same indexes.
    for (size_t k = 0; k < held.parts.size(); ++k)
      if (now.parts[k].text != held.parts[k].text) {
        held.parts[k].text = std::move(now.parts[k].text);
        held.parts[k].changedAt = version;
        changed = true;
      }
  }
  // An unchanged window keeps its old stamp, which tells a display holding that version that there
  // is nothing to send.
  if (changed) changedAt = version;
  return changed;
}

}  // namespace zade
