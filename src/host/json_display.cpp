// The display protocol: the window models of a session as JSON for the browser. Controls are
// a flat list with parent names in the model; here sheets, tabs and groups carry their
// children so the client draws them in place. Each window's thread keeps its JSON in pieces
// (its own fields and each control's), stamped with the desktop version at which they last
// changed, so a browser that says which version it holds is sent only what moved since.
#include <strings.h>

#include <functional>

#include "host/json_text.h"
#include "host/web_server.h"
#include "suite/ui/list_model.h"

namespace zade::host {

namespace {

// A list's columns and rows are parts of their own: a new selection sends neither again.
void writeListParts(const ListModel& m, SnapshotPiece& piece) {
  SnapshotPart columns{"columns", {}}, rows{"rows", {}};
  JsonOut cols = JsonOut::array(columns.text);
  for (const auto& c : m.columns) {
    JsonOut col = cols.object();
    col.key("header").text(c.header).key("hidden").boolean(c.hidden).key("width").number(c.width);
    if (!c.group.empty()) col.key("group").text(c.group);
    if (!c.picture.empty()) col.key("picture").text(c.picture);
    if (!c.sortExpr.empty()) col.key("sortable").boolean(true);
    col.close();
  }
  cols.close();
  JsonOut all = JsonOut::array(rows.text);
  for (const auto& r : m.rows) {
    JsonOut row = all.array();
    for (const auto& cell : r) row.text(cell);
    row.close();
  }
  all.close();
  piece.parts.push_back(std::move(columns));
  piece.parts.push_back(std::move(rows));
}

void writeList(JsonOut& j, const ListModel& m) {
  if (m.tree) {
    j.key("tree").boolean(true);
    JsonOut levels = j.key("levels").array();
    for (int l : m.levels) levels.number(l);
    levels.close();
  }
  j.key("first").number(m.first).key("selected").number(m.selected).key("pageSize").number(m.pageSize);
  // The total once it is counted; until then whether rows follow. `exact` says whether
  // `first` is the true position (after a locate far down it is counted while the user looks).
  if (m.count >= 0) j.key("count").number(m.count);
  j.key("more").boolean(m.more).key("exact").boolean(m.exact);
  if (!m.note.empty() || !m.searchNote.empty())
    j.key("note").text(m.searchNote.empty() ? m.note : m.note.empty() ? m.searchNote : m.searchNote + " · " + m.note);
  if (m.sortColumn >= 0) j.key("sortColumn").number(m.sortColumn).key("descending").boolean(m.descending);
}

void controlPiece(const Control& c, SnapshotPiece& piece) {
  JsonOut j = JsonOut::object(piece.text);
  j.key("name").text(c.name).key("kind").text(kindName(c.kind)).key("text").text(c.text);
  if (c.kind == ControlKind::Progress) j.key("value").text(std::to_string(c.progress < 0 ? 0 : c.progress > 100 ? 100 : c.progress));
  else j.key("value").text(c.value);
  j.key("visible").boolean(c.visible).key("enabled").boolean(c.enabled).key("required").boolean(c.required);
  if (c.readOnly) j.key("readOnly").boolean(true);
  if (c.rejected) j.key("rejected").boolean(true);  // the value is a typed text the field refused, kept for correction
  if (!c.picture.empty()) j.key("picture").text(c.picture);
  if (!c.tip.empty()) j.key("tip").text(c.tip);
  if (!c.icon.empty()) j.key("icon").text(c.icon);
  if (!c.parent.empty()) j.key("parent").text(c.parent);
  if (!c.layout.empty()) j.key("layout").text(c.layout);
  if (!c.prompt.empty()) j.key("prompt").text(c.prompt);
  if (c.kind == ControlKind::DropList || c.kind == ControlKind::Option) {
    JsonOut ch = j.key("choices").array();
    for (const auto& x : c.choices) ch.object().key("value").text(x.value).key("text").text(x.text).close();
    ch.close();
  }
  if (c.kind == ControlKind::List && c.list) {
    writeList(j, *c.list);
    writeListParts(*c.list, piece);
  }
  j.close();
}

bool isContainer(ControlKind k) { return k == ControlKind::Sheet || k == ControlKind::Tab || k == ControlKind::Group; }

}  // namespace

WindowSnapshot windowSnapshot(const Window& w) {
  WindowSnapshot snap;
  JsonOut head = JsonOut::object(snap.head);
  head.key("id").number(w.id()).key("procedure").text(w.procedure).key("caption").text(w.caption);
  head.key("modal").boolean(w.modal).key("status").text(w.status).key("focus").text(w.focus);
  JsonOut keys = head.key("keys").array();
  for (const auto& k : w.alertedKeys) keys.text(k);
  keys.close();
  if (w.dialog) {
    JsonOut d = head.key("dialog").object();
    d.key("text").text(w.dialog->text).key("caption").text(w.dialog->caption).key("icon").text(iconName(w.dialog->icon));
    JsonOut b = d.key("buttons").array();
    for (Button x : w.dialog->buttons) b.text(buttonName(x));
    b.close();
    d.key("default").text(buttonName(w.dialog->defaultButton));
    d.close();
  } else {
    head.key("dialog").null();
  }
  head.close();
  // Nested by parent name; a parent that does not exist leaves the control at the top.
  // Children are attached after all controls are made, so one declared before its container
  // still lands inside it.
  const auto& cs = w.controls();
  auto findIndex = [&](const std::string& name) -> long {
    for (size_t i = 0; i < cs.size(); ++i)
      if (cs[i]->name.size() == name.size() && strcasecmp(cs[i]->name.c_str(), name.c_str()) == 0) return static_cast<long>(i);
    return -1;
  };
  snap.controls.reserve(cs.size());
  for (size_t i = 0; i < cs.size(); ++i) {
    long p = cs[i]->parent.empty() ? -1 : findIndex(cs[i]->parent);
    SnapshotPiece piece;
    piece.name = cs[i]->name;
    controlPiece(*cs[i], piece);
    piece.container = isContainer(cs[i]->kind);
    if (p >= 0 && static_cast<size_t>(p) != i && isContainer(cs[p]->kind)) piece.parent = static_cast<int>(p);
    snap.controls.push_back(std::move(piece));
  }
  return snap;
}

namespace {

// A control's own fields, and a container's with what it holds, built top-down with a depth
// guard against parent cycles.
void appendControl(std::string& out, const WindowSnapshot& snap, size_t i, int depth) {
  const SnapshotPiece& piece = snap.controls[i];
  out.append(piece.text, 0, piece.text.size() - 1);
  for (const auto& part : piece.parts) out += ",\"" + part.key + "\":" + part.text;
  if (!piece.container || depth >= 16) {
    out += '}';
    return;
  }
  out += ",\"children\":[";
  bool first = true;
  for (size_t k = 0; k < snap.controls.size(); ++k)
    if (snap.controls[k].parent == static_cast<int>(i)) {
      if (!first) out += ',';
      first = false;
      appendControl(out, snap, k, depth + 1);
    }
  out += "]}";
}

// The head's fields without their braces, to be written inside another object.
std::string headFields(const WindowSnapshot& snap) { return snap.head.substr(1, snap.head.size() - 2); }

}  // namespace

// The pieces put together as the display reads a whole window.
static std::string windowModelText(const WindowSnapshot& snap) {
  std::string out = "{" + headFields(snap) + ",\"controls\":[";
  bool first = true;
  for (size_t i = 0; i < snap.controls.size(); ++i)
    if (snap.controls[i].parent < 0) {
      if (!first) out += ',';
      first = false;
      appendControl(out, snap, i, 0);
    }
  out += "]}";
  return out;
}

namespace {

// What changes without the window's thread: whether it works, waits for a called window or
// hides, and which thread it belongs to.
std::string liveFields(const Window& w, const std::vector<Window*>& all) {
  bool blocked = false;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->thread == w.thread) {
      // A window that called another on its thread waits for it: the called one is modal over it.
      blocked = *it != &w;
      break;
    }
  int thread = w.id();
  for (Window* x : all)
    if (x->thread == w.thread) {
      thread = x->id();  // windows of one thread share a number: the client keeps them together
      break;
    }
  return std::string("\"busy\":") + (w.busy ? "true" : "false") + ",\"blocked\":" + (blocked ? "true" : "false") +
         ",\"hidden\":" + (w.hidden ? "true" : "false") + ",\"pollable\":" + (w.pollable ? "true" : "false") +
         ",\"thread\":" + std::to_string(thread) + ",\"revision\":" + std::to_string(w.revision);
}

}  // namespace

