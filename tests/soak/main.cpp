// tavelo-soak: the agents under random faults for a while, then the check of
// the whole history (scripts/soak.sh starts the server and runs it).
#include <curl/curl.h>

#include <iostream>
#include <random>
#include <sstream>

#include "soak/Soak.h"

namespace {

constexpr const char* kUsage =
    "usage: tavelo-soak --push BIN --mariadb-script FILE --db-dir DIR --work DIR [--seed S] [--agents K]\n"
    "                   [--minutes M] [--cycles N] [--tick-ms MS] [--calm-seconds S] [--http-timeout S]\n"
    "                   [--fault-gap SECONDS] [--faults kind,kind...] [--check-only]\n";

}  // namespace

int main(int argc, char** argv) {
  tavelo::soak::Options o;
  // The seed defaults to a fresh random value so each run differs, and the failure line prints it
  // so that run can be repeated with --seed.
  o.seed = std::random_device{}();
  bool complete = false;
  bool minutesGiven = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--check-only") {
        o.checkOnly = true;
        continue;
      }
      // Every option except --check-only takes the next argument as its value, so an option left
      // last with no value throws with its own name.
      if (i + 1 >= argc) throw std::invalid_argument(arg);
      const std::string value = argv[++i];
      // Conversion failures from std::stoull, std::stoi, std::stol and std::stod land in the same
      // catch below, which prints whatever the exception reports.
      if (arg == "--push") o.pushBin = value;
      else if (arg == "--mariadb-script") o.mariadbScript = value;
      else if (arg == "--db-dir") o.dbDir = value;
      else if (arg == "--work") o.work = value;
      else if (arg == "--seed") o.seed = std::stoull(value);
      else if (arg == "--agents") o.agents = std::stoi(value);
      else if (arg == "--minutes") {
        // Recording that --minutes was given lets an explicit time limit win over the day-long
        // default set for --cycles.
        o.minutes = std::stod(value);
        minutesGiven = true;
      }
      else if (arg == "--cycles") o.cycles = std::stol(value);
      else if (arg == "--tick-ms") o.tickMs = std::stoi(value);
      else if (arg == "--calm-seconds") o.calmSeconds = std::stoi(value);
      else if (arg == "--http-timeout") o.httpTimeoutSeconds = std::stoi(value);
      else if (arg == "--fault-gap") o.faultGapSeconds = std::stod(value);
      else if (arg == "--faults") {
        std::stringstream list(value);
        // The list is split at commas, so "a,,b" also pushes an empty kind and an empty value
        // pushes none.
        for (std::string kind; std::getline(list, kind, ',');) o.onlyKinds.push_back(kind);
      } else throw std::invalid_argument(arg);
    }
    // A number of cycles alone: as long as they take (a day at most).
    if (o.cycles > 0 && !minutesGiven) o.minutes = 24 * 60;
    // This stays false when parsing threw, so both a bad value and a missing required option print
    // the usage and exit 2.
    complete = !o.pushBin.empty() && !o.mariadbScript.empty() && !o.dbDir.empty() && !o.work.empty() &&
               o.agents >= 1 && o.tickMs > 0 && o.httpTimeoutSeconds > 0;
  } catch (const std::exception& e) {
    std::cerr << "tavelo-soak: bad argument " << e.what() << "\n";
  }
  if (!complete) {
    std::cerr << kUsage;
    return 2;
  }
  // curl is set up before the Soak is built and cleaned up after it leaves scope, so the soak's
  // handles are gone before curl_global_cleanup.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = 1;
  try {
    tavelo::soak::Soak soak(o);
    rc = soak.Run();
  } catch (const std::exception& e) {
    // The verdict goes to stdout alongside the soak's own report, and the exit code is 1 as for
    // any other failed run.
    std::cout << "FAIL (seed " << o.seed << "): the soak itself failed: " << e.what() << std::endl;
    rc = 1;
  }
  curl_global_cleanup();
  return rc;
}
