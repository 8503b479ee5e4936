/*
 * Percent-encodes text for request addresses and query values, writing each escaped byte as %
 * followed by two uppercase hex digits.
 */
#include "platform/HttpExchange.h"

#include <cstring>

namespace tavelo {

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  // High nibble first, then low: a blank (0x20) becomes %20, and byte 0xE4 becomes %E4.
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

std::string EncodeAddress(const std::string& address) {
  std::string out;
  out.reserve(address.size());
  for (unsigned char c : address) {
    // '%' is not in this set, so an address that already holds %20 keeps it as it is.
    if (c <= 0x20 || c >= 0x7F || std::strchr("<>\"\\^`{|}", c) != nullptr)
      AppendEscaped(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

std::string EncodeQueryValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_' || c == '.' || c == '~';
    // Here '%' itself is escaped to %25, and '/' becomes %2F.
    if (unreserved)
      out += static_cast<char>(c);
    else
      AppendEscaped(out, c);
  }
  return out;
}

}  // namespace tavelo
