// Where the program keeps its files: the folder of the executable, unless
// TAVELO_HOME or --home names another.
#pragma once

#include <filesystem>

namespace tavelo {

std::filesystem::path ProgramHome();
// Set by --home; takes precedence over TAVELO_HOME.
void SetProgramHome(const std::filesystem::path& home);

std::filesystem::path BinFolder();  // home/bin: FormLayout.ini, Gridswidth.ini
std::filesystem::path LogFolder();  // home/Log: day logs

}  // namespace tavelo
