// platform-sim: a local platform for tests, demos and benchmarks.
//
// Speaks the platform's HTTP API on 127.0.0.1: GET "oauth/token" (grants
// api_pharmacy, api_business and refresh_token) and the fifteen POST push
// endpoints. Every request is recorded; answers can be scripted per path
// through the control endpoints under "/__sim/".
#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

// Printed whenever ParseArgs returns false, --help included.
constexpr const char* kUsage =
    "usage: platform-sim [--port N] [--record FILE] [--client-id ID] [--client-secret SECRET]\n"
    "                    [--user-id ID] [--user-name NAME] [--token-lifetime SECONDS]\n"
    "                    [--refresh-lifetime SECONDS] [--files DIR] [--answers FILE] [--exit-with-parent]\n"
    "--files DIR: any other GET is answered with the file of that path below DIR\n"
    "--answers FILE: one JSON line per answered API request: what came and what went back\n";

// The push endpoints Normal accepts by POST. The part before the slash must match the token's
// scope, so a pharmacy token reaches only the pharmacy/ paths.
const std::set<std::string> kPushPaths = {
    "pharmacy/pushPharmacyMedicine", "pharmacy/getPharmacyPushStatus", "pharmacy/pushPharmacyStock",
    "pharmacy/pushPharmacyStockin",  "pharmacy/pushPharmacyReturned",  "pharmacy/pushPharmacyOrder",
    "pharmacy/pushPharmacyOrderReturned", "business/pushBusinessPharmacy", "business/pushBusinessMedicine",
    "business/getBusinessPushStatus", "business/pushBusinessStock", "business/pushBusinessStockin",
    "business/pushBusinessReturned", "business/pushBusinessOrder", "business/pushBusinessOrderReturned",
};

// "truncate": a file of --files announced whole, the connection ended half-way.
const std::set<std::string> kModes = {"accept", "refuse", "http500", "http404", "status",   "delay",
                                      "malformed", "drop", "success-false", "raw", "truncate",
                                      "refuse-codes"};

// Startup settings. While the server runs, the config control endpoint can change tokenLifetime,
// refreshLifetime and userName under the platform's mutex.
struct Config {
  int port = 12480;
  std::string recordFile;
  std::string clientId = "tavelo-test";
  std::string clientSecret = "tavelo-secret";
  std::string userId = "10001";
  std::string userName = "演示大药房";
  long tokenLifetime = 7200;          // seconds
  long refreshLifetime = 30 * 86400;  // seconds
  std::string filesDir;               // served to GET requests of other paths
  std::string answersFile;            // what each API request was answered
};

// One scripted answer; applies to the next `times` requests of its path (0: until reset).
struct Script {
  // Picks the branch of Platform::Serve that answers. It must be one of kModes, which AddScripts
  // checks.
  std::string mode = "accept";
  // Any JSON value, so a refusal can carry a number or a string code.
  ordered_json code = 1;
  std::string msg = "拒绝";
  // Counted down on the queued copy in NextScript; the script leaves its queue when the count
  // reaches zero.
  int times = 0;
  long delayMs = 0;
  // Read by the status and raw modes only.
  int status = 200;
  std::string body;
  std::set<std::string> codes;  // "refuse-codes": the document codes refused
  std::string path;             // "refuse-codes": the path it stands for
};

// Whether any string value anywhere in the JSON text is one of the codes.
bool HoldsCode(const ordered_json& value, const std::set<std::string>& codes) {
  // A string matches only as a whole value, and numbers are never compared, so a code sent as 123
  // does not match "123".
  if (value.is_string()) return codes.count(value.get<std::string>()) > 0;
  // Recurses through array items and object values; object keys are not looked at.
  if (value.is_array() || value.is_object())
    for (const auto& item : value)
      if (HoldsCode(item, codes)) return true;
  // Numbers, booleans, null and a discarded parse result never match.
  return false;
}

// An issued token's expiry and scope, kept alike for access and refresh tokens.
struct Grant {
  Clock::time_point expiry;
  std::string scope;  // "pharmacy" or "business"
};

// Compact output that keeps non-ASCII as UTF-8 and replaces invalid UTF-8 instead of throwing, so
// a recorded body in another encoding cannot abort the dump.
std::string Dump(const ordered_json& j) { return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace); }

