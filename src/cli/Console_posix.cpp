/*
 * Returns the arguments after the program's name unchanged; an argc of 0 yields none.
 */
#include "cli/Console.h"

namespace tavelo::cli {

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace tavelo::cli
