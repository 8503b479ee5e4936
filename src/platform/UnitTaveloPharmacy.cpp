/*
 * Implements the platform client on top of HttpExchange. GetToken and PostJson check their inputs,
 * run one exchange and hand the reply to ReadAnswer, which turns every outcome into a single JSON
 * object text. RenewToken uses the stored expiry times to choose between doing nothing, refreshing
 * and authorizing again, then parses that text and writes the new token fields into the record.
 * The endpoint functions are generated by a macro over PostToEndpoint. Credentials and tokens are
 * masked before they reach a day log.
 */
#include "platform/UnitTaveloPharmacy.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "model/SqlText.h"
#include "util/DayLog.h"
#include "platform/HttpExchange.h"
#include "util/Clock.h"

namespace tavelo {

using nlohmann::ordered_json;

namespace {

constexpr const char* kMasked = "***";

}  // namespace

std::string DumpJson(const ordered_json& value) {
  // Produces compact output with non-ASCII characters written as themselves. Invalid UTF-8 is
  // replaced with the replacement character instead of throwing.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

namespace {

constexpr auto Dump = &DumpJson;

// A local envelope carries no "success" member, so IsAccepted never passes it.
ordered_json LocalEnvelope(const std::string& msg) {
  ordered_json envelope;
  envelope["code"] = -1;
  envelope["msg"] = msg;
  return envelope;
}

// A failed exchange: the message of what failed and the HTTP status, with the
// platform's fixed texts for 500 and 404.
std::string FailureEnvelope(const std::string& message, long status) {
  ordered_json envelope = LocalEnvelope(message);
  // A status of 0 or below, meaning no HTTP answer was read, becomes "-1". For example, a 503
  // keeps its message and gets "503".
  envelope["_COMMON_CODE_"] = status > 0 ? std::to_string(status) : std::string("-1");
  if (status == 500) {
    envelope["msg"] = "服务错误！请稍等后，再测试！";
    envelope["_COMMON_CODE_"] = "500";
  } else if (status == 404) {
    envelope["msg"] = "未能连接主服务器,查看网络连接！";
    envelope["_COMMON_CODE_"] = "404";
  }
  return Dump(envelope);
}

enum class Outcome { kAccepted, kRefused, kFailed };

// Steps shared by GET and POST once the exchange is over: a "code" whose text
// is "0" passes the answer through, anything else becomes a local envelope.
std::string ReadAnswer(const HttpReply& reply, Outcome& outcome) {
  // Starts as failed; only a parsed object marks the outcome accepted or refused.
  outcome = Outcome::kFailed;
  // For example, an unresolved host gives {"code":-1,"msg":"Could not resolve
  // host","_COMMON_CODE_":"-1"}.
  if (!reply.transferred) return FailureEnvelope(reply.error, reply.status);
  if (reply.status < 200 || reply.status > 299) {
    const std::string message =
        reply.statusLine.empty() ? "HTTP status " + std::to_string(reply.status) : reply.statusLine;
    return FailureEnvelope(message, reply.status);
  }
  try {
    const ordered_json answer = ordered_json::parse(reply.body);
    // Parse errors and non-object answers both land in the catch below and become failure
    // envelopes.
    if (!answer.is_object()) throw std::runtime_error("platform answer is not a JSON object: " + reply.body);
    // MemberText gives "0" both for the string "0" and for the number 0, so either form is
    // accepted.
    if (MemberText(answer, "code") == "0") {
      outcome = Outcome::kAccepted;
      return Dump(answer);
    }
    outcome = Outcome::kRefused;
    // On refusal, only the platform's msg is kept and the code is replaced with -1.
    return Dump(LocalEnvelope(MemberText(answer, "msg")));
  } catch (const std::exception& e) {
    return FailureEnvelope(e.what(), reply.status);
  }
}


// Throws on text that does not parse; RenewToken catches it and returns false.
TimePoint ReadExpiry(const std::string& text) {
  TimePoint t;
  if (!ParseLocalDateTime(text, t)) throw std::runtime_error("\"" + text + "\" is not a valid date and time");
  return t;
}

const ordered_json& ObjectMember(const ordered_json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_object())
    throw std::runtime_error(std::string("token answer: \"") + name + "\" is not an object");
  return *it;
}

}  // namespace

// The access and refresh tokens are bearer secrets: a day log keeps the rest
// of a token answer but not them.
std::string MaskTokens(ordered_json answer) {
  // The access token is data.value. data.refreshToken is masked as its "value" member when it is
  // an object, or masked whole otherwise.
  auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    if (data->contains("value")) (*data)["value"] = kMasked;
    auto refresh = data->find("refreshToken");
    if (refresh != data->end()) {
      if (refresh->is_object()) {
        if (refresh->contains("value")) (*refresh)["value"] = kMasked;
      } else {
        *refresh = kMasked;
      }
    }
  }
  return Dump(answer);
}

