/*
 * Counts the digits itself, then has std::from_chars parse and consume the whole text.
 */
#include "util/Numbers.h"

#include <charconv>

namespace tavelo {

bool ParseWholeNumber(std::string_view text, long long& out) {
  std::size_t digits = text.size();
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) --digits;
  // Up to 18 digits always fit in long long; a lone sign has none.
  if (digits == 0 || digits > 18) return false;
  // from_chars rejects '+', so it is stepped over.
  const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return false;
  out = value;
  return true;
}

}  // namespace tavelo
