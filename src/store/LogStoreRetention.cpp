/*
 * Builds one bounded delete of old stock history. Each run removes at most `rows` rows older than
 * keepDays days by the server's clock. Both numbers are checked positive and written as decimal
 * text, so nothing else enters the statement.
 */
#include "store/LogStoreRetention.h"

#include "model/SqlText.h"

namespace tavelo {

std::string StockHistoryDeleteSql(TTaveloErp erp, int keepDays, int rows) {
  if (keepDays <= 0 || rows <= 0) return {};
  const std::string days = std::to_string(keepDays), count = std::to_string(rows);
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      return "delete from taveloStock where stockId in (select top " + count +
             " stockId from taveloStock where uploadTime < dateadd(dd, -" + days + ", getdate()))";
    case Dialect::MySql:
      return "delete from taveloStock where uploadTime < date_sub(sysdate(), interval " + days + " day) limit " +
             count;
    case Dialect::None:
      break;
  }
  return {};
}

}  // namespace tavelo
