#!/usr/bin/env bash
# Feeds every SELECT, UPDATE and INSERT the program builds for SQL Server, and
# the push lock's EXEC batches, to an independent T-SQL grammar
# (node-sql-parser). IF/BEGIN batches are beyond that grammar and are left out.
# usage: check-tsql.sh TAVELO_PUSH_BIN NODE_MODULES_PARENT
set -euo pipefail
bin=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -d "$modules/node_modules/node-sql-parser" ]; then
  echo "node-sql-parser is not installed in $modules (scripts/test.sh installs it)" >&2
  exit 1
fi

# Values that exercise quoting in every statement.
sets=(--set "medicineCode= A'1 " --set "medicineName=阿莫'西林" --set "manufacturer=50%_x"
      --set "pharmacyCode=P'1" --set "pharmacyName=药房" --set "pharmacyAddress=路'1"
      --set "sourceOrderCode=D'1-2" --set "uploadFlag=1" --set "topCount=300"
      --set "allowFlag=1" --set "uploadBill=1" --set "stockQuantity=2.5" --set "itemNo=1"
      --set "heldCode=LB'1" --set "platformMsg=药品'未备案"
      --set "uploadTime=2020-05-01")
adapter_ops=(MedicineQuerySql StockQuerySql PharmacyMarkSql PharmacyQuerySql
  StockInMarkSql StockInHeaderSql StockInItemSql StockOutMarkSql StockOutHeaderSql StockOutItemSql
  SaleOrderMarkSql SaleOrderHeaderSql SaleOrderItemSql
  SaleOrderReturnedMarkSql SaleOrderReturnedHeaderSql SaleOrderReturnedItemSql)
# CurrentDatabaseSql is left out: the grammar does not know "master..sysprocesses".
store_ops=(MedicineUploadedSql MedicineLogQuerySql StockLogInsertSql StockLogQuerySql
  PharmacyUploadedSql PharmacyLogQuerySql
  StockInLogInsertSql StockInLogQuerySql StockOutLogInsertSql StockOutLogQuerySql
  SaleOrderLogInsertSql SaleOrderLogQuerySql SaleOrderReturnedLogInsertSql SaleOrderReturnedLogQuerySql
  ConfigLoadSql DatabaseListSql ServerTimeSql
  MedicineCodeIndexSql MedicineCodeIndexExistsSql PharmacyCodeIndexSql PharmacyCodeIndexExistsSql
  HeldTableExistsSql HeldQuerySql HeldInsertSql HeldRefusedSql HeldDeleteSql HeldReleaseSql HeldReleaseAllSql
  StockHistoryDeleteSql StockLogPageSql StockInLogPageSql StockOutLogPageSql SaleOrderLogPageSql
  SaleOrderReturnedLogPageSql StockLogCountSql StockInLogCountSql StockOutLogCountSql SaleOrderLogCountSql
  SaleOrderReturnedLogCountSql StockLogSortedPageSql StockInLogSortedPageSql StockOutLogSortedPageSql
  SaleOrderLogSortedPageSql SaleOrderReturnedLogSortedPageSql)

# Only the fields of a builder's record are accepted: find them once per builder.
declare -A fields
build() {
  local op=$1; shift
  if [ -z "${fields[$op]+set}" ]; then
    local accepted=""
    for ((i = 0; i < ${#sets[@]}; i += 2)); do
      "$bin" sql "$op" "${sets[i]}" "${sets[i+1]}" >/dev/null 2>&1 && accepted+="$i "
    done
    fields[$op]=$accepted
  fi
  local extra=()
  for i in ${fields[$op]}; do extra+=("${sets[i]}" "${sets[i+1]}"); done
  "$bin" sql "$op" "$@" "${extra[@]}"
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count=0
emit() {
  local name=$1 text=$2
  [ -n "${text//[[:space:]]/}" ] || return 0
  local head
  head=$(printf '%s' "$text" | tr -d '\r\n' | sed 's/^[[:space:]]*//' | cut -c1-3 | tr 'A-Z' 'a-z')
  [ "$head" != "if" ] || return 0
  count=$((count + 1))
  printf '%s' "$name" >"$out/$count.name"
  printf '%s' "$text" >"$out/$count.sql"
}
for ordinal in 2 4 5 6 7 8 9 10 11 12 13 14; do
  for op in "${adapter_ops[@]}"; do
    emit "$op --erp $ordinal" "$(build "$op" --erp "$ordinal")"
  done
done
for op in "${store_ops[@]}"; do
  emit "$op mssql2000" "$(build "$op" --erp 4 --set dbType=mssql2000)"
done
# Later pages of the review queries, after a row with and without an upload time.
for op in StockLogPageSql StockInLogPageSql StockOutLogPageSql SaleOrderLogPageSql SaleOrderReturnedLogPageSql; do
  emit "$op after a time" "$(build "$op" --erp 4 --set dbType=mssql2000 --set "afterTime=2020-05-01 10:00:00.000" \
    --set afterId=42)"
  emit "$op after none" "$(build "$op" --erp 4 --set dbType=mssql2000 --set afterId=42)"
done
# Pages in a column's order: a column of the join, one of the log, both directions.
for op in StockLogSortedPageSql StockInLogSortedPageSql SaleOrderLogSortedPageSql; do
  emit "$op down" "$(build "$op" --erp 4 --set dbType=mssql2000 --set descending=1 --set offset=2000)"
  emit "$op by uploadTime" "$(build "$op" --erp 4 --set dbType=mssql2000 --set sortField=uploadTime)"
done
# The review searches' indexes, each by name.
for index in IX_taveloStock_uploadTime IX_taveloStockIn_uploadTime \
    IX_taveloStockOut_uploadTime IX_taveloSaleOrder_uploadTime IX_taveloSaleOrderReturned_uploadTime; do
  for op in LogIndexSql LogIndexExistsSql; do
    emit "$op $index" "$(build "$op" --erp 4 --set "index=$index")"
  done
done
# The push lock's batches (SET, EXEC, SELECT), with a database name to quote.
for op in PushLockSql PushUnlockSql PushLockHolderSql; do
  emit "$op mssql2000" "$(build "$op" --erp 4 --set dbType=mssql2000 --set "dbName=Erp'Db")"
done

NODE_PATH="$modules/node_modules" node "$here/parse.mjs" "$out"
