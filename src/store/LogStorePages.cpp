/*
 * Rewrites a finished review query into a keyset page, a count or a page sorted by a selected
 * column, all by text surgery. Unordered strips the trailing review order and rejects any other
 * text, which makes each builder return empty. FromAt splits the column list from the joins and
 * filters, and each builder appends its own conditions, order and row limit. Keys, id columns and
 * sort fields are checked as digits, datetime text or plain identifiers before they enter the
 * statement. SQL Server limits the rows with TOP, MySQL with LIMIT.
 */
#include "store/LogStorePages.h"

#include "model/SqlText.h"

namespace tavelo {

namespace {

constexpr const char* kReviewOrder = "\r\n order by a.uploadTime desc ";
constexpr const char* kSelect = " SELECT ";
constexpr const char* kFrom = " from ";

// At most 18 digits, so the id fits a signed 64-bit number. An empty id fails.
bool Digits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "yyyy-mm-dd hh:mm:ss" with or without fractions, as both servers print a datetime.
bool TimeText(const std::string& text) {
  // The length runs from 19 characters (no fraction) to 26 (a point and six fraction digits).
  // Position 4 and 7 must be '-', 10 a space, 13 and 16 ':', 19 '.', and every other position a
  // digit. For example, "2024-03-05 10:20:30.123" has 23 characters and passes.
  if (text.size() < 19 || text.size() > 26) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (i == 4 || i == 7 ? c != '-' : i == 10 ? c != ' ' : i == 13 || i == 16 ? c != ':' : i == 19 ? c != '.' : !digit)
      return false;
  }
  return true;
}

bool IdentifierText(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The query's text before its order, or empty when it is no review query of a log.
std::string Unordered(const std::string& reviewSql) {
  // The text must start with " SELECT " and end with exactly kReviewOrder, or the result is empty.
  const std::string order = kReviewOrder;
  if (reviewSql.rfind(kSelect, 0) != 0 || reviewSql.size() < order.size() ||
      reviewSql.compare(reviewSql.size() - order.size(), order.size(), order) != 0)
    return {};
  return reviewSql.substr(0, reviewSql.size() - order.size());
}

// Where the column list ends: the first " from " (no selected column holds one).
std::size_t FromAt(const std::string& unordered) { return unordered.find(kFrom); }

}  // namespace

std::string LogPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                       const LogPageKey& after, std::size_t rows, bool descending) {
  const Dialect d = DialectOf(erp.dbType);
  std::string sql = Unordered(reviewSql);
  if (d == Dialect::None || rows == 0 || !IdentifierText(idColumn) || sql.empty()) return {};
  const std::string id = "a." + idColumn;
  // The continuation keeps only rows strictly beyond the last key in the page's direction. For
  // example, going down after ("2024-01-02 10:00:00", 57) it keeps earlier times, the same time
  // with an id below 57, and all rows without a time.
  if (after.given) {
    if (!Digits(after.id)) return {};
    const std::string key = Q(after.id, d);
    const char* beyond = descending ? " < " : " > ";
    if (after.uploadTime.empty()) {
      // Rows without a time come last going down, first going up.
      sql += descending ? " and a.uploadTime is null and " + id + " < " + key
                        : " and (a.uploadTime is null and " + id + " > " + key + " or a.uploadTime is not null)";
    } else {
      if (!TimeText(after.uploadTime)) return {};
      // Style 121 reads the key as yyyy-mm-dd hh:mi:ss.mmm whatever the session's date format, so
      // the time printed in the result compares as that same instant.
      const std::string time =
          d == Dialect::MsSql ? "convert(datetime, " + Q(after.uploadTime, d) + ", 121)" : Q(after.uploadTime, d);
      sql += " and (a.uploadTime" + std::string(beyond) + time + " or (a.uploadTime = " + time + " and " + id + beyond +
             key + ")" + (descending ? " or a.uploadTime is null)" : ")");
    }
  }
  const char* direction = descending ? " desc" : " asc";
  // The conditions above begin with " and", so they extend the unordered query's own filters. The
  // id after uploadTime makes the order total, so pages neither overlap nor skip rows.
  sql += std::string(kCrLf) + " order by a.uploadTime" + direction + ", " + id + direction + " ";
  const std::string count = std::to_string(rows);
  // Everything after " SELECT " is kept, so TOP or STRAIGHT_JOIN can be put directly after SELECT.
  const std::string columns = sql.substr(std::string(kSelect).size());
  if (d == Dialect::MsSql) return std::string(kSelect) + "top " + count + " " + columns;
  // The log first, in its index's order: with the small catalogue log first
  // (the stock query's join) MariaDB sorts the whole range for every page.
  return std::string(kSelect) + "STRAIGHT_JOIN " + columns + "limit " + count;
}

