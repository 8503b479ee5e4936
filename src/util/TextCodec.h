// GBK at the file boundary: settings files and day logs are GBK, the rest of
// the program is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavelo {

// Characters GBK cannot hold become '?'; nothing is dropped silently.
std::string Utf8ToGbk(std::string_view utf8);
// Byte sequences that are not GBK become '?'.
std::string GbkToUtf8(std::string_view gbk);

}  // namespace tavelo
