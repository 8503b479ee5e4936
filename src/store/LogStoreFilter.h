// Filter clauses of the log-store review queries: a field that is blank
// after trimming adds nothing; otherwise its fragment and the trimmed value
// as a literal of the dialect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/SqlText.h"

namespace tavelo::store {

// MySQL reads a backslash inside a LIKE pattern as an escape; doubled once
// more, a typed backslash matches itself. The wildcards % and _ stay
// wildcards.
inline std::string LikeText(std::string_view value, Dialect dialect) {
  if (dialect != Dialect::MySql) return std::string(value);
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

class LogFilter {
 public:
  explicit LogFilter(Dialect dialect) : dialect_(dialect) {}

  void Exact(std::string_view fragment, std::string_view value) {
    const std::string v = Trim(value);
    if (v.empty()) return;
    text_ += fragment;
    text_ += Q(v, dialect_);
  }
  // Several columns against one '%value%' pattern; the last fragment of the
  // group is the closing ")".
  void LikeAny(const std::vector<std::string_view>& fragments, std::string_view value) {
    const std::string v = Trim(value);
    if (v.empty()) return;
    const std::string pattern = Q("%" + LikeText(v, dialect_) + "%", dialect_);
    for (auto fragment : fragments) {
      text_ += fragment;
      text_ += pattern;
    }
    if (fragments.size() > 1) text_ += ")";
  }
  void Like(std::string_view fragment, std::string_view value) { LikeAny({fragment}, value); }
  // Day filters compare the value as given (untrimmed) once it is not blank.
  void Untrimmed(std::string_view fragment, std::string_view value) {
    if (IsBlank(value)) return;
    text_ += fragment;
    text_ += Q(value, dialect_);
  }
  const std::string& Text() const { return text_; }

 private:
  Dialect dialect_;
  std::string text_;
};

// " and convert(varchar(10), a.uploadTime, 120) >= " or the MySQL form.
inline const char* UploadDayFragment(Dialect dialect) {
  return dialect == Dialect::MySql ? " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= "
                                   : " and convert(varchar(10), a.uploadTime, 120) >= ";
}

}  // namespace tavelo::store
