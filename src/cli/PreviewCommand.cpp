// tavelo-push preview: what the next cycle would send, through the uploads'
// own code up to the moment before posting. It asks the platform for
// nothing, posts nothing, and leaves the database as it was: the uploads run
// inside a transaction that is rolled back, and in preview they neither
// record nor retire anything.
#include <iomanip>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/Preview.h"
#include "model/SqlText.h"
#include "store/Connection.h"
#include "util/Numbers.h"

namespace tavelo::cli {

namespace {

using nlohmann::ordered_json;

// Printed to standard error with exit status 2 whenever ParseOptions rejects the arguments; each
// KIND word is looked up with PreviewKindNamed.
constexpr const char* kUsage =
    "usage: tavelo-push preview [KIND...] [--format json|summary] [--pretty] [--limit N] [--document D]\n"
    "  KIND: pharmacies catalogue stock stock-in stock-out sale-returns sales (default: all of the mode)\n";

// The parsed arguments: limit stays 0 unless --limit was given, and document stays empty unless
// --document was given, which is why a blank --document is refused.
struct Options {
  std::vector<const PreviewKind*> kinds;
  bool json = false;
  bool pretty = false;
  int limit = 0;
  std::string document;
};

// Stops at the first word it cannot use and returns false. A repeated flag keeps its last value,
// while kind names pile up in order, so a kind named twice is listed twice. A flag at the end of
// the list, with no value after it, falls through to the kind lookup.
bool ParseOptions(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--format" && hasValue) {
      const std::string& f = args[++i];
      if (f != "json" && f != "summary") return false;
      o.json = f == "json";
    } else if (a == "--pretty") {
      o.pretty = true;
    } else if (a == "--limit" && hasValue) {
      long long n = 0;
      // Bounded to 1..1000000, so the cast to int below cannot overflow.
      if (!ParseWholeNumber(args[++i], n) || n < 1 || n > 1000000) return false;
      o.limit = static_cast<int>(n);
    } else if (a == "--document" && hasValue) {
      o.document = args[++i];
      if (IsBlank(o.document)) return false;
    } else if (const PreviewKind* kind = PreviewKindNamed(a)) {
      o.kinds.push_back(kind);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int RunPreviewCommand(const std::vector<std::string>& args) {
  Options options;
  if (!ParseOptions(args, options)) {
    std::cerr << kUsage;
    return 2;
  }

  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  // Ordinal 0 stands for no ERP kind; the preview stops here, before any database is opened.
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push: no ERP kind configured (bin/FormLayout.ini)\n";
    return 1;
  }
  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const int bound = ReadAgentOptions().maxElementsPerPost;
  PreviewOutcome outcome;
  try {
    // The effective page size is the smaller of --limit and maxElementsPerPost: with a bound of
    // 100, --limit 5 gives 5, --limit 500 gives 100, and no --limit gives 100.
    outcome = RunPreview(*database, erp, OdbcConnectionString(erp, odbc), options.kinds,
                         options.limit > 0 ? std::min(options.limit, bound) : bound);
    // --document replaces both other outputs: only that document's trail is printed, and --format
    // is ignored.
    if (!options.document.empty()) {
      std::cout << DocumentTrailText(*database, erp, outcome, options.document, options.pretty) << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "tavelo-push: preview failed: " << e.what() << "\n";
    return 1;
  }

  if (options.json) {
    ordered_json out = ordered_json::array();
    for (const PreviewEntry& e : outcome.entries) {
      ordered_json entry;
      entry["kind"] = e.kind->name;
      if (e.requests.empty()) {
        entry["note"] = e.note;
      } else {
        // Only the first request is shown, so documents and lines are that request's counts, not
        // the whole entry's.
        const PreviewRequest& r = e.requests.front();
        entry["endpoint"] = e.endpoint;
        entry["documents"] = r.documents;
        entry["lines"] = r.lines;
        // The exact bytes as a string, unless asked to lay them out.
        if (options.pretty)
          entry["body"] = ordered_json::parse(r.body);
        else
          entry["body"] = r.body;
      }
      out.push_back(std::move(entry));
    }
    // A fixed last element, so a JSON reader always finds the push status, which a preview never
    // asks for.
    out.push_back({{"kind", "push-status"}, {"note", "not asked"}});
    // Indent 2 only with --pretty, non-ASCII kept as UTF-8, and invalid UTF-8 from a body replaced
    // instead of making dump throw.
    std::cout << out.dump(options.pretty ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }

  std::cout << std::left << std::setw(14) << "kind" << std::setw(36) << "endpoint" << std::right << std::setw(10)
            << "documents" << std::setw(8) << "lines" << std::setw(14) << "amount"
            << "\n";
  for (const PreviewEntry& e : outcome.entries) {
    if (e.requests.empty()) {
      std::cout << std::left << std::setw(14) << e.kind->name << e.note << "\n";
      continue;
    }
    const PreviewRequest& r = e.requests.front();
    std::cout << std::left << std::setw(14) << e.kind->name << std::setw(36) << e.endpoint << std::right
              << std::setw(10) << r.documents << std::setw(8) << r.lines << std::setw(14) << FormatAmount(e.amount)
              << "\n";
  }
  std::cout << "push-status: not asked (the platform is not contacted in a preview)\n";
  return 0;
}

}  // namespace tavelo::cli
