#include "store/LogStorePages.h"

#include "model/SqlText.h"

namespace tavelo {

namespace {

constexpr const char* kReviewOrder = "\r\n order by a.uploadTime desc ";
constexpr const char* kSelect = " SELECT ";

bool Digits(const std::string& text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "yyyy-mm-dd hh:mm:ss" with or without fractions, as both servers print a datetime.
bool TimeText(const std::string& text) {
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

}  // namespace

std::string LogPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                       const LogPageKey& after, std::size_t rows) {
  const Dialect d = DialectOf(erp.dbType);
  const std::string order = kReviewOrder;
  if (d == Dialect::None || rows == 0 || !IdentifierText(idColumn) || reviewSql.rfind(kSelect, 0) != 0 ||
      reviewSql.size() < order.size() || reviewSql.compare(reviewSql.size() - order.size(), order.size(), order) != 0)
    return {};
  std::string sql = reviewSql.substr(0, reviewSql.size() - order.size());
  const std::string id = "a." + idColumn;
  if (after.given) {
    if (!Digits(after.id)) return {};
    const std::string key = Q(after.id, d);
    if (after.uploadTime.empty()) {
      sql += " and a.uploadTime is null and " + id + " < " + key;
    } else {
      if (!TimeText(after.uploadTime)) return {};
      const std::string time =
          d == Dialect::MsSql ? "convert(datetime, " + Q(after.uploadTime, d) + ", 121)" : Q(after.uploadTime, d);
      sql += " and (a.uploadTime < " + time + " or (a.uploadTime = " + time + " and " + id + " < " + key +
             ") or a.uploadTime is null)";
    }
  }
  sql += std::string(kCrLf) + " order by a.uploadTime desc, " + id + " desc ";
  const std::string count = std::to_string(rows);
  const std::string columns = sql.substr(std::string(kSelect).size());
  if (d == Dialect::MsSql) return std::string(kSelect) + "top " + count + " " + columns;
  // The log first, in its index's order: with the small catalogue log first
  // (the stock query's join) MariaDB sorts the whole range for every page.
  return std::string(kSelect) + "STRAIGHT_JOIN " + columns + "limit " + count;
}

}  // namespace tavelo
