/*
 * Builds the statements of taveloHeld for both dialects: the table check, the review query, the
 * insert at a first refusal, the update at a repeated refusal, the delete on acceptance, and the
 * release of one row or all rows. Each builder returns empty text for the None dialect, and the
 * insert, refusal, delete and release builders also for a blank heldCode, so the caller gets
 * nothing to run. Insert, refusal and delete fit kind and code to 40 and 100 through
 * store::TextLiteral, while the query and the release quote the trimmed values with Q.
 */
#include "store/LogStoreHeld.h"

#include "model/SqlText.h"
#include "store/LogStoreValues.h"

namespace tavelo {

namespace {

// Both times come from the database server's clock, so first and last refusal share one time
// source.
const char* NowOf(Dialect d) { return d == Dialect::MsSql ? "getdate()" : "sysdate()"; }

// " heldKind = 'k' and heldCode = 'c'" for the row of one document.
std::string RowOf(const TTaveloHeld& held, Dialect d) {
  // Kind and code are fitted exactly as HeldInsertSql fits them, so a row inserted with a cut
  // value is matched again by the refusal update and the delete.
  return " heldKind = " + store::TextLiteral(Trim(held.heldKind), 40, d) +
         " and heldCode = " + store::TextLiteral(Trim(held.heldCode), 100, d);
}

}  // namespace

std::string HeldTableExistsSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      return "select 1 from sysObjects where name = 'taveloHeld' and xtype='U'";
    case Dialect::MySql:
      return "select 1 from information_schema.tables where table_schema = DATABASE() and table_name = 'taveloHeld'";
    case Dialect::None:
      break;
  }
  return {};
}

std::string HeldQuerySql(TTaveloErp erp, TTaveloHeld filter) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  std::string where;
  if (!IsBlank(filter.heldKind)) where += " and heldKind = " + Q(Trim(filter.heldKind), d);
  if (!IsBlank(filter.heldCode)) where += " and heldCode = " + Q(Trim(filter.heldCode), d);
  // with(nolock) is added only on SQL Server. "where 1=1" lets every optional filter begin with "
  // and".
  return std::string(" SELECT heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag from taveloHeld ") +
         (d == Dialect::MsSql ? "with(nolock) " : "") + "where 1=1" + where + " order by heldKind, firstTime, heldCode";
}

std::string HeldInsertSql(TTaveloErp erp, TTaveloHeld held) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None || IsBlank(held.heldCode)) return {};
  const std::string now = NowOf(d);
  // platformMsg is fitted to 500 but not trimmed. tries starts at 1 and releaseFlag at 0, and
  // HeldRefusedSql later raises tries and sets the flag back to 0.
  return "insert into taveloHeld (heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag) values (" +
         store::TextLiteral(Trim(held.heldKind), 40, d) + ", " + store::TextLiteral(Trim(held.heldCode), 100, d) +
         ", " + now + ", " + now + ", 1, " + store::TextLiteral(held.platformMsg, 500, d) + ", 0)";
}

std::string HeldRefusedSql(TTaveloErp erp, TTaveloHeld held) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None || IsBlank(held.heldCode)) return {};
  return std::string("update taveloHeld set lastTime = ") + NowOf(d) +
         ", tries = tries + 1, platformMsg = " + store::TextLiteral(held.platformMsg, 500, d) +
         ", releaseFlag = 0 where" + RowOf(held, d);
}

std::string HeldDeleteSql(TTaveloErp erp, TTaveloHeld held) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None || IsBlank(held.heldCode)) return {};
  return "delete from taveloHeld where" + RowOf(held, d);
}

std::string HeldReleaseSql(TTaveloErp erp, TTaveloHeld held) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None || IsBlank(held.heldCode)) return {};
  // Without a kind, every row of that code is released, whatever its kind.
  std::string sql = "update taveloHeld set releaseFlag = 1 where heldCode = " + Q(Trim(held.heldCode), d);
  if (!IsBlank(held.heldKind)) sql += " and heldKind = " + Q(Trim(held.heldKind), d);
  return sql;
}

std::string HeldReleaseAllSql(TTaveloErp erp) {
  if (DialectOf(erp.dbType) == Dialect::None) return {};
  return "update taveloHeld set releaseFlag = 1";
}

}  // namespace tavelo
