// tavelo-push where: the program home in use and why, for installers
// wondering where setup wrote its files.
#include <filesystem>
#include <iostream>

#include "cli/Commands.h"
#include "util/Paths.h"

namespace tavelo::cli {

int RunWhereCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: tavelo-push where\n";
    return 2;
  }
  const HomeChoice choice = CurrentProgramHome();
  const std::filesystem::path settings = choice.home / "bin" / "FormLayout.ini";
  std::error_code ec;
  std::cout << "home:      " << choice.home.string() << "\n"
            << "why:       " << choice.reason << "\n"
            << "settings:  " << settings.string()
            << (std::filesystem::exists(settings, ec) ? "" : " (not written yet)") << "\n"
            << "day logs:  " << (choice.home / "Log").string() << "\n";
  return 0;
}

}  // namespace tavelo::cli
