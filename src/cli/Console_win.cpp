#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "cli/Console.h"
#include "util/WideText.h"

namespace tavelo::cli {

std::vector<std::string> CommandArguments(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  // Bytes as the program writes them: in text mode the C runtime would turn
  // each "\n" into "\r\n", and a "\r\n" the program writes into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace tavelo::cli
