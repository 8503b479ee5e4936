// Runs the built tavelo-push with its arguments and reads what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tavelo::testing {

struct ToolResult {
  int status;
  std::string out;
};

// Standard output, with standard error folded in unless stdoutOnly.
inline ToolResult RunTool(const std::string& args, bool stdoutOnly = false) {
  const std::string command = std::string(TAVELO_PUSH_BIN) + " " + args + (stdoutOnly ? " 2>/dev/null" : " 2>&1");
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace tavelo::testing
