// The push lock: a named lock in the ERP database that one agent at a time
// holds while it uploads, so that two agents (two machines, or the service
// and a push-now) never send the same documents. It belongs to the
// connection that took it and goes with that connection. MySQL locks are
// server-wide, SQL Server application locks are per database; the name
// carries the database name for both, so agents on other databases of the
// same server are not held up.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// "tavelo-push." and the database name in lower case (database names are
// compared without case on Windows servers); a name that is not printable
// ASCII or would make the lock name longer than 64 characters (MySQL's
// limit) is replaced by its MD5 digest.
std::string PushLockName(TTaveloErp erp);

// Takes the lock without waiting. One row, column "pushLock": on MySQL 1
// (taken) or 0 (held by another connection); on SQL Server the mode this
// session holds afterwards, "Exclusive" (taken) or "NoLock".
std::string PushLockSql(TTaveloErp erp);
// Lets it go (MySQL: a query with one row; SQL Server: a command).
std::string PushUnlockSql(TTaveloErp erp);
// Who holds it: the holding connection with its user and client host, no
// row when nobody does.
std::string PushLockHolderSql(TTaveloErp erp);

// Whether the answer of PushLockSql says the lock was taken; throws
// std::runtime_error for an answer that is neither taken nor held elsewhere.
bool PushLockTaken(TTaveloErp erp, const std::string& answer);

}  // namespace tavelo
