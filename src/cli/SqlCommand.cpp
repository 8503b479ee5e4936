/*
 * Prints the exact SQL text of one named statement builder. RunSqlCommand joins every builder
 * family and picks the entry named by the first argument. It fills a SqlContext from `--erp` and
 * `--set` options and writes what the entry's build function returns. A `--set` field goes to the
 * ERP record first, then to the builder's own record, then to one of the extra string fields that
 * builder lists. Every usage error is written to stderr and exits with code 2.
 */
#include "cli/SqlCommand.h"

#include <iostream>
#include <stdexcept>

#include "config/Settings.h"

namespace tavelo::cli {

namespace {

// Concatenates the families in the order connection, adapter, store, keeping duplicates.
std::vector<SqlBuilderEntry> AllBuilders() {
  std::vector<SqlBuilderEntry> all;
  for (auto family : {ConnectionBuilders, AdapterBuilders, StoreBuilders}) {
    auto entries = family();
    all.insert(all.end(), entries.begin(), entries.end());
  }
  return all;
}

// Routes a field to the SetField overload of the record the builder reads; None, or a kind the
// switch does not list, reports the field as unknown.
bool SetRecordField(SqlContext& ctx, RecordKind kind, const std::string& name, const std::string& value) {
  switch (kind) {
    case RecordKind::None: return false;
    case RecordKind::Config: return SetField(ctx.config, name, value);
    case RecordKind::Medicine: return SetField(ctx.medicine, name, value);
    case RecordKind::Stock: return SetField(ctx.stock, name, value);
    case RecordKind::StockIn: return SetField(ctx.stockIn, name, value);
    case RecordKind::StockOut: return SetField(ctx.stockOut, name, value);
    case RecordKind::SaleOrder: return SetField(ctx.saleOrder, name, value);
    case RecordKind::SaleOrderReturned: return SetField(ctx.saleOrderReturned, name, value);
    case RecordKind::Pharmacy: return SetField(ctx.pharmacy, name, value);
  }
  return false;
}

void PrintUsage(std::ostream& out, const std::vector<SqlBuilderEntry>& builders) {
  out << "usage: tavelo-push sql BUILDER [--erp ORDINAL] [--set FIELD=VALUE]...\n"
         "Prints the statement the program would run, exactly, without a line break added.\n"
         "Builders:\n";
  for (const auto& b : builders) out << "  " << b.name << "\n";
}

}  // namespace

int RunSqlCommand(const std::vector<std::string>& args) {
  const auto builders = AllBuilders();
  // With no arguments the usage is an error (stderr, exit 2); an explicit --help or -h prints it
  // to stdout and exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(args.empty() ? std::cerr : std::cout, builders);
    return args.empty() ? 2 : 0;
  }
  const SqlBuilderEntry* entry = nullptr;
  // The loop does not stop at a match, so if two builders share a name the last one wins; the
  // pointer stays valid because `builders` lives until the function returns.
  for (const auto& b : builders)
    if (b.name == args[0]) entry = &b;
  if (!entry) {
    std::cerr << "tavelo-push sql: unknown builder '" << args[0] << "' (see tavelo-push sql --help)\n";
    return 2;
  }

  SqlContext ctx;
  // Seeded before the options are read, so `--set startDate=...` can still override it.
  ctx.startDate = DefaultPlatform().startDate;
  try {
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Checked before `args[++i]` so the index never runs past the end.
      if ((a == "--erp" || a == "--set") && i + 1 >= args.size()) {
        std::cerr << "tavelo-push sql: " << a << " needs a value\n";
        return 2;
      }
      if (a == "--erp") {
        const std::string& v = args[++i];
        std::size_t used = 0;
        int ordinal = 0;
        try {
          // `used` catches trailing text: "12x" parses as 12 with used 2, not 3, and is rejected.
          // Non-numeric or out-of-range text throws, and resetting used to 0 rejects it too.
          ordinal = std::stoi(v, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used != v.size() || v.empty()) {
          std::cerr << "tavelo-push sql: --erp takes an ordinal, not '" << v << "'\n";
          return 2;
        }
        ctx.erp = GetErpKind(ordinal);
      } else if (a == "--set") {
        const std::string& v = args[++i];
        auto eq = v.find('=');
        // `eq == 0` rejects an empty field name such as "=x"; an empty value, as in "table=", is
        // accepted.
        if (eq == std::string::npos || eq == 0) {
          std::cerr << "tavelo-push sql: --set takes FIELD=VALUE, not '" << v << "'\n";
          return 2;
        }
        const std::string field = v.substr(0, eq), value = v.substr(eq + 1);
        // Short-circuit order gives the ERP record precedence: a name it knows never reaches the
        // builder's record or the extras.
        bool known = SetField(ctx.erp, field, value) || SetRecordField(ctx, entry->record, field, value);
        if (!known &&
            std::find(entry->extraFields.begin(), entry->extraFields.end(), field) != entry->extraFields.end()) {
          // Only names that are in both the entry's extraFields and this table are set; a listed
          // name missing here still ends as an unknown field.
          const std::pair<const char*, std::string*> extras[] = {
              {"startDate", &ctx.startDate},
              {"table", &ctx.table},
              {"characterSet", &ctx.characterSet},
              {"collation", &ctx.collation},
              {"heldKind", &ctx.heldKind},
              {"heldCode", &ctx.heldCode},
              {"platformMsg", &ctx.platformMsg},
              {"index", &ctx.index},
              {"keepDays", &ctx.keepDays},
              {"rows", &ctx.rows},
              {"afterTime", &ctx.afterTime},
              {"afterId", &ctx.afterId},
              {"sortField", &ctx.sortField},
              {"descending", &ctx.descending},
              {"offset", &ctx.offset}};
          for (const auto& [name, target] : extras) {
            if (field != name) continue;
            *target = value;
            known = true;
          }
        }
        if (!known) {
          std::cerr << "tavelo-push sql: " << entry->name << " has no field '" << field << "'\n";
          return 2;
        }
      } else {
        std::cerr << "tavelo-push sql: unexpected argument '" << a << "'\n";
        return 2;
      }
    }
  } catch (const std::invalid_argument& e) {
    std::cerr << "tavelo-push sql: " << e.what() << "\n";
    return 2;
  }
  // Written without a trailing newline and flushed, so the output is byte-for-byte the builder's
  // text.
  std::cout << entry->build(ctx);
  std::cout.flush();
  return 0;
}

}  // namespace tavelo::cli
