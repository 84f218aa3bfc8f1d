// Controls of a window model, in their declared order.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zade {

class ListModel;

enum class ControlKind { Prompt, Entry, Text, Button, Check, Option, DropList, List, Sheet, Tab, Group, Spin, Image, Progress, String };
const char* kindName(ControlKind k);

struct Choice {
  std::string value;
  std::string text;
};

struct Control {
  std::string name;     // "?AHE:EMPLEADO", "?Button4"
  ControlKind kind = ControlKind::Entry;
  std::string text;     // prompt, button or tab text ("&Insertar"); entries: unused
  std::string value;    // shown value: entries show the picture's text; drop lists and options the stored value; checks "1"/"0"
  std::string picture;  // "@s20"
  std::string tip, icon;
  std::string parent;   // the sheet, tab or group that holds it
  std::string prompt;   // the prompt control of an entry, when it has one
  std::string layout;   // free layout hints for the client ("wide", "row", ...)
  bool visible = true, enabled = true, required = false, readOnly = false;
  // A typed text the picture refused: the entry keeps showing it for correction until it is
  // typed again or the program puts another value in the field.
  bool rejected = false;
  std::string rejectedOver;  // the stored value the refused text was typed over
  std::vector<Choice> choices;
  std::shared_ptr<ListModel> list;  // list controls
  int progress = 0;                 // progress controls: 0..100
  // Binding to a stored value, as text (numbers as digits, dates as day numbers).
  std::function<std::string()> load;
  std::function<void(const std::string&)> store;
  // The stored value is a number: text typed without a picture must read as one (or be blank).
  bool number = false;
  bool bound() const { return static_cast<bool>(load); }
};

}  // namespace zade
