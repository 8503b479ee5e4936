// The command line as UTF-8 texts, and a console that shows UTF-8
// (Console_posix.cpp, Console_win.cpp).
#pragma once

#include <string>
#include <vector>

namespace tavelo::cli {

// The arguments after the program's name. On Windows they are read from the
// wide command line, so that a folder named in Chinese arrives intact, and
// the console is switched to UTF-8 output and standard output and error to
// binary mode, so that every command writes the same bytes on both systems.
std::vector<std::string> CommandArguments(int argc, char** argv);

}  // namespace tavelo::cli
