/*
 * Builds the query that reduces one document's rows in a log table to a single summary row, with
 * the document number written through Q for the configured dialect.
 */
#include "store/DocumentTrail.h"

#include "model/SqlText.h"

namespace tavelo {

std::string DocumentTrailSql(const TTaveloErp& erp, const std::string& logTable, const std::string& sourceOrderCode) {
  const Dialect dialect = DialectOf(erp.dbType);
  if (dialect == Dialect::None) return "";
  return "select sourceOrderCode, min(uploadTime) as uploadTime, count(*) as lineCount" + std::string(kCrLf) +
         " from " + logTable + kCrLf + " where sourceOrderCode = " + Q(sourceOrderCode, dialect) + kCrLf +
         " group by sourceOrderCode" + kCrLf;
}

}  // namespace tavelo
