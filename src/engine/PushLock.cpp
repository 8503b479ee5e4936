#include "engine/PushLock.h"

#include "model/SqlText.h"
#include "store/PushLockSql.h"

namespace tavelo {

bool TryPushLock(db::Database& database, const TTaveloErp& erp) {
  const std::string sql = PushLockSql(erp);
  if (sql.empty()) return true;
  const db::Rows rows = database.Query(sql);
  return PushLockTaken(erp, rows.empty() ? std::string() : rows.GetOr(0, "pushLock"));
}

void ReleasePushLock(db::Database& database, const TTaveloErp& erp) noexcept {
  const std::string sql = PushUnlockSql(erp);
  if (sql.empty() || !database.IsOpen()) return;  // a closed connection holds nothing
  try {
    if (DialectOf(erp.dbType) == Dialect::MySql)
      database.Query(sql);
    else
      database.Execute(sql);
  } catch (const std::exception&) {
    // A lock left on an open connection would hold every other agent up for
    // as long as this one runs.
    try {
      database.Close();
    } catch (...) {
    }
  }
}

ScopedPushLock::ScopedPushLock(db::Database& database, const TTaveloErp& erp, const char* busyText)
    : database_(database), erp_(erp) {
  if (!TryPushLock(database_, erp_)) throw PushLockBusy(busyText);
}

// ---------------------------------------------------------------------------
// The engine's side

bool PushEngine::TakePushLock() {
  EnsureConnected();
  bool taken = false;
  try {
    taken = TryPushLock(db_, erp_);
  } catch (const db::DbError& e) {
    ADOConnection1ExecuteComplete(e);
    throw;
  }
  cycleLocked_ = taken;
  return taken;
}

void PushEngine::RegainPushLock() {
  // The connection that held the lock is gone, and the lock with it; another
  // agent may have taken it since. Until it is won back the connection stays
  // closed, so that nothing of this cycle runs unlocked.
  bool taken = false;
  try {
    taken = TryPushLock(db_, erp_);
  } catch (...) {
    if (db_.IsOpen()) db_.Close();
    throw;
  }
  if (!taken) {
    db_.Close();
    throw PushLockBusy(kPushLockBusy);
  }
}

void PushEngine::DropPushLock() {
  if (!cycleLocked_) return;
  cycleLocked_ = false;
  ReleasePushLock(db_, erp_);
}

}  // namespace tavelo