// Local wall-clock text with seconds, in the shape 2020-07-17 09:05:03.
std::string LocalText(Clock::time_point t) {
  std::time_t tt = Clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// A lead byte's high bits give the number of continuation bytes: 110xxxxx one, 1110xxxx two,
// 11110xxx three, and each continuation byte must read 10xxxxxx. For E8 8D AF, E8 shifted right by
// 4 is 14, so n is 2, and both following bytes start with 10.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    size_t n = 0;
    if (c >= 0x80) {
      if ((c >> 5) == 6) n = 1;
      else if ((c >> 4) == 14) n = 2;
      else if ((c >> 3) == 30) n = 3;
      else return false;
      // The last continuation byte sits at i + n, which must lie below the size, so a sequence cut
      // off at the end fails.
      if (i + n >= s.size()) return false;
      for (size_t k = 1; k <= n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    // An ASCII byte has n of 0, so i moves on by one.
    i += n + 1;
  }
  return true;
}

// Compares byte by byte through tolower, so only single-byte letters fold case.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Ends the connection of req without an answer: finds its socket by the two
// ports and shuts it down with a reset; the server closes it afterwards.
void DropConnection(const httplib::Request& req) {
  // Walks the process's open descriptors, since the request does not carry its socket.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    // Names such as "." and ".." read as 0 and are skipped along with stdin, stdout and stderr.
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    sockaddr_in local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // Only IPv4 sockets are looked at, matching the server's bind on 127.0.0.1.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    // The pair of local and remote ports picks out the one connection this request came in on.
    if (ntohs(local.sin_port) != req.local_port || ntohs(peer.sin_port) != req.remote_port) continue;
    // A zero linger time makes the server's later close abort with a reset. shutdown first stops
    // both directions at once, so the client gets no answer.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    shutdown(fd, SHUT_RDWR);
  }
  closedir(dir);
}

// The simulated platform. One mutex guards its issued tokens, scripted answers, standing refusals
// and request record, because the server's worker threads call Serve concurrently.
class Platform {
 public:
  explicit Platform(Config config) : config_(std::move(config)) {
    // Opened for appending, so several runs can share one record file.
    if (!config_.recordFile.empty()) record_.open(config_.recordFile, std::ios::app | std::ios::binary);
  }

  void Serve(const httplib::Request& req, httplib::Response& res) {
    // Paths are handled without their leading slash, the form kPushPaths uses.
    const std::string path = req.path.size() > 0 && req.path[0] == '/' ? req.path.substr(1) : req.path;
    // Control requests are neither recorded nor answered by scripts.
    if (path.rfind("__sim/", 0) == 0) return Control(path.substr(6), req, res);

    // Recorded before any script is taken, so a dropped or delayed request still shows up in the
    // record.
    Record(path, req);
    // Taking the script uses up one of its times even when its delay or mode ends the request
    // early.
    Script script = NextScript(path);
    // The delay sleeps on the worker thread without holding the mutex, so other requests go on in
    // the meantime.
    if (script.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.delayMs));
    // A platform that does not know some documents refuses every request
    // holding one of them, and answers the others as usual (or as scripted).
    if (script.mode == "accept" || script.mode == "delay") script = UnknownCodes(path, req.body).value_or(script);

    // A standing refuse-codes rule overrides accept and delay only; any other scripted mode stays
    // as scripted.
    const std::string& mode = script.mode;
    // Both refusal modes answer HTTP 200 with success false plus the script's code and msg. For
    // refuse-codes, the code and msg come from the matched rule.
    if (mode == "refuse" || mode == "refuse-codes") {
      ordered_json answer;
      answer["code"] = script.code;
      answer["success"] = false;
      answer["msg"] = script.msg;
      return Json(res, answer);
    }
    if (mode == "http500") return Status(res, 500);
    if (mode == "http404") return Status(res, 404);
    if (mode == "status") return Status(res, script.status);
    // Sends status 200 with a JSON text cut off right after "data":.
    if (mode == "malformed") return res.set_content("{\"code\":0,\"success\":true,\"data\":", "application/json");
    // No response is set. The answer log then sees an unset status and an empty body and marks the
    // request dropped.
    if (mode == "drop") return DropConnection(req);
    if (mode == "truncate") {
      // Only a GET for a file under --files can be truncated; anything else gets 404.
      if (req.method != "GET" || !ServeFile(path, res, true)) Status(res, 404);
      return;
    }
    if (mode == "raw") {
      // Sends the script's body and status unchanged, without checking the body as JSON.
      res.status = script.status;
      return res.set_content(script.body, "application/json;charset=UTF-8");
    }

