// Small pieces the benchmarks share.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tavelo::bench {

// "a,b,,c" -> {"a", "b", "c"}: a command-line list.
inline std::vector<std::string> ParseList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace tavelo::bench
