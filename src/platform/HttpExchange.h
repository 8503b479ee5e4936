// One blocking HTTP exchange of its own (libcurl on Linux: HttpExchange_curl.cpp;
// WinHTTP on Windows: HttpExchange_winhttp.cpp); used by the platform client only.
#pragma once

#include <string>

namespace tavelo {

struct TransportOptions;

// The browser the platform has always seen.
inline constexpr const char* kHttpUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/68.0.3440.106 "
    "Safari/537.36";

struct HttpReply {
  bool transferred = false;  // the exchange completed (any status)
  long status = 0;           // 0 when no status line arrived
  std::string statusLine;    // "HTTP/1.1 403 Forbidden"
  std::string body;
  std::string error;  // what went wrong when !transferred
};

// GET when body is null, else POST of *body. Headers: JSON content type with
// charset, the browser user agent, accept, and "token" when token is not empty.
HttpReply HttpExchange(const std::string& url, const std::string* body, const std::string& token,
                       const TransportOptions& options);

// Percent-encodes what may not stand in an address (blanks, controls, bytes
// above ASCII, and "<>\"\\^`{|}"); separators and existing escapes stay.
std::string EncodeAddress(const std::string& address);
// Percent-encodes everything but the unreserved characters, for a query value.
std::string EncodeQueryValue(const std::string& value);

}  // namespace tavelo
