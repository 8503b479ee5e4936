// The system's side of the program home rule (SystemPaths_posix.cpp, SystemPaths_win.cpp).
#pragma once

#include <filesystem>
#include <string>

#include "util/Utf8Path.h"

namespace tavelo {

// The folder of the running executable; the working folder when the
// system cannot say.
std::filesystem::path ProgramFolder();
// The account's home folder; empty when it has none.
std::filesystem::path AccountHome();
// Windows: the account's local application data folder; empty elsewhere.
std::filesystem::path LocalAppDataFolder();
// An environment variable as UTF-8; empty when unset.
std::string EnvironmentText(const char* name);

}  // namespace tavelo
