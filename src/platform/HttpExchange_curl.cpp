// The exchange over libcurl.
#include "platform/HttpExchange.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/UnitTaveloPharmacy.h"

namespace tavelo {

namespace {

// curl_global_init must run before any other curl use and is not thread-safe. call_once runs it
// once per process even when several threads start exchanges.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Polled by curl about once a second and on every transfer step.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl abort the transfer, which perform then reports as an error, so
  // setting the flag cancels an exchange in progress.
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  // Returning fewer bytes than were given would make curl fail the transfer.
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  std::string line(data, n);
  // Header lines arrive one at a time, and each status line overwrites the previous one, so if
  // several responses arrive the last status line remains.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    *static_cast<std::string*>(user) = line;
  }
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpReply HttpExchange(const std::string& url, const std::string* body, const std::string& token,
                       const TransportOptions& options) {
  InitCurlOnce();
  HttpReply reply;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    reply.error = "HTTP client could not be created";
    return reply;
  }

  curl_slist* raw = nullptr;
  raw = curl_slist_append(raw, "Content-Type: application/json; charset=UTF-8");
  raw = curl_slist_append(raw, "Accept: application/json, text/html, */*");
  raw = curl_slist_append(raw, "Expect:");  // send the body at once, no 100-continue round
  if (!token.empty()) raw = curl_slist_append(raw, ("token: " + token).c_str());
  // The list is owned from here on, so it is freed on every return path.
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  // curl writes its failure text into this buffer, so it must live until perform returns.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, kHttpUserAgent);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  // Seconds become milliseconds, and a value of 0 leaves that limit off in curl.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutSeconds * 1000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.transferTimeoutSeconds * 1000L);
  if (options.abort) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.abort.get());
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.statusLine);
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy these bytes, so *body must stay unchanged until perform returns. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode result = curl_easy_perform(c);
  long status = 0;
  // The status stays 0 when no response arrived, for example on a connect failure.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  reply.status = status;
  if (result == CURLE_OK) {
    // An HTTP error status still counts as transferred; only transport failures fill error.
    reply.transferred = true;
  } else {
    reply.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
  }
  return reply;
}

}  // namespace tavelo
