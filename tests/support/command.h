// Runs a program the way a shell would, for the tests that check a command's answers or read
// a file through a tool (pdftotext, unzip).
#pragma once
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace zade::test {

struct CommandOutput {
  int code = -1;  // the exit code; -1 when it did not start or did not end by itself
  std::string text;
};

// The whole standard output of a shell command and its exit code. A command that should give
// its errors too ends in " 2>&1".
inline CommandOutput runCommand(const std::string& command) {
  CommandOutput o;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return o;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) o.text.append(buf.data(), n);
  int status = ::pclose(p);
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

}  // namespace zade::test
