// One blocking HTTP exchange over its own libcurl handle; used by the platform
// client only.
#pragma once

#include <string>

namespace tavelo {

struct TransportOptions;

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
