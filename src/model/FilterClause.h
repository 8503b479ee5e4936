// Filter clauses of the catalogue, stock, pharmacy and review queries: a
// value that is blank after trimming adds nothing; otherwise its fragment and
// the trimmed value as a literal of the dialect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/SqlText.h"

namespace tavelo {

// The inside of a '%value%' pattern. MySQL reads a backslash inside a LIKE
// pattern as an escape; doubled once more, a typed backslash matches
// itself. The wildcards % and _ typed by the user stay wildcards.
std::string LikeText(std::string_view value, Dialect dialect);

class FilterClause {
 public:
  explicit FilterClause(Dialect dialect = Dialect::MsSql) : dialect_(dialect) {}

  // fragment + 'value'
  void Exact(std::string_view fragment, std::string_view value);
  // fragment + '%value%'
  void Like(std::string_view fragment, std::string_view value);
  // Several columns against one pattern: fragments[0] opens the group
  // (" and (a.[x] like "), each further fragment ("      or a.[y] like ")
  // gets its own copy of '%value%', and ")" closes the group.
  void LikeAny(const std::vector<std::string_view>& fragments, std::string_view value);
  // fragment + 'value' as given (day filters), once it is not blank.
  void Untrimmed(std::string_view fragment, std::string_view value);
  // fixed text, such as the closing part of a fragment around a value.
  void Append(std::string_view text) { text_ += text; }

  const std::string& Text() const { return text_; }

 private:
  Dialect dialect_;
  std::string text_;
};

}  // namespace tavelo
