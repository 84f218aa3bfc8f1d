// A window as displays see it, kept in pieces: the window's own fields, and each control's own
// fields in declared order with the container that holds it. The window's thread makes it on
// every change (see Desktop::setSnapshotter) and stamps each piece with the desktop version at
// which it last changed, so a display that already holds the window as of some version is sent
// only the pieces that moved since then, and an unchanged window not at all. The texts are the
// display's own (the host writes JSON); the desktop only compares and stamps them.
#pragma once
#include <string>
#include <vector>

namespace zade {

// A large field of a control kept apart (a list's rows, its columns), so that a change of the
// rest does not send it again.
struct SnapshotPart {
  std::string key;         // the field's name
  std::string text;        // its value as the display writes it
  long long changedAt = 0;
};

struct SnapshotPiece {
  std::string name;        // the control's name
  std::string text;        // its own fields as the display writes them, without its parts or what it holds
  int parent = -1;         // index of the container it is drawn in; -1 at the top
  bool container = false;  // the pieces whose parent it is are drawn inside it
  long long changedAt = 0; // desktop version at which `text` last changed
  std::vector<SnapshotPart> parts;
  // The latest of its own and its parts' changes.
  long long lastChange() const;
};

struct WindowSnapshot {
  std::string head;                    // the window's own fields
  std::vector<SnapshotPiece> controls;
  long long headChangedAt = 0;
  long long layoutChangedAt = 0;  // the controls' names, order or nesting last changed
  long long changedAt = 0;        // anything last changed

  bool empty() const { return head.empty(); }
  // Takes `next` (made without stamps) as the window now reads, stamping with `version` what
  // differs, and the controls named in `typed` even when they read as before (the display
  // shows the typed text until told otherwise). True when anything changed.
  bool take(WindowSnapshot next, long long version, const std::vector<std::string>& typed);
};

}  // namespace zade
