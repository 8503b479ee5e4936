// The push lock on a connection: held while an agent uploads, so that two
// agents on one ERP database never send the same documents. The texts are
// built by store/PushLockSql.h; the server drops the lock with the
// connection, so a crashed agent never holds the others up.
#pragma once

#include <stdexcept>
#include <string>

#include "db/Database.h"
#include "engine/PushEngine.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

// A cycle that finds the lock taken.
inline constexpr const char* kPushLockBusy = "另一个推送程序正在上传，本次跳过";
// The setup's preparation that finds it taken.
inline constexpr const char* kPushLockBusyPreparation = "另一个推送程序正在上传，请稍后再试";

// Another agent holds the push lock of the database.
class PushLockBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Takes the lock on this open connection without waiting: true when taken,
// false when another connection holds it. A kind without a dialect has no
// lock to take (true). Throws db::DbError, or std::runtime_error for an
// answer that says neither.
bool TryPushLock(db::Database& database, const TTaveloErp& erp);
// Lets it go. Never throws: when the release fails the connection is closed,
// which lets go of the lock too.
void ReleasePushLock(db::Database& database, const TTaveloErp& erp) noexcept;

// Holds the lock for a scope, or throws PushLockBusy(busyText).
class ScopedPushLock {
 public:
  ScopedPushLock(db::Database& database, const TTaveloErp& erp, const char* busyText);
  ~ScopedPushLock() { ReleasePushLock(database_, erp_); }
  ScopedPushLock(const ScopedPushLock&) = delete;
  ScopedPushLock& operator=(const ScopedPushLock&) = delete;

 private:
  db::Database& database_;
  TTaveloErp erp_;
};

// The engine's hold for one cycle: lets go when the cycle leaves.
class PushEngine::CycleLock {
 public:
  explicit CycleLock(PushEngine& engine) : engine_(engine) {}
  ~CycleLock() { engine_.DropPushLock(); }
  CycleLock(const CycleLock&) = delete;
  CycleLock& operator=(const CycleLock&) = delete;

 private:
  PushEngine& engine_;
};

}  // namespace tavelo
