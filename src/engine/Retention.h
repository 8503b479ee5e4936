// KEEPSTOCKHISTORYDAYS: after a cycle, stock figures older than that many
// days leave the stock history, in small batches, each its own statement
// outside any upload transaction.
#pragma once

#include <cstddef>
#include <functional>

#include "db/Database.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

inline constexpr int kRetentionBatchRows = 1000;
// A first run on a long history goes on at the next cycles.
inline constexpr int kRetentionBatchesPerRun = 200;

struct RetentionReport {
  long long deleted = 0;
  bool finished = true;  // false: the batch limit or a stop ended the run with old rows left
  std::string error;     // already in the error day log
};

// keepDays 0 (the default) keeps everything and runs nothing. Never throws:
// an error is logged and ends the run; the next cycle tries again.
RetentionReport PruneStockHistory(db::Database& database, const TTaveloErp& erp, int keepDays,
                                  const std::function<bool()>& stopRequested = {},
                                  int batchRows = kRetentionBatchRows, int batches = kRetentionBatchesPerRun);

}  // namespace tavelo
