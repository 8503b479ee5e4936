// The ERP database of the local settings as the push engine reaches it (the
// driver and connect time-out of the agent options), for a window's work
// on a pool thread: the preview, the held documents.
#pragma once

#include <memory>
#include <string>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"

namespace tavelo::app {

struct AgentDatabase {
  TTaveloErp erp;
  AgentOptions options;
  std::string connectionText;
  std::unique_ptr<db::OdbcDatabase> database;  // not yet open
};

// Throws when the settings name no ERP kind. Opens nothing.
AgentDatabase AgentDatabaseFor(const LocalSettings& local);

}  // namespace tavelo::app
