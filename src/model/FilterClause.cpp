/*
 * Appends filter conditions to one text held by the clause. Each condition trims its value, drops
 * out when that value is empty, and quotes it for the clause's dialect.
 */
#include "model/FilterClause.h"

namespace tavelo {

std::string LikeText(std::string_view value, Dialect dialect) {
  if (dialect != Dialect::MySql) return std::string(value);
  std::string out;
  for (char c : value) {
    // Example on MySQL: a typed a\b becomes a\\b here, and Q doubles that again to 'a\\\\b'. The
    // literal and the LIKE then each halve it, leaving one backslash.
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void FilterClause::Exact(std::string_view fragment, std::string_view value) {
  const std::string v = Trim(value);
  if (v.empty()) return;
  text_ += fragment;
  text_ += Q(v, dialect_);
}

void FilterClause::Like(std::string_view fragment, std::string_view value) {
  const std::string v = Trim(value);
  if (v.empty()) return;
  text_ += fragment;
  text_ += Q("%" + LikeText(v, dialect_) + "%", dialect_);
}

void FilterClause::LikeAny(const std::vector<std::string_view>& fragments, std::string_view value) {
  const std::string v = Trim(value);
  if (v.empty() || fragments.empty()) return;
  const std::string pattern = Q("%" + LikeText(v, dialect_) + "%", dialect_);
  for (auto fragment : fragments) {
    text_ += fragment;
    text_ += pattern;
  }
  // This closing bracket is only right when fragments[0] opened one.
  text_ += ")";
}

void FilterClause::Untrimmed(std::string_view fragment, std::string_view value) {
  // Unlike the other methods, this keeps the value's surrounding blanks once it holds any visible
  // character.
  if (IsBlank(value)) return;
  text_ += fragment;
  text_ += Q(value, dialect_);
}

}  // namespace tavelo
