// The platform client: token protocol, JSON POST transport with its result
// envelope, and the pharmacy-mode endpoints.
//
// GetToken, PostJson and every endpoint never throw and never return an empty
// text: whatever happens they return one JSON object text, either the
// platform's accepted answer or a local envelope {"code":-1,"msg":...}
// (plus "_COMMON_CODE_" after a failed exchange).
//
// Each exchange blocks the calling thread until the platform answered, the
// transport's time-outs ran out or its abort flag was set. They share no
// state, so several threads may call them at once; RenewToken changes only
// the record it is handed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/TaveloPlatform.h"

namespace tavelo {

// Time limits of one exchange; a time-out is a failed exchange like any other.
struct TransportOptions {
  long connectTimeoutSeconds = 15;
  long transferTimeoutSeconds = 300;  // the whole exchange, connect included
  // Set from any thread to end an exchange in progress (and every later
  // one) as a failed exchange; shared with whoever may ask for the stop.
  std::shared_ptr<const std::atomic<bool>> abort;
};

// Receives the text for the status field (RzFieldStatusMsg).
using StatusSink = std::function<void(const std::string&)>;

inline constexpr const char* kGrantPharmacy = "api_pharmacy";
inline constexpr const char* kGrantBusiness = "api_business";
inline constexpr const char* kGrantRefresh = "refresh_token";

// GET baseUrl + "oauth/token" with the credentials in the query.
// grantValue is the user id, or the refresh token for grant "refresh_token".
std::string GetToken(const std::string& baseUrl, const std::string& clientId, const std::string& clientSecret,
                     const std::string& grantType, const std::string& grantValue,
                     const TransportOptions& options = {});

// POST body (UTF-8 JSON text) to url; the "token" header only when token is not empty.
std::string PostJson(const std::string& url, const std::string& body, const std::string& token,
                     const TransportOptions& options = {});

// Keeps platform.token usable: nothing when it is fresh, else refresh or
// (re-)authorize with grantType and platform.pharmacyId. True when a usable
// token is held afterwards. Failures go to the day logs and to status.
bool RenewToken(TTaveloPlatform& platform, const std::string& grantType, const StatusSink& status = {},
                const TransportOptions& options = {});

// Compact, non-ASCII as itself: request bodies and logged answers alike. A
// byte sequence that is not UTF-8 must not stop an upload for good, so it is
// replaced rather than refused.
std::string DumpJson(const nlohmann::ordered_json& value);

// The callers' test of an answer: "code" read as an integer is 0 and
// "success" is true. A local envelope never passes.
bool IsAccepted(const nlohmann::ordered_json& answer);
// Same on the text; false when it is not JSON.
bool IsAccepted(const std::string& envelope);

// The answer as a day log may keep it: "value" and "refreshToken" of its
// data masked, as they are bearer secrets.
std::string MaskTokens(nlohmann::ordered_json answer);

// A member read as text: strings as they are, numbers in decimal, absent or null as "".
std::string MemberText(const nlohmann::ordered_json& object, const char* name);

// Pharmacy endpoints: POST baseUrl + "pharmacy/<name>". A blank baseUrl
// gives {"code":-1,"msg":"下载网址不能为空"} without a request.
std::string pushPharmacyMedicine(const std::string& baseUrl, const std::string& body, const std::string& token,
                                 const TransportOptions& options = {});
std::string getPharmacyPushStatus(const std::string& baseUrl, const std::string& body, const std::string& token,
                                  const TransportOptions& options = {});
std::string pushPharmacyStock(const std::string& baseUrl, const std::string& body, const std::string& token,
                              const TransportOptions& options = {});
std::string pushPharmacyStockin(const std::string& baseUrl, const std::string& body, const std::string& token,
                                const TransportOptions& options = {});
std::string pushPharmacyReturned(const std::string& baseUrl, const std::string& body, const std::string& token,
                                 const TransportOptions& options = {});
std::string pushPharmacyOrder(const std::string& baseUrl, const std::string& body, const std::string& token,
                              const TransportOptions& options = {});
std::string pushPharmacyOrderReturned(const std::string& baseUrl, const std::string& body, const std::string& token,
                                      const TransportOptions& options = {});

// The shared body of every endpoint operation.
std::string PostToEndpoint(const std::string& baseUrl, const char* path, const std::string& body,
                           const std::string& token, const TransportOptions& options);

}  // namespace tavelo
