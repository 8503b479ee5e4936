/*
 * Builds the SQL text for the push lock in either dialect and reads its answer back. PushLockName
 * turns the database name into the lock name, and NameLiteral quotes it for the dialect, so the
 * lock, unlock and MySQL holder statements all address one lock. A caller runs PushLockSql on a
 * connection and passes the single pushLock value to PushLockTaken. It later runs PushUnlockSql on
 * that same connection, because both dialects tie the lock to the session that took it. For
 * Dialect::None every builder returns empty text and PushLockTaken throws.
 */
#include "store/PushLockSql.h"

#include <stdexcept>

#include "model/SqlText.h"
#include "util/Md5.h"

namespace tavelo {

namespace {

constexpr const char* kPrefix = "tavelo-push.";
constexpr std::size_t kLongestName = 64;  // MySQL refuses longer lock names

// A Unicode literal on SQL Server: the resource is nvarchar.
std::string NameLiteral(const TTaveloErp& erp) {
  const Dialect dialect = DialectOf(erp.dbType);
  return (dialect == Dialect::MsSql ? "N" : "") + Q(PushLockName(erp), dialect);
}

}  // namespace

std::string PushLockName(TTaveloErp erp) {
  std::string name = Trim(erp.dbName);
  bool plain = true;
  for (char& c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters, the space, DEL and every byte of a multibyte UTF-8 sequence mark the
    // name as not plain, which forces the digest below.
    if (u <= ' ' || u >= 0x7f) plain = false;
    // Only ASCII letters are lowered, so "ERP_Main" becomes "erp_main". A name that is then
    // digested is lowered before hashing as well.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Two agents must arrive at the same name whatever their client's code
  // page; a digest of the UTF-8 text does.
  if (!plain || std::string(kPrefix).size() + name.size() > kLongestName) name = Md5Hex(name);
  return kPrefix + name;
}

std::string PushLockSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql: {
      // The same literal is used twice. sp_getapplock with a zero timeout returns at once, then
      // APPLOCK_MODE reports "Exclusive" or "NoLock" as the row PushLockTaken reads. SET NOCOUNT
      // ON keeps row-count messages out of the result.
      const std::string name = NameLiteral(erp);
      return "SET NOCOUNT ON; EXEC sp_getapplock @Resource = " + name +
             ", @LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
             "SELECT APPLOCK_MODE('public', " + name + ", 'Session') AS pushLock";
    }
    case Dialect::MySql:
      // A zero timeout makes GET_LOCK answer at once instead of waiting for the holder.
      return "SELECT GET_LOCK(" + NameLiteral(erp) + ", 0) AS pushLock";
    case Dialect::None:
      break;
  }
  return "";
}

std::string PushUnlockSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      return "EXEC sp_releaseapplock @Resource = " + NameLiteral(erp) + ", @LockOwner = 'Session'";
    case Dialect::MySql:
      return "SELECT RELEASE_LOCK(" + NameLiteral(erp) + ") AS pushLock";
    case Dialect::None:
      break;
  }
  return "";
}

std::string PushLockHolderSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // Only the first 32 characters of a name are kept in the description;
      // within one database the prefix is enough.
      return "SELECT l.request_session_id AS holder, s.login_name AS holderUser, s.host_name AS holderHost, "
             "s.program_name AS holderProgram FROM sys.dm_tran_locks l JOIN sys.dm_exec_sessions s ON "
             "s.session_id = l.request_session_id WHERE l.resource_type = 'APPLICATION' AND "
             "l.resource_database_id = DB_ID() AND l.request_owner_type = 'SESSION' AND "
             "l.resource_description LIKE N'%" + std::string(kPrefix) + "%'";
    case Dialect::MySql:
      // IS_USED_LOCK gives the id of the connection that holds the name; when nobody holds it the
      // WHERE matches no row.
      return "SELECT ID AS holder, USER AS holderUser, HOST AS holderHost FROM information_schema.PROCESSLIST "
             "WHERE ID = IS_USED_LOCK(" + NameLiteral(erp) + ")";
    case Dialect::None:
      break;
  }
  return "";
}

bool PushLockTaken(TTaveloErp erp, const std::string& answer) {
  const std::string a = Trim(answer);
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // Case and surrounding blanks are ignored, so " exclusive " counts as taken.
      if (EqualsNoCase(a, "Exclusive")) return true;
      if (EqualsNoCase(a, "NoLock")) return false;
      break;
    case Dialect::MySql:
      if (a == "1") return true;
      if (a == "0") return false;
      break;
    case Dialect::None:
      break;
  }
  // Reached for any other answer and for Dialect::None, so an unexpected answer is never read as a
  // lock held elsewhere.
  throw std::runtime_error("the push lock " + PushLockName(erp) + " could not be taken (the server answered '" + a +
                           "')");
}

}  // namespace tavelo
