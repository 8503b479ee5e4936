/*
 * Deletes stock history older than keepDays by rerunning one generated delete statement, batch by
 * batch, until a batch comes back short, the batch limit is reached, a stop is requested or the
 * database throws.
 */
#include "engine/Retention.h"

#include "store/LogStoreRetention.h"
#include "util/DayLog.h"

namespace tavelo {

RetentionReport PruneStockHistory(db::Database& database, const TTaveloErp& erp, int keepDays,
                                  const std::function<bool()>& stopRequested, int batchRows, int batches) {
  RetentionReport report;
  const std::string sql = StockHistoryDeleteSql(erp, keepDays, batchRows);
  if (sql.empty()) return report;
  if (database.InTransaction()) {
    report.error = "the stock history is not pruned inside a transaction";
    WriteErrorLog("库存历史清理 " + report.error);
    report.finished = false;
    return report;
  }
  try {
    for (int n = 0;; ++n) {
      if (n >= batches || (stopRequested && stopRequested())) {
        report.finished = false;
        break;
      }
      const long long affected = database.Execute(sql);
      if (affected > 0) report.deleted += affected;
      // A batch under batchRows means no old rows are left; it is the only loop exit that leaves
      // finished true. Example: with batchRows 1000, a statement deleting 340 rows ends the run.
      if (affected < batchRows) break;
    }
  } catch (const std::exception& e) {
    report.error = e.what();
    report.finished = false;
    WriteErrorLog(std::string("库存历史清理 ") + e.what());
  }
  return report;
}

}  // namespace tavelo
