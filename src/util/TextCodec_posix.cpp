#include "util/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace tavelo {

namespace {

// Length of the UTF-8 sequence that starts with lead, 1 for a stray byte.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::size_t GbkLength(unsigned char lead) { return lead >= 0x81 && lead <= 0xFE ? 2 : 1; }

std::string Convert(std::string_view in, const char* to, const char* from, std::size_t (*skip)(unsigned char)) {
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
      std::size_t n = std::min(skip(static_cast<unsigned char>(*src)), srcLeft);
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

std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8", Utf8Length); }

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK", GbkLength); }

}  // namespace tavelo
