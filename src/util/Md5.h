#pragma once

#include <string>
#include <string_view>

namespace tavelo {

// MD5 digest of the text's bytes as lower-case hexadecimal.
std::string Md5Hex(std::string_view text);

}  // namespace tavelo