std::string MemberText(const ordered_json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // Whole floats below 1e15 print without a fraction, for example 3.0 gives "3". Other values go
    // through Dump, so 2.5 gives "2.5", 7 gives "7" and an object gives its compact JSON.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
      return std::to_string(static_cast<long long>(d));
  }
  return Dump(*it);
}

bool IsAccepted(const ordered_json& answer) {
  if (!answer.is_object()) return false;
  auto success = answer.find("success");
  // The "success" member must be the boolean true; the string "true" or the number 1 fails.
  if (success == answer.end() || !success->is_boolean() || !success->get<bool>()) return false;
  auto code = answer.find("code");
  if (code == answer.end()) return false;
  if (code->is_number_integer() || code->is_number_unsigned()) return code->get<long long>() == 0;
  if (code->is_number_float()) return code->get<double>() == 0.0;
  if (code->is_string()) {
    const std::string text = code->get<std::string>();
    long long value = 1;
    const char* first = text.data();
    const char* last = first + text.size();
    // The whole text must parse as an integer equal to 0. For example, "0" and "00" pass, while "
    // 0", "0 " and "" fail.
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && value == 0;
  }
  return false;
}

bool IsAccepted(const std::string& envelope) {
  // Parses without exceptions; invalid JSON comes back as a discarded value.
  const ordered_json answer = ordered_json::parse(envelope, nullptr, false);
  return !answer.is_discarded() && IsAccepted(answer);
}

std::string GetToken(const std::string& baseUrl, const std::string& clientId, const std::string& clientSecret,
                     const std::string& grantType, const std::string& grantValue, const TransportOptions& options) {
  if (IsBlank(baseUrl)) return Dump(LocalEnvelope("get请求地址 url不能为空"));
  if (IsBlank(clientId) || IsBlank(clientSecret) || IsBlank(grantType) || IsBlank(grantValue))
    return Dump(LocalEnvelope("请求参数为json字符串"));

  // Each value is encoded on its own so that "+", "&" or "=" in a secret
  // reach the platform as they are.
  const bool refresh = EqualsNoCase(grantType, kGrantRefresh);
  auto address = [&](const std::string& secret, const std::string& value) {
    // The base address is encoded as a whole, while each value is encoded separately. The logged
    // variant passes "***" as the secret and as the value.
    return EncodeAddress(baseUrl + "oauth/token") + "?client_id=" + EncodeQueryValue(clientId) +
           "&client_secret=" + secret + "&grant_type=" + EncodeQueryValue(grantType) +
           (refresh ? "&refresh_token=" : "&userId=") + value;
  };
  const std::string url = address(EncodeQueryValue(clientSecret), EncodeQueryValue(grantValue));
  // The day log gets the address without the secret, the user id or the refresh token.
  const std::string logged = address(kMasked, kMasked);

  try {
    Outcome outcome;
    // This is a GET with no body and no token header.
    std::string result = ReadAnswer(HttpExchange(url, nullptr, "", options), outcome);
    // The masked address is logged on any outcome that is not accepted, transport failures
    // included.
    if (outcome != Outcome::kAccepted) WriteErrorLog(logged);
    return result;
  } catch (const std::exception& e) {
    WriteErrorLog(logged);
    return FailureEnvelope(e.what(), -1);
  }
}

std::string PostJson(const std::string& url, const std::string& body, const std::string& token,
                     const TransportOptions& options) {
  if (IsBlank(url)) return Dump(LocalEnvelope("post请求地址 url不能为空"));
  if (IsBlank(body)) return Dump(LocalEnvelope("请求参数为json字符串"));
  try {
    // The body is UTF-8 already and goes out byte for byte.
    Outcome outcome;
    // Only a refusal by the platform logs the body. Transport and status failures return their
    // envelope without logging here.
    std::string result = ReadAnswer(HttpExchange(EncodeAddress(url), &body, token, options), outcome);
    if (outcome == Outcome::kRefused) WriteErrorLog(body);
    return result;
  } catch (const std::exception& e) {
    return FailureEnvelope(e.what(), -1);
  }
}