    // The normal answer is built even for success-false, so tokens are issued and checked as usual
    // before the flags are overwritten.
    ordered_json answer = Normal(path, req, res);
    // Only object answers are rewritten. A status or file answer that Normal already set comes
    // back null and passes through untouched.
    if (mode == "success-false" && answer.is_object()) {
      // The code becomes the string "0" while success is false.
      answer["code"] = "0";
      answer["success"] = false;
      answer["msg"] = script.msg;
    }
    // A null answer means Normal has already filled res.
    if (!answer.is_null()) Json(res, answer);
  }

 private:
  static void Json(httplib::Response& res, const ordered_json& answer) {
    res.set_content(Dump(answer), "application/json;charset=UTF-8");
  }

  static void Status(httplib::Response& res, int status) {
    res.status = status;
    // The body echoes the status as JSON, for example {"status":404}.
    res.set_content(std::string("{\"status\":") + std::to_string(status) + "}", "application/json");
  }

  static ordered_json Refusal(int code, const std::string& msg) {
    ordered_json answer;
    answer["code"] = code;
    answer["success"] = false;
    answer["msg"] = msg;
    return answer;
  }

  // What the platform answers when nothing is scripted; null when the
  // answer was already set (wrong method, unknown path).
  ordered_json Normal(const std::string& path, const httplib::Request& req, httplib::Response& res) {
    if (path == "oauth/token") {
      if (req.method == "GET") return Token(req);
      // A known path called with the wrong method gets 405. Unknown paths fall through to files or
      // to 404.
      Status(res, 405);
      return ordered_json();
    }
    if (kPushPaths.count(path)) {
      if (req.method == "POST") return Push(path, req);
      Status(res, 405);
      return ordered_json();
    }
    // A GET of any other path may name a file under --files.
    if (req.method == "GET" && ServeFile(path, res, false)) return ordered_json();
    Status(res, 404);
    return ordered_json();
  }

  // The file at path below --files; false when there is none. A path with
  // an empty, "." or ".." segment never leaves the folder: it is not found.
  bool ServeFile(const std::string& path, httplib::Response& res, bool truncate) const {
    // An empty path would name the folder itself.
    if (config_.filesDir.empty() || path.empty()) return false;
    size_t start = 0;
    // Checks each slash-separated segment, including the last one, which ends at the end of the
    // string. A trailing slash leaves an empty last segment and is refused. For a/../b the
    // segments are a, .. and b, and the check fails at the second.
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string segment = path.substr(start, end - start);
      if (segment.empty() || segment == "." || segment == "..") return false;
      // After the last segment, start becomes size + 1, which ends the loop.
      start = end + 1;
    }
    const std::string file = config_.filesDir + "/" + path;
    std::ifstream in(file, std::ios::binary);
    struct stat info {};
    // stat makes sure the path is a regular file, since opening an ifstream does not rule out a
    // folder.
    if (!in || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Shared, so the content provider below still has the bytes when it runs after this function
    // has returned.
    auto content = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!truncate) {
      res.set_content(*content, "application/octet-stream");
      return true;
    }
    // The full size is announced as the length while only half is ever written.
    res.set_content_provider(content->size(), "application/octet-stream",
                             [content](size_t offset, size_t length, httplib::DataSink& sink) {
                               // For a 10-byte file, half is 5: the first call writes bytes 0 to
                               // 4, and any call at offset 5 or later returns false, which ends
                               // the connection.
                               const size_t half = content->size() / 2;
                               if (offset >= half) return false;  // the connection ends here
                               sink.write(content->data() + offset, std::min(length, half - offset));
                               return true;
                             });
    return true;
  }

  ordered_json Token(const httplib::Request& req) {
    const std::string grant = req.get_param_value("grant_type");
    // The client id and secret are checked before the grant type, so bad credentials get 401
    // whatever grant is asked for.
    if (req.get_param_value("client_id") != config_.clientId ||
        req.get_param_value("client_secret") != config_.clientSecret)
      return Refusal(401, "客户端认证失败");

    std::string scope;
    // Held to the end of the function, covering both token maps and NewToken's generator.
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // refresh_token is matched without regard to case; the two api grants must match exactly.
    if (EqualsNoCase(grant, "refresh_token")) {
      auto it = refreshTokens_.find(req.get_param_value("refresh_token"));
      if (it == refreshTokens_.end() || it->second.expiry <= now) return Refusal(401, "refreshToken无效或已过期");
      scope = it->second.scope;
      // A refresh token works once: it is erased here, and a new one with the old scope is issued
      // below.
      refreshTokens_.erase(it);
    } else if (grant == "api_pharmacy" || grant == "api_business") {
      // The api grants also need the configured userId, and the scope follows the grant's name.
      if (req.get_param_value("userId") != config_.userId) return Refusal(401, "用户不存在");
      scope = grant == "api_pharmacy" ? "pharmacy" : "business";
    } else {
      return Refusal(400, "不支持的授权类型");
    }

    // Every grant issues a fresh access and refresh pair. Earlier tokens stay valid until they
    // expire or a reset clears them.
    const std::string access = NewToken(), refresh = NewToken();
    const Clock::time_point accessExpiry = now + std::chrono::seconds(config_.tokenLifetime);
    const Clock::time_point refreshExpiry = now + std::chrono::seconds(config_.refreshLifetime);
    tokens_[access] = {accessExpiry, scope};
    refreshTokens_[refresh] = {refreshExpiry, scope};

    ordered_json answer;
    answer["code"] = 0;
    answer["success"] = true;
    answer["msg"] = "操作成功";
    answer["data"]["value"] = access;
    // Expirations go out as local date-time texts, not as seconds.
    answer["data"]["expiration"] = LocalText(accessExpiry);
    answer["data"]["refreshToken"]["value"] = refresh;
    answer["data"]["refreshToken"]["expiration"] = LocalText(refreshExpiry);
    answer["data"]["extras"]["userId"] = config_.userId;
    answer["data"]["extras"]["userName"] = config_.userName;
    return answer;
  }

  ordered_json Push(const std::string& path, const httplib::Request& req) {
    // A request without the header gets 401 before the lock is taken.
    if (!req.has_header("token")) return Refusal(401, "缺少token");
    {
      std::lock_guard lock(mutex_);
      auto it = tokens_.find(req.get_header_value("token"));
      // Expiry is checked at request time against the stored instant, so changing tokenLifetime
      // through config affects only tokens issued afterwards.
      if (it == tokens_.end() || it->second.expiry <= Clock::now()) return Refusal(401, "token无效或已过期");
      // The token's scope must be the path's first segment: a business token on
      // pharmacy/pushPharmacyStock gets 403.
      if (path.rfind(it->second.scope + "/", 0) != 0) return Refusal(403, "token无权访问该接口");
    }
    // With exceptions off, bad JSON parses to a discarded value instead of throwing.
    const ordered_json body = ordered_json::parse(req.body, nullptr, false);
    // A scalar such as 5 or "x" is refused as well.
    if (body.is_discarded() || !(body.is_array() || body.is_object()))
      return Refusal(400, "请求参数不是有效的JSON");
    ordered_json answer;
    answer["code"] = 0;
    answer["success"] = true;
    answer["msg"] = "操作成功";
    // data reports how many items came: the array's length, or 1 for an object. An empty array
    // gives 0.
    answer["data"] = body.is_array() ? body.size() : 1;
    return answer;
  }

  // 32 hex digits drawn from the shared generator; Token calls this while holding the mutex.
  std::string NewToken() {
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += hex[random_() % 16];
    return token;
  }

  // The standing "refuse-codes" rule that refuses this request, if any.
  std::optional<Script> UnknownCodes(const std::string& path, const std::string& body) {
    std::lock_guard lock(mutex_);
    // Parsing is skipped when no rule stands.
    if (refusals_.empty()) return std::nullopt;
    // A body that is not JSON parses to a discarded value, which holds no codes.
    const ordered_json parsed = ordered_json::parse(body, nullptr, false);
    // Rules are tried in the order they were added, and the first match decides. A rule whose path
    // is * applies to every path.
    for (const Script& rule : refusals_)
      if ((rule.path == path || rule.path == "*") && HoldsCode(parsed, rule.codes)) return rule;
    return std::nullopt;
  }

  Script NextScript(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The exact path's queue is tried before the * queue, so a path-specific script outranks the
    // wildcard.
    for (const std::string& key : {path, std::string("*")}) {
      auto it = scripts_.find(key);
      // An emptied queue left in the map is skipped just like a missing one.
      if (it == scripts_.end() || it->second.empty()) continue;
      Script script = it->second.front();
      // The returned copy keeps its original times, and the countdown runs on the queued one. A
      // script with times 2 answers two requests and is then removed. One with times 0 is never
      // popped, so scripts queued after it on that path are never reached.
      if (script.times > 0 && --it->second.front().times == 0) it->second.pop_front();
      return script;
    }
    // With nothing scripted, a default Script answers in accept mode.
    return Script{};
  }

  void Record(const std::string& path, const httplib::Request& req) {
    ordered_json entry;
    entry["method"] = req.method;
    entry["path"] = path;
    const size_t q = req.target.find('?');
    // The raw query text is kept beside the parsed params, so its encoding can be checked.
    entry["query"] = q == std::string::npos ? "" : req.target.substr(q + 1);
    entry["target"] = req.target;
    entry["params"] = ordered_json::object();
    for (const auto& [name, value] : req.params) entry["params"][name] = value;
    entry["headers"] = ordered_json::object();
    for (const auto& [name, value] : req.headers) {
      // The connection details httplib adds as headers are left out.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      auto& slot = entry["headers"][name];
      // Repeated headers are joined into one value with a comma and a space.
      slot = slot.is_string() ? slot.get<std::string>() + ", " + value : value;
    }
    entry["body"] = req.body;
    // Flags bodies that are not UTF-8, such as GBK text, which Dump shows only with replacement
    // characters.
    entry["bodyIsUtf8"] = IsUtf8(req.body);
    entry["time"] = LocalText(Clock::now());

    // The entry is built outside the lock; only the shared list and the file are touched under it.
    std::lock_guard lock(mutex_);
    requests_.push_back(entry);
    if (record_.is_open()) {
      // One JSON line per request, flushed at once so a reader sees it while the simulator is
      // still running.
      record_ << Dump(entry) << '\n';
      record_.flush();
    }
  }

  void Control(const std::string& what, const httplib::Request& req, httplib::Response& res) {
    if (what == "requests" && req.method == "GET") {
      // An optional path parameter keeps only the entries with exactly that path, given without
      // its leading slash.
      const std::string only = req.get_param_value("path");
      ordered_json list = ordered_json::array();
      std::lock_guard lock(mutex_);
      for (const auto& entry : requests_)
        if (only.empty() || entry["path"] == only) list.push_back(entry);
      return Json(res, list);
    }
    if (what == "reset" && req.method == "POST") {
      // {"keepTokens":true} keeps the issued tokens, as a restart of the test's view only.
      const ordered_json body = ordered_json::parse(req.body, nullptr, false);
      // A missing, non-JSON or non-object body resets everything, tokens included.
      const bool keepTokens = body.is_object() && body.value("keepTokens", false);
      std::lock_guard lock(mutex_);
      scripts_.clear();
      refusals_.clear();
      requests_.clear();
      // Only the token maps can be kept; scripts, refusals and the request list are always
      // cleared.
      if (!keepTokens) {
        tokens_.clear();
        refreshTokens_.clear();
      }
      return Json(res, {{"ok", true}});
    }
    if (what == "script" && req.method == "POST") return AddScripts(req, res);
    if (what == "config" && req.method == "POST") {
      const ordered_json body = ordered_json::parse(req.body, nullptr, false);
      if (!body.is_object()) return ControlError(res, "body must be a JSON object");
      std::lock_guard lock(mutex_);
      // A field that is absent keeps its current value. A field of the wrong type makes value
      // throw, and the server's exception handler turns that into a 500.
      config_.tokenLifetime = body.value("tokenLifetime", config_.tokenLifetime);
      config_.refreshLifetime = body.value("refreshLifetime", config_.refreshLifetime);
      config_.userName = body.value("userName", config_.userName);
      return Json(res, {{"ok", true}});
    }
    // Unknown control names and wrong methods get 404.
    Status(res, 404);
  }

  static void ControlError(httplib::Response& res, const std::string& message) {
    res.status = 400;
    Json(res, {{"ok", false}, {"error", message}});
  }

  void AddScripts(const httplib::Request& req, httplib::Response& res) {
    ordered_json body = ordered_json::parse(req.body, nullptr, false);
    // A single script object is treated as a one-item array.
    if (body.is_object()) body = ordered_json::array({body});
    if (!body.is_array()) return ControlError(res, "body must be a script object or an array of them");
    std::vector<std::pair<std::string, Script>> parsed;
    // Every item is checked before any is stored, so one bad item rejects the whole request and
    // nothing is queued.
    for (const auto& item : body) {
      if (!item.is_object() || !item.contains("path") || !item["path"].is_string())
        return ControlError(res, "every script needs a \"path\"");
      Script script;
      try {
        script.mode = item.value("mode", script.mode);
        if (item.contains("code")) script.code = item["code"];
        script.msg = item.value("msg", script.msg);
        // value throws when the field's type does not fit the default's, and the catch below
        // reports that as a 400.
        script.times = item.value("times", 0);
        script.delayMs = item.value("delayMs", 0L);
        script.status = item.value("status", 200);
        script.body = item.value("body", std::string());
        if (item.contains("codes"))
          for (const auto& code : item.at("codes")) script.codes.insert(code.get<std::string>());
      } catch (const std::exception& e) {
        return ControlError(res, e.what());
      }
      if (!kModes.count(script.mode)) return ControlError(res, "unknown mode: " + script.mode);
      // For delay, a missing or non-positive delayMs may be given as ms instead.
      if (script.mode == "delay" && script.delayMs <= 0) script.delayMs = item.value("ms", 0L);
      if (script.mode == "refuse-codes" && script.codes.empty())
        return ControlError(res, "refuse-codes needs \"codes\": an array of document codes");
      std::string path = item["path"].get<std::string>();
      // Stored without its leading slash to match the keys Serve looks up.
      if (!path.empty() && path[0] == '/') path.erase(0, 1);
      parsed.emplace_back(path, script);
    }
    std::lock_guard lock(mutex_);
    for (auto& [path, script] : parsed) {
      // A rule about documents stays until reset, beside the answers queued
      // for the next requests: it neither waits for them nor holds them up.
      if (script.mode == "refuse-codes") {
        // The rule keeps its own path because refusals_ is a single list for all paths.
        script.path = path;
        refusals_.push_back(script);
      } else {
        // Other modes queue up per path in the order received.
        scripts_[path].push_back(script);
      }
    }
    // Reports how many scripts were accepted.
    Json(res, {{"ok", true}, {"scripts", parsed.size()}});
  }

  Config config_;
  std::mutex mutex_;
  // Seeded once from random_device and drawn from only under the mutex.
  std::mt19937_64 random_{std::random_device{}()};
  std::map<std::string, Grant> tokens_;
  std::map<std::string, Grant> refreshTokens_;
  // Per-path queues; the key * holds scripts for any path and is tried after the exact path.
  std::map<std::string, std::deque<Script>> scripts_;
  std::vector<Script> refusals_;  // standing "refuse-codes" rules
  std::vector<ordered_json> requests_;
  std::ofstream record_;
};

