// JSON written straight into a string, for the display protocol's answers: a window's pieces are
// made on every change of its model, so they are written field by field without building a
// document first. Texts are escaped as JSON asks; a byte that is not UTF-8 is written as U+FFFD.
#pragma once
#include <string>
#include <string_view>

namespace zade::host {

void appendJsonString(std::string& out, std::string_view text);

// An object or an array being written; close() ends it. Members and elements are separated
// as they come.
class JsonOut {
 public:
  static JsonOut object(std::string& out) { return JsonOut(out, '{', '}'); }
  static JsonOut array(std::string& out) { return JsonOut(out, '[', ']'); }

  JsonOut& key(std::string_view name) {
    next();
    appendJsonString(out_, name);
    out_ += ':';
    pendingValue_ = true;
    return *this;
  }
  JsonOut& text(std::string_view v) {
    value();
    appendJsonString(out_, v);
    return *this;
  }
  JsonOut& boolean(bool v) {
    value();
    out_ += v ? "true" : "false";
    return *this;
  }
  JsonOut& number(long long v) {
    value();
    out_ += std::to_string(v);
    return *this;
  }
  JsonOut& null() {
    value();
    out_ += "null";
    return *this;
  }
  // An object or array nested as the next member's value or the next element.
  JsonOut object() {
    value();
    return JsonOut(out_, '{', '}');
  }
  JsonOut array() {
    value();
    return JsonOut(out_, '[', ']');
  }
  void close() { out_ += close_; }

 private:
  JsonOut(std::string& out, char open, char close) : out_(out), close_(close) { out_ += open; }
  void next() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // Before a value: a member's value follows its key; an element follows a comma.
  void value() {
    if (pendingValue_) pendingValue_ = false;
    else next();
  }
  std::string& out_;
  char close_;
  bool first_ = true, pendingValue_ = false;
};

}  // namespace zade::host