bool RenewToken(TTaveloPlatform& platform, const std::string& grantType, const StatusSink& status,
                const TransportOptions& options) {
  using std::chrono::hours;
  using std::chrono::minutes;
  enum class Mode { kAuthorize, kRefresh, kReauthorize };

  const TimePoint now = Now();
  // For example, a token expiring at 12:00 is still used as is until 11:30. At 11:40 with a
  // refresh expiry of 20:00, 11:40 is before 17:00, so it refreshes. At 17:30 it authorizes again.
  Mode mode = Mode::kAuthorize;
  if (!platform.token.empty()) {
    if (now < platform.tokenExpiration - minutes(30)) return true;
    mode = now < platform.refreshExpiration - hours(3) ? Mode::kRefresh : Mode::kReauthorize;
  }

  auto show = [&](const std::string& text) {
    if (status) status(text);
  };
  try {
    const std::string result =
        mode == Mode::kRefresh
            ? GetToken(platform.platformUrl, platform.clientId, platform.clientSecret, kGrantRefresh,
                       platform.refreshToken, options)
            : GetToken(platform.platformUrl, platform.clientId, platform.clientSecret, grantType, platform.pharmacyId,
                       options);
    // GetToken always returns JSON text, but any exception here or below is still caught and
    // reported as a failure.
    const ordered_json answer = ordered_json::parse(result);

    if (IsAccepted(answer)) {
      WriteSuccessLog(std::string(mode == Mode::kRefresh ? "刷新token成功" : "获取授权成功") + MaskTokens(answer));
      // ObjectMember and ReadExpiry throw when data, refreshToken or an expiry is missing or
      // malformed; the catch below handles it.
      const ordered_json& data = ObjectMember(answer, "data");
      platform.token = MemberText(data, "value");
      platform.tokenExpiration = ReadExpiry(MemberText(data, "expiration"));
      const ordered_json& refreshToken = ObjectMember(data, "refreshToken");
      platform.refreshToken = MemberText(refreshToken, "value");
      platform.refreshExpiration = ReadExpiry(MemberText(refreshToken, "expiration"));
      return true;
    }

    WriteFailLog("获取授权失败" + MaskTokens(answer));
    show(MemberText(answer, "msg"));
    // A failed refresh sets the refresh expiry to now, so the next call reauthorizes. A failed
    // reauthorization clears both tokens, so the next call authorizes from scratch. A failed first
    // authorization leaves the record unchanged.
    if (mode == Mode::kRefresh) {
      platform.refreshExpiration = now;
    } else if (mode == Mode::kReauthorize) {
      platform.token.clear();
      platform.refreshToken.clear();
    }
    return false;
  } catch (const std::exception& e) {
    WriteErrorLog(e.what());
    show(e.what());
    return false;
  }
}

std::string PostToEndpoint(const std::string& baseUrl, const char* path, const std::string& body,
                           const std::string& token, const TransportOptions& options) {
  // A blank base address is answered here, without a request, before PostJson adds the path.
  if (IsBlank(baseUrl)) return Dump(LocalEnvelope("下载网址不能为空"));
  return PostJson(baseUrl + path, body, token, options);
}

// For example, pushPharmacyStock posts to baseUrl + "pharmacy/pushPharmacyStock".
#define TAVELO_PHARMACY_ENDPOINT(name)                                                                   \
  std::string name(const std::string& baseUrl, const std::string& body, const std::string& token,       \
                   const TransportOptions& options) {                                                  \
    return PostToEndpoint(baseUrl, "pharmacy/" #name, body, token, options);                            \
  }

TAVELO_PHARMACY_ENDPOINT(pushPharmacyMedicine)
TAVELO_PHARMACY_ENDPOINT(getPharmacyPushStatus)
TAVELO_PHARMACY_ENDPOINT(pushPharmacyStock)
TAVELO_PHARMACY_ENDPOINT(pushPharmacyStockin)
TAVELO_PHARMACY_ENDPOINT(pushPharmacyReturned)
TAVELO_PHARMACY_ENDPOINT(pushPharmacyOrder)
TAVELO_PHARMACY_ENDPOINT(pushPharmacyOrderReturned)

#undef TAVELO_PHARMACY_ENDPOINT

}  // namespace tavelo
