// The desktop's authority over what displays send: each refused event gets its reason, and each
// reason its Spanish text and (in the web host) its status.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "suite/ui/desktop.h"

namespace zade {
namespace {

// Sends a desktop the events a display could send to one window and checks which are accepted and
// what refusal the others get. The fixture builds a window whose controls differ in kind and
// state, and its helper resets that window around a post, so the table's rows do not affect one
// another. An open message, a covering window and a busy window come after the table, because they
// change what the window as a whole accepts. The last two tests need no window: they check the
// refusal texts and the event names.
struct Case {
  const char* label;
  Event event;
  Refusal expected;
};

// The desktop is declared before the window, so the window is destroyed first, while the desktop
// that was given its address still exists.
class DesktopRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    w.add(ControlKind::Entry, "?Entry");
    w.add(ControlKind::Entry, "?Shown").readOnly = true;
    w.add(ControlKind::Button, "?Hidden").visible = false;
    w.add(ControlKind::Button, "?Off").enabled = false;
    Control& drop = w.add(ControlKind::DropList, "?Drop");
    drop.choices = {{"A", "Uno"}, {"B", "Dos"}};
    w.add(ControlKind::List, "?List");
    // This is the one key registered here: F5 is refused for want of it, while Insert is accepted
    // without being in the set.
    w.alertedKeys.insert("Alt+F11");
    desktop.open(&w);
  }
  // Posts without waiting; an accepted event leaves the window idle again for the next case.
  Refusal post(const Event& e) {
    w.busy = false;
    // Starting at None makes a post that returns false without giving a reason fail the check
    // below.
    Refusal r = Refusal::None;
    bool ok = desktop.post(w.id(), e, r, false);
    EXPECT_EQ(ok, r == Refusal::None);
    w.pending.clear();
    return r;
  }
  Desktop desktop;
  Window w;
};

TEST_F(DesktopRefusals, EachEventGetsItsReason) {
  // Events are filled by position: control, value, three numbers, key, button. A hidden control
  // gives different reasons by event type: ControlNotUsable for Accepted, ControlUnavailable for a
  // key.
  const Case cases[] = {
      {"typed into an entry", {EventType::Accepted, "?Entry", "x"}, Refusal::None},
      {"the window closed", {EventType::Close}, Refusal::None},
      {"a value for a read-only entry", {EventType::Accepted, "?Shown", "x"}, Refusal::ReadOnly},
      {"a hidden control", {EventType::Accepted, "?Hidden"}, Refusal::ControlNotUsable},
      {"a disabled control", {EventType::Accepted, "?Off"}, Refusal::ControlNotUsable},
      {"a control that does not exist", {EventType::Accepted, "?Nada"}, Refusal::NoControl},
      {"a value the drop list offers", {EventType::Accepted, "?Drop", "B"}, Refusal::None},
      {"a value it does not offer", {EventType::Accepted, "?Drop", "Z"}, Refusal::ValueNotOffered},
      {"a row chosen on a list", {EventType::NewSelection, "?List", "", 0}, Refusal::None},
      {"a row chosen on an entry", {EventType::NewSelection, "?Entry", "", 0}, Refusal::NotAList},
      {"a header clicked on an entry", {EventType::Header, "?Entry"}, Refusal::NotAList},
      {"a key the window attends", {EventType::Key, "", "", -1, -1, -1, "Alt+F11"}, Refusal::None},
      {"a list key", {EventType::Key, "", "", -1, -1, -1, "Insert"}, Refusal::None},
      {"a key it does not attend", {EventType::Key, "", "", -1, -1, -1, "F5"}, Refusal::KeyNotHandled},
      {"a key on a hidden control", {EventType::Key, "?Hidden", "", -1, -1, -1, "Enter"}, Refusal::ControlUnavailable},
      {"an answer with no message open", {EventType::Answer, "", "", -1, -1, -1, "", "ok"}, Refusal::NoDialog},
      {"a notification from a display", {EventType::Notify, "", "", -1, -1, -1, "99999"}, Refusal::UnknownEvent},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.event), c.expected) << c.label;

  // A message box takes only its own buttons.
  w.dialog = MessageBoxModel{"¿Seguro?", "Atencion", Icon::Question, {Button::Yes, Button::No}, Button::No};
  // The table accepted this same event, so the open message alone causes the refusal.
  EXPECT_EQ(post({EventType::Accepted, "?Entry", "x"}), Refusal::DialogOpen);
  EXPECT_EQ(post({EventType::Answer, "", "", -1, -1, -1, "", "ok"}), Refusal::ButtonNotOffered);
  EXPECT_EQ(post({EventType::Answer, "", "", -1, -1, -1, "", "yes"}), Refusal::None);
  // Cleared by hand, so that an open message cannot account for the refusals that follow.
  w.dialog.reset();

  // A window of the same thread opened on it takes the events; a working one takes none.
  {
    Window over;
    desktop.open(&over);
    EXPECT_EQ(post({EventType::Close}), Refusal::CoveredWindow);
  }
  Refusal r = Refusal::None;
  // These calls go to the desktop directly, because the helper would set busy back to false.
  w.busy = true;
  EXPECT_FALSE(desktop.post(w.id(), {EventType::Close}, r, false));
  EXPECT_EQ(r, Refusal::Working);
  // The window is still busy and r still holds Working, so NoWindow shows that the unknown id
  // decides the result and the reason is overwritten.
  EXPECT_FALSE(desktop.post(w.id() + 1000, {EventType::Close}, r, false));
  EXPECT_EQ(r, Refusal::NoWindow);
}

TEST(DesktopRefusalTexts, EveryReasonHasItsOwnSpanishText) {
  std::set<std::string> seen;
  // The list is written by hand, so a new Refusal must be added here to be covered. The set holds
  // strings, so a repeated text fails even when its pointer differs.
  for (Refusal r : {Refusal::NoWindow, Refusal::Working, Refusal::CoveredWindow, Refusal::DialogOpen,
                    Refusal::ButtonNotOffered, Refusal::NoDialog, Refusal::KeyNotHandled, Refusal::ControlUnavailable,
                    Refusal::NoControl, Refusal::ControlNotUsable, Refusal::ReadOnly, Refusal::ValueNotOffered,
                    Refusal::NotAList, Refusal::UnknownEvent})
    EXPECT_TRUE(seen.insert(refusalText(r)).second) << refusalText(r);
  EXPECT_STREQ(refusalText(Refusal::NoWindow), "Ventana inexistente");
  EXPECT_STREQ(refusalText(Refusal::ReadOnly), "El control es de solo lectura");
  EXPECT_STREQ(refusalText(Refusal::None), "");
}

TEST(EventTypeNames, RoundTripAndRefuseUnknownNames) {
  for (EventType t : {EventType::Accepted, EventType::NewSelection, EventType::Header, EventType::Scroll, EventType::Key,
                      EventType::Close, EventType::Answer, EventType::Notify}) {
    // A lookup that returns true without writing its result is caught for the types other than
    // Close.
    EventType back = EventType::Close;
    ASSERT_TRUE(eventTypeFromName(eventTypeName(t), back)) << eventTypeName(t);
    EXPECT_EQ(back, t);
  }
  EventType out = EventType::Key;
  EXPECT_FALSE(eventTypeFromName("show", out));
  // The enumerator's own spelling is not an accepted name.
  EXPECT_FALSE(eventTypeFromName("Accepted", out));
  EXPECT_FALSE(eventTypeFromName("", out));
  // A refused name leaves the caller's value untouched.
  EXPECT_EQ(out, EventType::Key);
}

}  // namespace
}  // namespace zade
