// The exchange over WinHTTP: the same headers, body, time-outs and failure
// texts as the libcurl one. https goes through the system's certificate
// store. The exchange runs on a thread of its own, so that the caller ends it
// at its deadline or at a stop request whatever WinHTTP is blocked in.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/HttpExchange.h"
#include "platform/UnitTaveloPharmacy.h"
#include "util/WideText.h"

namespace tavelo {

namespace {

// Owns one WinHTTP handle and closes it on scope exit, so every early return in Perform releases
// the session and the connection. Copying is deleted so that a handle is never closed twice.
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

// Known codes map to fixed texts worded like libcurl's. Any other code is looked up in
// winhttp.dll's message table, trimmed of trailing line breaks and periods, and tagged with its
// number as "text (code)", or "WinHTTP error (code)" when no text is found.
std::string WinHttpErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "Timeout was reached";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Could not connect to server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Connection to the server was reset";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Could not resolve host";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server's answer is not HTTP";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "URL using bad/illegal format or missing URL";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "SSL certificate problem";
    default:
      break;
  }
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0,
                                 nullptr);
  std::string text = n ? Utf8FromWide(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == '.')) text.pop_back();
  return (text.empty() ? std::string("WinHTTP error") : text) + " (" + std::to_string(code) + ")";
}

// Uses the two-call pattern. The first call, made with no buffer, only reports the needed size in
// bytes through ERROR_INSUFFICIENT_BUFFER. Any other outcome, or a size of 0, yields an empty
// text, which callers treat as absent.
std::wstring QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return {};
  // On success the second call stores the written length without the terminator in size, so the
  // resize drops the slot reserved for it.
  text.resize(size / sizeof(wchar_t));
  return text;
}

// One exchange, shared by the thread that performs it and the caller that
// waits for it. A caller that gives up (time-out, stop) returns at once and
// closes the request, which ends a blocking WinHTTP call on Windows; the
// performing thread then finishes on its own and frees what it holds.
struct Exchange {
  // Guards done, abandoned, request and reply, which both threads touch.
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  // Set by the caller when it gives up. From then on the performing thread closes its own request
  // handle instead of publishing it.
  bool abandoned = false;
  HINTERNET request = nullptr;  // closed by whoever is last to need it
  HttpReply reply;
};

