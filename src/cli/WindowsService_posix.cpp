/*
 * Outside Windows the service command only points at the systemd unit and exits 2.
 */
#include <iostream>

#include "cli/Commands.h"

namespace tavelo::cli {

int RunWindowsServiceCommand(const std::vector<std::string>&) {
  std::cerr << "tavelo-push service: Windows only; here the systemd unit tavelo-push.service runs "
               "tavelo-push run\n";
  return 2;
}

}  // namespace tavelo::cli
