// tavelo-push setup: the settings wizard for installers and scripts. The
// database password and the client secret come from the environment or a
// file, never from the command line, which every user of the machine can read.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/IniFile.h"
#include "engine/Setup.h"
#include "model/SqlText.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::cli {

namespace {

// Two forms: the full setup, which saves settings, and --list-databases, which needs only the
// connection fields and prints database names.
constexpr const char* kSetupUsage =
    "usage: tavelo-push setup --erp ORDINAL|CODE --db-ip HOST|DSN [--db-port PORT] --db-user USER\n"
    "                         --db-name NAME [--windows-auth] --client-id ID --user-id ID [--minutes N]\n"
    "                         [--db-password-file FILE] [--client-secret-file FILE]\n"
    "       tavelo-push setup --list-databases --erp ORDINAL|CODE --db-ip HOST|DSN [--db-port PORT]\n"
    "                         --db-user USER [--windows-auth] [--db-password-file FILE]\n"
    "The database password comes from TAVELO_DB_PASSWORD or --db-password-file, the client\n"
    "secret from TAVELO_CLIENT_SECRET or --client-secret-file.\n";

// Returns 2 so each caller can return it at once as the usage exit status.
int Usage(const std::string& problem) {
  std::cerr << "tavelo-push setup: " << problem << "\n" << kSetupUsage;
  return 2;
}

// The first line of a file, without its line end.
bool ReadSecretFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Only the first line is kept, so the newline that an editor or echo leaves is not part of the
  // secret, and a CR before it is dropped too. An empty file gives an empty value and still counts
  // as read.
  std::getline(in, out);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

// An ordinal in decimal, or a registry code (any letter case); -1 when neither.
int ErpIndexOf(const std::string& text) {
  const std::string t = Trim(text);
  // At most three digits, so stoi cannot overflow; e.g. "3" gives 3 when kErpKindCount is above 3,
  // else -1. Digit text never reaches the code search, and ordinal 0 passes here although the
  // search starts at 1.
  if (!t.empty() && t.size() <= 3 && t.find_first_not_of("0123456789") == std::string::npos) {
    const int n = std::stoi(t);
    return n < kErpKindCount ? n : -1;
  }
  for (int i = 1; i < kErpKindCount; ++i)
    if (EqualsNoCase(GetErpKind(i).code, t)) return i;
  return -1;
}

// The stage name and the refusal message, the field tag only when one is named, and the database's
// own message on a second line.
void PrintRefusal(const SetupOutcome& out) {
  std::cerr << "tavelo-push setup: " << SetupStageName(out.stage) << ": " << Trim(out.refusal.message);
  if (out.refusal.field != SetupField::None) std::cerr << " [" << SetupFieldName(out.refusal.field) << "]";
  std::cerr << "\n";
  if (!out.detail.empty()) std::cerr << "  database: " << out.detail << "\n";
}

}  // namespace