// The platform's side of each API request once it was answered: the request,
// when it came and when the answer left, and the answer (or that the
// connection was dropped). A soak's checker reads what the platform accepted
// from it.
class AnswerLog {
 public:
  // Opened for appending; an empty file name leaves the log off.
  explicit AnswerLog(const std::string& file) {
    if (!file.empty()) out_.open(file, std::ios::app | std::ios::binary);
  }
  void Write(const httplib::Request& req, const httplib::Response& res, Clock::time_point received) {
    // Control requests are not logged.
    if (!out_.is_open() || req.path.rfind("/__sim/", 0) == 0) return;
    const auto ms = [](Clock::time_point t) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    ordered_json entry;
    entry["method"] = req.method;
    // The path is stored without its leading slash, like the platform's own record.
    entry["path"] = req.path.size() > 0 && req.path[0] == '/' ? req.path.substr(1) : req.path;
    entry["body"] = req.body;
    entry["receivedMs"] = ms(received);
    entry["answeredMs"] = ms(Clock::now());
    // The status stays unset until the server sends the answer: 200 then.
    const bool dropped = res.status == -1 && res.body.empty();
    entry["dropped"] = dropped;
    // A dropped request is logged with status 0. An unset status with a body counts as 200.
    entry["status"] = dropped ? 0 : res.status == -1 ? 200 : res.status;
    entry["answer"] = res.body;
    std::lock_guard lock(mutex_);
    // Serialized so that lines from concurrent requests do not interleave.
    out_ << Dump(entry) << '\n';
    out_.flush();
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

// Returns false for help, an unknown option, a missing or unparsable value, or a port outside 0 to
// 65535, and main then prints the usage.
bool ParseArgs(int argc, char** argv, Config& config) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return false;
    if (arg == "--exit-with-parent") {
      // A test that crashes must not leave its simulator holding ctest's pipes.
      const pid_t parent = getppid();
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, getppid has already changed and the run is
      // refused, since the death signal would never come.
      if (getppid() != parent) return false;
      continue;
    }
    static const std::set<std::string> known = {"--port",      "--record",         "--client-id",
                                                "--client-secret", "--user-id",    "--user-name",
                                                "--token-lifetime", "--refresh-lifetime", "--files",
                                                "--answers"};
    if (!known.count(arg)) {
      std::cerr << "platform-sim: unknown option " << arg << "\n";
      return false;
    }
    if (i + 1 >= argc) {
      std::cerr << "platform-sim: " << arg << " needs a value\n";
      return false;
    }
    // stoi and stol throw on text that does not start with a number, but accept trailing text
    // after the digits: "80x" gives port 80.
    const std::string value = argv[++i];
    try {
      if (arg == "--port") config.port = std::stoi(value);
      else if (arg == "--record") config.recordFile = value;
      else if (arg == "--client-id") config.clientId = value;
      else if (arg == "--client-secret") config.clientSecret = value;
      else if (arg == "--user-id") config.userId = value;
      else if (arg == "--user-name") config.userName = value;
      else if (arg == "--token-lifetime") config.tokenLifetime = std::stol(value);
      else if (arg == "--files") config.filesDir = value;
      else if (arg == "--answers") config.answersFile = value;
      else config.refreshLifetime = std::stol(value);
    } catch (const std::exception&) {
      std::cerr << "platform-sim: bad value for " << arg << ": " << value << "\n";
      return false;
    }
  }
  // Port 0 is allowed, and main then binds any free port.
  return config.port >= 0 && config.port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  if (!ParseArgs(argc, argv, config)) {
    // Exit code 2 means a usage error; 1 means the port could not be bound.
    std::cerr << kUsage;
    return 2;
  }

