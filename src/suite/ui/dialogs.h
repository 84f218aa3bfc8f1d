// Message boxes and the calendar, shown on the calling thread's top window; the thread
// waits until the user answers, as in a desktop program.
#pragma once
#include <string>
#include <vector>

namespace zade {

enum class Icon { None, Information, Exclamation, Question, Hand };
enum class Button { None = 0, Ok, Cancel, Yes, No, Abort, Retry, Ignore };
const char* iconName(Icon i);
const char* buttonName(Button b);  // "ok", "cancel", "yes", "no", "abort", "retry", "ignore"
Button buttonFromName(const std::string& name);

// Shows the message and returns the button the user chose. "|" in the text starts a line.
Button message(const std::string& text, const std::string& caption = "", Icon icon = Icon::Information,
               std::vector<Button> buttons = {Button::Ok}, Button defaultButton = Button::Ok);

}  // namespace zade