// Runs the whole exchange on the worker thread and ends in finish() on every path except when the
// caller has already abandoned it. The local reply is moved into x only under the mutex, so the
// waiter never sees a half-filled reply.
void Perform(const std::shared_ptr<Exchange>& x, const std::string& url, const std::string* body,
             const std::string& token, long connectTimeoutSeconds, long transferTimeoutSeconds) {
  HttpReply reply;
  // Closes the published request if the caller has not already done so, stores the reply and wakes
  // the waiter.
  auto finish = [&] {
    std::lock_guard lock(x->mutex);
    if (x->request) WinHttpCloseHandle(x->request);
    x->request = nullptr;
    x->reply = std::move(reply);
    x->done = true;
    x->finished.notify_all();
  };

  const std::wstring wideUrl = WideFromUtf8(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 make WinHttpCrackUrl point into wideUrl rather than copy into buffers, so
  // wideUrl must outlive the construction of host and target.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts)) {
    reply.error = WinHttpErrorText(GetLastError());
    return finish();
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  InternetHandle session(WinHttpOpen(WideFromUtf8(kHttpUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h) {
    reply.error = "HTTP client could not be created";
    return finish();
  }
  const int connectMs = static_cast<int>(connectTimeoutSeconds * 1000);
  const int transferMs = static_cast<int>(transferTimeoutSeconds * 1000);
  // Resolve and connect get the connect limit, while send and receive get the transfer limit. For
  // example, 15 s and 300 s become 15000 and 300000 ms.
  WinHttpSetTimeouts(session.h, connectMs, connectMs, transferMs, transferMs);

  InternetHandle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connection.h) {
    reply.error = WinHttpErrorText(GetLastError());
    return finish();
  }
  HINTERNET request = WinHttpOpenRequest(connection.h, body ? L"POST" : L"GET", target.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         secure ? WINHTTP_FLAG_SECURE : 0);
  if (!request) {
    reply.error = WinHttpErrorText(GetLastError());
    return finish();
  }
  {
    // Publishing the request under the mutex lets the caller close it to break a blocked call. If
    // the caller has already given up, nobody is waiting, so the handle is closed here and
    // finish() is skipped.
    std::lock_guard lock(x->mutex);
    if (x->abandoned) {
      WinHttpCloseHandle(request);
      return;
    }
    x->request = request;
  }
  // As with libcurl: no redirects followed, no cookies kept.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

  std::wstring headers =
      L"Content-Type: application/json; charset=UTF-8\r\n"
      L"Accept: application/json, text/html, */*\r\n";
  if (!token.empty()) headers += L"token: " + WideFromUtf8(token) + L"\r\n";

  // The body size is passed as both the optional and the total length, so the whole body goes out
  // with the send call. An empty body sends a POST with no data.
  const DWORD size = body ? static_cast<DWORD>(body->size()) : 0;
  void* data = body && !body->empty() ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
  bool ok = WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()), data, size, size, 0) &&
            WinHttpReceiveResponse(request, nullptr);
  if (ok) {
    // If the status cannot be read it stays 0, which ReadAnswer treats as a reply outside 200 to
    // 299.
    DWORD status = 0, statusSize = sizeof status;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
      reply.status = static_cast<long>(status);
    const std::wstring version = QueryText(request, WINHTTP_QUERY_VERSION);
    const std::wstring text = QueryText(request, WINHTTP_QUERY_STATUS_TEXT);
    // For example, this gives "HTTP/1.1 404 Not Found", falling back to "HTTP/1.1" when no version
    // text is returned.
    reply.statusLine = Utf8FromWide(version.empty() ? L"HTTP/1.1" : version) + " " + std::to_string(reply.status);
    if (!text.empty()) reply.statusLine += " " + Utf8FromWide(text);
    char buffer[16384];
    for (;;) {
      DWORD read = 0;
      // Reads 16 KB chunks until a read returns 0 bytes. A failed read marks the exchange as
      // failed, even though part of the body is already kept.
      if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      reply.body.append(buffer, read);
    }
  }
  // GetLastError is read right after the failing WinHTTP call, before anything else can overwrite
  // it.
  if (!ok) reply.error = WinHttpErrorText(GetLastError());
  // Means the exchange completed, whatever the HTTP status; ReadAnswer judges the status
  // separately.
  reply.transferred = ok;
  finish();
}

}  // namespace

HttpReply HttpExchange(const std::string& url, const std::string* body, const std::string& token,
                       const TransportOptions& options) {
  // The abort flag is optional. A null pointer never counts as aborted.
  const auto aborted = [&options] { return options.abort && options.abort->load(); };
  if (aborted()) {
    HttpReply reply;
    reply.error = "Callback aborted";
    return reply;
  }
  // The whole transfer limit counts from here, connect included. For example, 300 s puts the
  // deadline five minutes ahead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.transferTimeoutSeconds);
  auto x = std::make_shared<Exchange>();
  // The thread owns copies: it may outlive this call.
  std::thread(
      [x, url, body = body ? std::optional<std::string>(*body) : std::nullopt, token,
       connect = options.connectTimeoutSeconds, transfer = options.transferTimeoutSeconds] {
        Perform(x, url, body ? &*body : nullptr, token, connect, transfer);
      })
      .detach();

  std::unique_lock lock(x->mutex);
  for (;;) {
    // The flag has no way to wake us: look at it five times a second.
    if (x->finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return x->done; })) return x->reply;
    const bool late = std::chrono::steady_clock::now() >= deadline;
    // Keeps waiting while the exchange is neither late nor aborted.
    if (!late && !aborted()) continue;
    // Marks the exchange abandoned and clears the handle under the same lock. Perform then either
    // sees the abandoned flag before publishing, or finds its request already closed when it
    // finishes.
    x->abandoned = true;
    if (x->request) WinHttpCloseHandle(x->request);
    x->request = nullptr;
    HttpReply reply;
    // For example, a 300 s limit gives "Operation timed out after 300000 milliseconds".
    reply.error = late ? "Operation timed out after " + std::to_string(options.transferTimeoutSeconds * 1000) +
                             " milliseconds"
                       : "Callback aborted";
    return reply;
  }
}

}  // namespace tavelo