  // SIGINT and SIGTERM are taken by one thread that stops the server; every
  // other thread inherits the blocked mask.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Done before the server and the signal thread exist, so no thread is left without the blocked
  // mask.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Platform platform(config);
  AnswerLog answers(config.answersFile);
  httplib::Server server;
  // Each request passes through the platform and is then written to the answer log with its
  // arrival time, before the server sends the answer.
  auto serve = [&platform, &answers](const httplib::Request& req, httplib::Response& res) {
    const Clock::time_point received = Clock::now();
    platform.Serve(req, res);
    answers.Write(req, res, received);
  };
  // Every path of these four methods goes to the one handler, and the platform sorts them out.
  server.Get(".*", serve);
  server.Post(".*", serve);
  server.Put(".*", serve);
  server.Delete(".*", serve);
  // An exception that escapes a handler is answered with 500 and the same body Status(500) gives.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("{\"status\":500}", "application/json");
  });

  const char* host = "127.0.0.1";
  int port = config.port;
  if (port == 0) {
    // With port 0, the system picks a free port, and the line printed below tells the caller which
    // one.
    port = server.bind_to_any_port(host);
    if (port <= 0) port = -1;
  } else if (!server.bind_to_port(host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::cerr << "platform-sim: cannot listen on " << host << ":" << config.port << "\n";
    return 1;
  }

  // Lets main tell whether the server stopped because of a signal.
  std::atomic<bool> stopping{false};
  std::thread signalThread([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    stopping = true;
    server.stop();
  });

  std::printf("listening on %s:%d\n", host, port);
  std::fflush(stdout);
  const bool ok = server.listen_after_bind();
  // SIGTERM is blocked in every thread, so this signal is taken only by sigwait, which lets the
  // thread end and be joined.
  if (!stopping) kill(getpid(), SIGTERM);  // wake the signal thread
  signalThread.join();
  // A stop by signal counts as success even when listen returned false.
  return ok || stopping ? 0 : 1;
}
