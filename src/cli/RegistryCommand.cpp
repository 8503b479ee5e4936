/*
 * Prints the ERP kind registry as a tab-separated table with a header, one row for each ordinal
 * from 1 to kErpKindCount - 1 (ordinal 0 is skipped), and treats any argument as a usage error.
 */
#include <iostream>

#include "cli/Commands.h"
#include "model/UnitTaveloType.h"

namespace tavelo::cli {

int RunRegistryCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "usage: tavelo-push registry\n";
    return 2;
  }
  std::cout << "ordinal\tcode\tdbType\tinitDbName\tdisplayName\n";
  for (int i = 1; i < kErpKindCount; ++i) {
    const TTaveloErp e = GetErpKind(i);
    std::cout << int(e.ordinal) << "\t" << e.code << "\t" << e.dbType << "\t" << e.initDbName << "\t" << e.displayName
              << "\n";
  }
  return 0;
}

}  // namespace tavelo::cli
