// The display protocol: the window models of a session as JSON for the browser. Controls are
// a flat list with parent names in the model; here sheets, tabs and groups carry their
// children so the client draws them in place.
#include <strings.h>

#include <functional>

#include "host/web_server.h"
#include "suite/ui/list_model.h"

namespace zade::host {

using nlohmann::json;

namespace {

json listJson(const ListModel& m) {
  json j;
  json cols = json::array();
  for (const auto& c : m.columns) {
    json col{{"header", c.header}, {"hidden", c.hidden}, {"width", c.width}};
    if (!c.group.empty()) col["group"] = c.group;
    if (!c.picture.empty()) col["picture"] = c.picture;
    if (!c.sortExpr.empty()) col["sortable"] = true;
    cols.push_back(std::move(col));
  }
  j["columns"] = std::move(cols);
  j["rows"] = m.rows;
  if (m.tree) {
    j["tree"] = true;
    j["levels"] = m.levels;
  }
  j["first"] = m.first;
  j["selected"] = m.selected;
  j["pageSize"] = m.pageSize;
  // The total once it is counted; until then whether rows follow. `exact` says whether
  // `first` is the true position (after a locate far down it is counted while the user looks).
  if (m.count >= 0) j["count"] = m.count;
  j["more"] = m.more;
  j["exact"] = m.exact;
  if (!m.note.empty() || !m.searchNote.empty())
    j["note"] = m.searchNote.empty() ? m.note : m.note.empty() ? m.searchNote : m.searchNote + " · " + m.note;
  if (m.sortColumn >= 0) {
    j["sortColumn"] = m.sortColumn;
    j["descending"] = m.descending;
  }
  return j;
}

json controlJson(const Control& c) {
  json j{{"name", c.name},       {"kind", kindName(c.kind)}, {"text", c.text},       {"value", c.value},
         {"visible", c.visible}, {"enabled", c.enabled},     {"required", c.required}};
  if (c.readOnly) j["readOnly"] = true;
  if (c.rejected) j["rejected"] = true;  // the value is a typed text the field refused, kept for correction
  if (!c.picture.empty()) j["picture"] = c.picture;
  if (!c.tip.empty()) j["tip"] = c.tip;
  if (!c.icon.empty()) j["icon"] = c.icon;
  if (!c.parent.empty()) j["parent"] = c.parent;
  if (!c.layout.empty()) j["layout"] = c.layout;
  if (!c.prompt.empty()) j["prompt"] = c.prompt;
  if (c.kind == ControlKind::DropList || c.kind == ControlKind::Option) {
    json ch = json::array();
    for (const auto& x : c.choices) ch.push_back({{"value", x.value}, {"text", x.text}});
    j["choices"] = std::move(ch);
  }
  if (c.kind == ControlKind::Progress) j["value"] = std::to_string(c.progress < 0 ? 0 : c.progress > 100 ? 100 : c.progress);
  if (c.kind == ControlKind::List && c.list) j.update(listJson(*c.list));
  return j;
}

bool isContainer(ControlKind k) { return k == ControlKind::Sheet || k == ControlKind::Tab || k == ControlKind::Group; }

}  // namespace

json windowModelJson(const Window& w) {
  json j{{"id", w.id()}, {"procedure", w.procedure}, {"caption", w.caption}, {"modal", w.modal},
         {"status", w.status}, {"focus", w.focus}};
  j["keys"] = std::vector<std::string>(w.alertedKeys.begin(), w.alertedKeys.end());
  // Nest by parent name; a parent that does not exist leaves the control at the top. Children
  // are attached after all controls are made, so one declared before its container still
  // lands inside it.
  json controls = json::array();
  std::vector<json> flat;
  flat.reserve(w.controls().size());
  for (const auto& c : w.controls()) flat.push_back(controlJson(*c));
  const auto& cs = w.controls();
  auto findIndex = [&](const std::string& name) -> long {
    for (size_t i = 0; i < cs.size(); ++i)
      if (cs[i]->name.size() == name.size() && strcasecmp(cs[i]->name.c_str(), name.c_str()) == 0) return static_cast<long>(i);
    return -1;
  };
  std::vector<long> parentIndex(cs.size(), -1);
  for (size_t i = 0; i < cs.size(); ++i) {
    long p = cs[i]->parent.empty() ? -1 : findIndex(cs[i]->parent);
    if (p >= 0 && static_cast<size_t>(p) != i && isContainer(cs[p]->kind)) parentIndex[i] = p;
  }
  // Build bottom-up with a depth guard against parent cycles.
  std::function<json(size_t, int)> build = [&](size_t i, int depth) -> json {
    json node = flat[i];
    if (isContainer(cs[i]->kind) && depth < 16) {
      json kids = json::array();
      for (size_t k = 0; k < cs.size(); ++k)
        if (parentIndex[k] == static_cast<long>(i)) kids.push_back(build(k, depth + 1));
      node["children"] = std::move(kids);
    }
    return node;
  };
  for (size_t i = 0; i < cs.size(); ++i)
    if (parentIndex[i] < 0) controls.push_back(build(i, 0));
  j["controls"] = std::move(controls);
  if (w.dialog) {
    json b = json::array();
    for (Button x : w.dialog->buttons) b.push_back(buttonName(x));
    j["dialog"] = {{"text", w.dialog->text},
                   {"caption", w.dialog->caption},
                   {"icon", iconName(w.dialog->icon)},
                   {"buttons", std::move(b)},
                   {"default", buttonName(w.dialog->defaultButton)}};
  } else {
    j["dialog"] = nullptr;
  }
  return j;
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

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string windowSnapshot(const Window& w) { return dump(windowModelJson(w)); }

json windowJson(const Window& w, const std::vector<Window*>& all) {
  return json::parse("{" + liveFields(w, all) + "," + windowSnapshot(w).substr(1));
}

// The files, pages and texts offered to the session: the latest ones (the client takes each
// once, by id). Page images of the preview are reached through its window, not listed.
static json offersJson(Session& s) {
  constexpr size_t kListed = 100;
  std::vector<Offer> all = s.desktop.offers();
  std::vector<const Offer*> shown;
  for (auto it = all.rbegin(); it != all.rend() && shown.size() < kListed; ++it)
    if (it->kind != "image") shown.push_back(&*it);
  json offers = json::array();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    const Offer& o = **it;
    json x{{"id", o.id}, {"kind", o.kind}, {"name", o.name}};
    if (o.kind == "clipboard") x["text"] = o.text;
    else x["url"] = "/api/files/" + o.id;
    offers.push_back(std::move(x));
  }
  return offers;
}

std::string desktopText(Session& s) {
  // Read first: a change made while drawing makes the next wait return at once.
  long long version = s.desktop.version();
  std::string windows = "[";
  s.desktop.withWindows([&](const std::vector<Window*>& ws) {
    for (Window* w : ws) {
      // The window's own thread wrote its snapshot; drawing the model here could meet that
      // thread changing it.
      const std::string& model = w->snapshot.size() > 2 ? w->snapshot : windowSnapshot(*w);
      if (windows.size() > 1) windows += ",";
      windows += "{" + liveFields(*w, ws) + "," + model.substr(1);
    }
  });
  windows += "]";
  json offers = offersJson(s);
  return "{\"version\":" + std::to_string(version) + ",\"running\":" + std::to_string(s.runningThreads()) +
         ",\"windows\":" + windows + ",\"offers\":" + dump(offers) + "}";
}

json desktopJson(Session& s) {
  json j;
  json windows = json::array();
  long long version = s.desktop.version();
  s.desktop.withWindows([&](const std::vector<Window*>& ws) {
    for (Window* w : ws) windows.push_back(windowJson(*w, ws));
  });
  json offers = offersJson(s);
  j["version"] = version;
  j["windows"] = std::move(windows);
  j["offers"] = std::move(offers);
  j["running"] = s.runningThreads();
  return j;
}

}  // namespace zade::host
