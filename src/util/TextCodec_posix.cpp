#include "util/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace tavelo {

namespace {

// Bytes of the bad UTF-8 sequence at text: the lead and the continuation
// bytes that follow it, as many as the lead announces. What follows a stray
// byte is never swallowed with it.
std::size_t BadUtf8Length(const char* text, std::size_t left) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::size_t n = 1;
  while (n < announced && n < left && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return n;
}

std::size_t BadGbkLength(const char* text, std::size_t left) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  return std::min<std::size_t>(lead >= 0x81 && lead <= 0xFE ? 2 : 1, left);
}

std::string Convert(std::string_view in, const char* to, const char* from,
                    std::size_t (*skip)(const char*, std::size_t)) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv cannot convert ") + from);
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: replace one character and go on
      std::size_t n = skip(src, srcLeft);
      src += n;
      srcLeft -= n;
      if (used == out.size()) out.resize(out.size() * 2);
      out[used++] = '?';
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8", BadUtf8Length); }

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK", BadGbkLength); }

}  // namespace tavelo