// The files, pages and texts offered to the session: the latest ones (the client takes each
// once, by id). Page images of the preview are reached through its window, not listed.
static std::string offersText(Session& s) {
  constexpr size_t kListed = 100;
  std::string out;
  s.desktop.withOffers([&](const std::vector<Offer>& all) {
    std::vector<const Offer*> shown;
    for (auto it = all.rbegin(); it != all.rend() && shown.size() < kListed; ++it)
      if (it->kind != "image") shown.push_back(&*it);
    JsonOut list = JsonOut::array(out);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      const Offer& o = **it;
      JsonOut x = list.object();
      x.key("id").text(o.id).key("kind").text(o.kind).key("name").text(o.name);
      if (o.kind == "clipboard") x.key("text").text(o.text);
      else x.key("url").text("/api/files/" + o.id);
      x.close();
    }
    list.close();
  });
  return out;
}

// A window for a display that holds the desktop as of version `base` (-1: nothing): whole when
// it is new to it or its controls came, went or moved since; only the live fields when nothing
// of it changed; else its own fields and the controls that changed ("delta"), which the display
// lays over the ones it holds, keeping what a container holds.
static void appendWindow(std::string& out, const Window& w, const std::vector<Window*>& all, long long base) {
  // The window's own thread wrote its snapshot; drawing the model here could meet that thread
  // changing it.
  const WindowSnapshot fresh = w.snapshot.empty() ? windowSnapshot(w) : WindowSnapshot{};
  const WindowSnapshot& snap = w.snapshot.empty() ? fresh : w.snapshot;
  out += "{" + liveFields(w, all) + ",";
  if (base < 0 || w.snapshot.empty() || snap.layoutChangedAt > base) {
    std::string model = windowModelText(snap);
    out.append(model, 1, std::string::npos);
    return;
  }
  if (snap.changedAt <= base) {
    out += "\"id\":" + std::to_string(w.id()) + ",\"same\":true}";
    return;
  }
  out += "\"delta\":true," + headFields(snap) + ",\"changed\":[";
  bool first = true;
  for (const auto& piece : snap.controls)
    if (piece.lastChange() > base) {
      if (!first) out += ',';
      first = false;
      // The parts that did not change are named in "kept": the display keeps its own.
      out.append(piece.text, 0, piece.text.size() - 1);
      std::string kept;
      for (const auto& part : piece.parts) {
        if (part.changedAt > base) out += ",\"" + part.key + "\":" + part.text;
        else kept += (kept.empty() ? "\"" : ",\"") + part.key + "\"";
      }
      if (!kept.empty()) out += ",\"kept\":[" + kept + "]";
      out += '}';
    }
  out += "]}";
}

std::string desktopText(Session& s, long long base, long long* written) {
  // Read first: a change made while drawing makes the next wait return at once.
  long long version = s.desktop.version();
  if (written) *written = version;
  std::string windows = "[";
  s.desktop.withWindows([&](const std::vector<Window*>& ws) {
    for (Window* w : ws) {
      if (windows.size() > 1) windows += ",";
      appendWindow(windows, *w, ws, base);
    }
  });
  windows += "]";
  std::string offers = offersText(s);
  return "{\"version\":" + std::to_string(version) + (base >= 0 ? ",\"base\":" + std::to_string(base) : "") +
         ",\"running\":" + std::to_string(s.runningThreads()) + ",\"windows\":" + windows + ",\"offers\":" + offers +
         "}";
}

}  // namespace zade::host
