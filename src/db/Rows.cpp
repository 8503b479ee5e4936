/*
 * Looks up Rows columns by name, ignoring case and taking the first match. Get throws a DbError
 * for an unknown column, while GetOr returns empty text. Both use at(), so a bad row index throws
 * std::out_of_range.
 */
#include "db/Database.h"

#include "model/SqlText.h"

namespace tavelo::db {

int Rows::ColumnIndex(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (EqualsNoCase(columns_[i], name)) return static_cast<int>(i);
  return -1;
}

const std::string& Rows::Get(std::size_t i, const std::string& column) const {
  int c = ColumnIndex(column);
  if (c < 0) throw DbError("no column named " + column + " in the result");
  return rows_.at(i).at(static_cast<std::size_t>(c));
}

std::string Rows::GetOr(std::size_t i, const std::string& column) const {
  int c = ColumnIndex(column);
  return c < 0 ? std::string() : rows_.at(i).at(static_cast<std::size_t>(c));
}

}  // namespace tavelo::db