std::string LogCountSql(TTaveloErp erp, const std::string& reviewSql) {
  const std::string sql = Unordered(reviewSql);
  const std::size_t from = FromAt(sql);
  if (DialectOf(erp.dbType) == Dialect::None || sql.empty() || from == std::string::npos) return {};
  // The column list is replaced by count(*), and the joins and filters from " from " on are kept.
  // The order was already removed by Unordered.
  return std::string(kSelect) + "count(*) as reviewRows " + sql.substr(from);
}

std::string LogSortColumn(const std::string& reviewSql, const std::string& field) {
  const std::string sql = Unordered(reviewSql);
  const std::size_t from = FromAt(sql);
  if (sql.empty() || from == std::string::npos || !IdentifierText(field)) return {};
  // The columns lie between " SELECT " and the first " from ", split at commas. An item matches
  // only as "a." or "b." followed by an identifier, so expressions and aliases never match.
  const std::string list = sql.substr(std::string(kSelect).size(), from - std::string(kSelect).size());
  std::size_t start = 0;
  // "<=" lets the item after the last comma be examined too. end + 1 then exceeds the size and
  // ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = Trim(list.substr(start, end - start));
    // "a.name" or "b.name", nothing else.
    if (item.size() > 2 && (item[0] == 'a' || item[0] == 'b') && item[1] == '.' &&
        IdentifierText(item.substr(2)) && EqualsNoCase(item.substr(2), field))
      return item;
    start = end + 1;
  }
  return {};
}

std::string LogSortedPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                             const std::string& sortColumn, bool descending, std::size_t offset, std::size_t rows) {
  const Dialect d = DialectOf(erp.dbType);
  const std::string sql = Unordered(reviewSql);
  const std::size_t from = FromAt(sql);
  // sortColumn must come back unchanged from LogSortColumn for its own field name. For example,
  // "b.medicineName" looks up "medicineName" and must get "b.medicineName" again, so no outside
  // text reaches the ORDER BY.
  if (d == Dialect::None || sql.empty() || from == std::string::npos || rows == 0 || !IdentifierText(idColumn) ||
      sortColumn.size() < 3 || LogSortColumn(reviewSql, sortColumn.substr(2)) != sortColumn)
    return {};
  const char* direction = descending ? " desc" : " asc";
  // The id breaks ties among equal sort values, so repeated page requests see one fixed order.
  const std::string order = sortColumn + direction + ", a." + idColumn + direction;
  if (d == Dialect::MsSql) {
    // TOP and the ids of the rows before: SQL Server 2000 has no row_number().
    std::string page = std::string(kSelect) + "top " + std::to_string(rows) + " " + sql.substr(std::string(kSelect).size());
    // For offset 40 and rows 20, the page is the top 20 filtered rows whose id is not among the
    // top 40 ids in the same order. The sub-query reuses the same joins and filters.
    if (offset > 0)
      page += " and a." + idColumn + " not in (" + kSelect + "top " + std::to_string(offset) + " a." + idColumn +
              sql.substr(from) + " order by " + order + ")";
    return page + kCrLf + " order by " + order + " ";
  }
  // MySQL takes the same order with "limit rows offset offset", for example "limit 20 offset 40".
  return sql + kCrLf + " order by " + order + " limit " + std::to_string(rows) + " offset " + std::to_string(offset);
}

}  // namespace tavelo