int RunSetupCommand(const std::vector<std::string>& args) {
  // Each of these takes the next argument as its value; given twice, the last one wins.
  static const std::set<std::string> valued = {"--erp",       "--db-ip",           "--db-port",
                                               "--db-user",   "--db-name",         "--client-id",
                                               "--user-id",   "--minutes",         "--db-password-file",
                                               "--client-secret-file"};
  std::map<std::string, std::string> values;
  bool windowsAuth = false, listDatabases = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help is honoured wherever it appears, but only if every argument before it parsed.
    if (a == "--help" || a == "-h") {
      std::cout << kSetupUsage;
      return 0;
    }
    if (a == "--windows-auth") {
      windowsAuth = true;
    } else if (a == "--list-databases") {
      listDatabases = true;
    } else if (a == "--db-password" || a == "--client-secret") {
      return Usage(a + " is not accepted on the command line; use the environment or " + a + "-file");
    } else if (valued.count(a)) {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      values[a] = args[++i];
    } else {
      return Usage("unknown argument '" + a + "'");
    }
  }

  SetupFields fields;
  if (values.count("--erp")) {
    fields.erpIndex = ErpIndexOf(values["--erp"]);
    if (fields.erpIndex < 0) return Usage("unknown ERP kind '" + values["--erp"] + "' (see tavelo-push registry)");
  }
  const TTaveloErp kind = GetErpKind(fields.erpIndex);
  const bool mysql = DialectOf(kind.dbType) == Dialect::MySql;
  if (windowsAuth && mysql) return Usage("--windows-auth applies to the SQL Server kinds only");
  // The wizard's port for the kind's database family when none is given.
  fields.dbPort = values.count("--db-port") ? values["--db-port"] : KindDefaults(fields.erpIndex, "").dbPort;
  fields.windowsAuth = windowsAuth;
  // operator[] turns an absent flag into an empty string, so missing values reach the wizard
  // checks below as empty fields.
  fields.dbIp = values["--db-ip"];
  fields.dbUser = values["--db-user"];
  fields.dbName = values["--db-name"];
  fields.clientId = values["--client-id"];
  fields.pharmacyId = values["--user-id"];
  fields.minuteCount = values["--minutes"];

  bool havePassword = false;
  // A password file wins over TAVELO_DB_PASSWORD; an environment variable set to the empty string
  // still counts as a given password.
  if (values.count("--db-password-file")) {
    if (!ReadSecretFile(values["--db-password-file"], fields.dbPwd))
      return Usage("cannot read the password file " + values["--db-password-file"]);
    havePassword = true;
  } else if (const char* env = std::getenv("TAVELO_DB_PASSWORD")) {
    fields.dbPwd = env;
    havePassword = true;
  }
  // The wizard's own checks first, with its messages.
  const SetupCheck check = listDatabases ? CheckDatabaseListFields(fields) : CheckConnectionFields(fields);
  if (!check.ok()) {
    std::cerr << "tavelo-push setup: " << Trim(check.message) << " [" << SetupFieldName(check.field) << "]\n";
    return 1;
  }
  // No built-in password: a database login on SQL Server needs one given.
  if (!havePassword && !windowsAuth && !mysql)
    return Usage("no database password: set TAVELO_DB_PASSWORD or use --db-password-file");

  // Listing the databases changes nothing; a setup waits for no agent.
  HomeLock home;
  // Failing to take the lock ends the setup with exit 1.
  if (!listDatabases) {
    home = LockHomeFor("setup");
    if (!home.held()) return 1;
  }

  OdbcOptions odbc;
  TransportOptions transport;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc, &transport);

  if (listDatabases) {
    const DatabaseList list = ListDatabases(*database, fields, odbc);
    if (!list.check.ok()) {
      std::cerr << "tavelo-push setup: " << Trim(list.check.message) << "\n";
      return 1;
    }
    for (const auto& name : list.names) std::cout << name << "\n";
    // Names go to standard output and the notice to standard error, so a script can read the list
    // alone.
    if (!list.notice.empty()) std::cerr << "tavelo-push setup: " << list.notice << "\n";
    return 0;
  }

  // Read only on the setup path. With neither a file nor the variable, the secret stays empty and
  // nothing here refuses.
  if (values.count("--client-secret-file")) {
    if (!ReadSecretFile(values["--client-secret-file"], fields.clientSecret))
      return Usage("cannot read the client secret file " + values["--client-secret-file"]);
  } else if (const char* env = std::getenv("TAVELO_CLIENT_SECRET")) {
    fields.clientSecret = env;
  }

  SetupOptions options;
  const TTaveloPlatform platform = DefaultPlatform();
  options.platformUrl = platform.platformUrl;
  options.startDate = platform.startDate;
  options.odbc = odbc;
  // The lambda keeps its own copy of transport as OpenAgentDatabase filled it in, so token
  // requests made through options.getToken use those transport options.
  options.getToken = [transport](const std::string& baseUrl, const std::string& clientId,
                                                           const std::string& clientSecret, const std::string& grantType,
                                                           const std::string& grantValue) {
    return GetToken(baseUrl, clientId, clientSecret, grantType, grantValue, transport);
  };
  const SetupOutcome out = RunSetup(*database, fields, options);

  // Log-table and mark-column errors are printed whether or not the settings were saved; only
  // out.saved decides the exit status.
  for (const auto& error : out.preparation.tableErrors) std::cerr << "tavelo-push setup: log table: " << error << "\n";
  if (!out.preparation.sourceError.empty())
    std::cerr << "tavelo-push setup: mark columns: " << out.preparation.sourceError << "\n";
  if (!out.saved) {
    PrintRefusal(out);
    return 1;
  }
  // The given count is trimmed before comparing, so " 5 " saved as 5 prints nothing, while a count
  // the setup changed is reported.
  const std::string given = Trim(fields.minuteCount);
  if (!given.empty() && given != out.fields.minuteCount)
    std::cout << "minute count " << given << " corrected to " << out.fields.minuteCount << "\n";
  // The ERP line comes from the requested kind, and the rest from out.fields, the values as saved.
  std::cout << "ERP kind:      " << int(kind.ordinal) << " " << kind.code << " (" << kind.dbType << ")\n"
            << "database:      " << Trim(out.fields.dbName) << "\n"
            << "company name:  " << out.fields.pharmacyName << "\n"
            << "user id:       " << Trim(out.fields.pharmacyId) << "\n"
            << "grant type:    " << out.fields.grantType << "\n"
            << "minute count:  " << out.fields.minuteCount << "\n"
            << "saved to the settings table and " << FormLayoutPath().string() << "\n";
  return 0;
}

}  // namespace tavelo::cli
