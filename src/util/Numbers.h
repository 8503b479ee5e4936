#pragma once

#include <string_view>

namespace tavelo {

// A whole decimal number: an optional sign and 1 to 18 digits, nothing else
// (no blanks); false otherwise.
bool ParseWholeNumber(std::string_view text, long long& out);

}  // namespace tavelo
