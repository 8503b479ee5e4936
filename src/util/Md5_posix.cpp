/*
 * Hashes the text with OpenSSL's one-shot EVP digest and spells each digest byte as two lower-case
 * hex digits.
 */
#include "util/Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tavelo {

std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: byte 0xA7 gives "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace tavelo
