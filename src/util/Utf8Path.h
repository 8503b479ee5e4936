// Paths from and to the program's UTF-8 texts. A plain std::string is not
// UTF-8 to std::filesystem everywhere (on Windows it is a code page), so
// texts that name files go through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavelo {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tavelo
