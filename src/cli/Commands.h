// Headless subcommands; each returns the process exit status.
#pragma once

#include <string>
#include <vector>

#include "cli/SqlCommand.h"

namespace tavelo::cli {

int RunRegistryCommand(const std::vector<std::string>& args);
int RunServiceCommand(const std::vector<std::string>& args);
int RunPushNowCommand(const std::vector<std::string>& args);
int RunSetupCommand(const std::vector<std::string>& args);
int RunAllowCommand(const std::vector<std::string>& args);
int RunListCommand(const std::vector<std::string>& args);
int RunWhereCommand(const std::vector<std::string>& args);
int RunPreviewCommand(const std::vector<std::string>& args);
int RunHeldCommand(const std::vector<std::string>& args);
int RunStatusCommand(const std::vector<std::string>& args);
// Windows: service install|uninstall registers `run` with the service manager.
int RunWindowsServiceCommand(const std::vector<std::string>& args);

}  // namespace tavelo::cli
