// MD5 through the Windows CNG.
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "util/Md5.h"

namespace tavelo {

std::string Md5Hex(std::string_view text) {
  // MD5 digests are 16 bytes, so the hex result is 32 characters.
  unsigned char digest[16];
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Create, feed, finish: BCryptHash alone would need Windows 10.
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
            BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                                          static_cast<ULONG>(text.size()), 0)) &&
            BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  // Cleanup runs before the throw, whichever step failed: the && chain stops at the first failure,
  // and a handle never created stays null and is skipped here.
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) throw std::runtime_error("MD5 digest failed");
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  // Each byte yields two digits, high nibble first.
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

}  // namespace tavelo
