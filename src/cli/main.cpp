// tavelo-push: the desktop program, or one of its headless subcommands.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "util/Paths.h"
#include "util/Utf8Path.h"

namespace {

void PrintHelp(std::ostream& out) {
  out << "tavelo-push " TAVELO_VERSION " - pushes pharmacy ERP data to the platform\n"
         "\n"
         "usage: tavelo-push [--home DIR] COMMAND [ARGS]\n"
         "\n"
         "Commands:\n"
         "  registry            list the supported ERP kinds (ordinal, code, name, database kind)\n"
         "  sql BUILDER ...     print a statement exactly as the program would run it\n"
         "                      (tavelo-push sql --help lists the builders)\n"
         "  run                 push on the configured interval until SIGINT or SIGTERM\n"
         "                      (Windows: Ctrl+C, Ctrl+Break, closing the console)\n"
         "  push-now            run one full push cycle at once and report each upload\n"
         "  setup ...           set up the ERP database, the platform credentials and\n"
         "                      bin/FormLayout.ini (tavelo-push setup --help)\n"
         "  allow medicine|pharmacy (CODE...|--all) [--withhold]\n"
         "                      allow or withhold catalogue entries or customer pharmacies\n"
         "  list TAB [FILTERS]  list a review tab (tavelo-push list --help)\n"
         "  where               print the program home in use and why\n"
         "  preview [KIND...]   what the next cycle would send, sending and recording nothing\n"
         "                      (tavelo-push preview --help)\n"
         "  held [release CODE...|--all]\n"
         "                      documents the platform refused alone, left out of the\n"
         "                      requests; release: try them again at the next cycle\n"
         "  status [--check]    whether the agent works: waiting, held, last cycle, locks;\n"
         "                      --check answers as a monitoring plugin (exit 0/1/2/3)\n"
         "  service install|uninstall\n"
         "                      (Windows) register run as a service started with Windows\n"
         "  help                this text\n"
         "\n"
         "--home DIR (or TAVELO_HOME) is the folder holding bin/FormLayout.ini and Log/;\n"
         "by default the folder of the executable when it holds bin/ or is writable,\n"
         "else /var/lib/tavelo-push (tavelo-push where says which).\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = tavelo::cli::CommandArguments(argc, argv);
  // --home DIR may stand before or after the command (tavelo-push setup --home DIR ...).
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] != "--home") {
      ++i;
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      std::cerr << "tavelo-push: --home needs a folder\n";
      return 2;
    }
    tavelo::SetProgramHome(tavelo::PathFromUtf8(args[i + 1]));
    args.erase(args.begin() + i, args.begin() + i + 2);
  }
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    PrintHelp(std::cout);
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "registry") return tavelo::cli::RunRegistryCommand(args);
  if (command == "sql") return tavelo::cli::RunSqlCommand(args);
  if (command == "run") return tavelo::cli::RunServiceCommand(args);
  if (command == "push-now") return tavelo::cli::RunPushNowCommand(args);
  if (command == "setup") return tavelo::cli::RunSetupCommand(args);
  if (command == "allow") return tavelo::cli::RunAllowCommand(args);
  if (command == "list") return tavelo::cli::RunListCommand(args);
  if (command == "where") return tavelo::cli::RunWhereCommand(args);
  if (command == "preview") return tavelo::cli::RunPreviewCommand(args);
  if (command == "held") return tavelo::cli::RunHeldCommand(args);
  if (command == "status") return tavelo::cli::RunStatusCommand(args);
  if (command == "service") return tavelo::cli::RunWindowsServiceCommand(args);
  if (command == "--version" || command == "version") {
    std::cout << "tavelo-push " TAVELO_VERSION "\n";
    return 0;
  }
  std::cerr << "tavelo-push: unknown command '" << command << "' (see tavelo-push --help)\n";
  return 2;
}
