// tavelo-push held: the documents the platform refused alone, which the
// agent leaves out of its requests; and their release, so that the next
// cycle tries them again at once.
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "cli/CliText.h"
#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/HeldDocuments.h"
#include "store/Connection.h"

namespace tavelo::cli {

namespace {

constexpr const char* kHeldUsage =
    "usage: tavelo-push held [--format table|csv|json]\n"
    "       tavelo-push held release CODE...|--all\n";

// Prints the problem and the usage on standard error and returns 2.
int Usage(const std::string& problem) {
  std::cerr << "tavelo-push held: " << problem << "\n" << kHeldUsage;
  return 2;
}

// JSON keeps a fixed key order through ordered_json; table and CSV share one set of rows with a
// title row, and a released document's message starts with "(released) ". Only the table ends with
// a count line.
void Print(const std::vector<HeldDocument>& held, const std::string& format) {
  if (format == "json") {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : held)
      list.push_back({{"kind", d.kind},
                      {"code", d.code},
                      {"since", d.since},
                      {"lastRefusal", d.lastTime},
                      {"tries", d.tries},
                      {"msg", d.platformMsg},
                      {"released", d.released}});
    // Indent of 2, non-ASCII kept as UTF-8, and invalid UTF-8 replaced by U+FFFD instead of
    // throwing.
    std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return;
  }
  std::vector<std::vector<std::string>> rows = {{"kind", "code", "since", "tries", "msg"}};
  for (const auto& d : held)
    rows.push_back({d.kind, d.code, d.since, std::to_string(d.tries),
                    d.released ? "(released) " + d.platformMsg : d.platformMsg});
  if (format == "csv") {
    PrintCsvRows(std::cout, rows);
    return;
  }
  PrintColumns(std::cout, rows);
  // Singular only for exactly one: "1 document held", "0 documents held".
  std::cout << held.size() << (held.size() == 1 ? " document held\n" : " documents held\n");
}

}  // namespace

int RunHeldCommand(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kHeldUsage;
    return 0;
  }
  // "release" counts only as the first argument; otherwise every argument is parsed as a listing
  // option.
  const bool release = !args.empty() && args[0] == "release";
  std::string format = "table";
  std::vector<std::string> codes;
  bool all = false;
  if (release) {
    // Any argument starting with '-' other than --all is rejected, so a code cannot start with
    // '-'; an empty argument is taken as a code.
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--all")
        all = true;
      else if (!args[i].empty() && args[i][0] == '-')
        return Usage("unknown option '" + args[i] + "'");
      else
        codes.push_back(args[i]);
    }
    // Exactly one of codes or --all, as in the allow command: both or neither ends in usage.
    if (all == !codes.empty()) return Usage("release takes the codes or --all");
  } else {
    // The listing accepts only "--format VALUE" pairs; with a repeated --format the last value
    // wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] != "--format") return Usage("unknown argument '" + args[i] + "'");
      if (i + 1 >= args.size()) return Usage("--format needs a value");
      format = args[++i];
    }
    if (format != "table" && format != "csv" && format != "json") return Usage("unknown format '" + format + "'");
  }

  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  // Ordinal 0 means no ERP kind is configured; this is checked before the database is opened.
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push held: no ERP kind configured (bin/FormLayout.ini); run tavelo-push setup\n";
    return 1;
  }
  try {
    database->Open(OdbcConnectionString(erp, odbc));
    if (!release) {
      Print(ListHeldDocuments(*database, erp), format);
      return 0;
    }
    if (all) {
      // The count of released documents comes from the store and is printed as returned.
      const long long count = ReleaseAllHeldDocuments(*database, erp);
      std::cout << count << (count == 1 ? " document released" : " documents released")
                << "; the next cycle tries them again\n";
      return 0;
    }
    // The store returns the codes that were not held; the released count is derived from them, so
    // 3 codes with 1 missing print "2 documents released" and exit with 1.
    const std::vector<std::string> missing = ReleaseHeldDocuments(*database, erp, codes);
    for (const auto& code : missing) std::cerr << "tavelo-push held: " << code << " is not held\n";
    const std::size_t released = codes.size() - missing.size();
    std::cout << released << (released == 1 ? " document released" : " documents released")
              << "; the next cycle tries them again\n";
    return missing.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    // Any exception from opening, listing or releasing is reported with "database:" and exit
    // status 1.
    std::cerr << "tavelo-push held: database: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tavelo::cli
