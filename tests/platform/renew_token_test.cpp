// The token state machine of RenewToken, with a controlled clock, against
// the local platform.
#include <optional>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::testing {
namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::minutes;

// Builds a successful token answer in the platform's shape. The arguments are spliced in
// unescaped, so they must not contain quotes.
std::string TokenAnswer(const std::string& value, const std::string& expiration, const std::string& refresh,
                        const std::string& refreshExpiration) {
  return R"({"code":0,"success":true,"msg":"操作成功","data":{"value":")" + value + R"(","expiration":")" +
         expiration + R"(","refreshToken":{"value":")" + refresh + R"(","expiration":")" + refreshExpiration +
         R"("},"extras":{"userName":"演示大药房"}}})";
}

// These literals must agree with PlatformSim's kClientId, kClientSecret and kUserId, which
// Configure copies into the record, because the queries are compared verbatim. kRefreshQuery
// carries the "R1" that Hold stores.
const std::string kCredentials = "client_id=tavelo-test&client_secret=tavelo-secret";
const std::string kRefreshQuery = kCredentials + "&grant_type=refresh_token&refresh_token=R1";
std::string AuthorizeQuery(const std::string& grant) { return kCredentials + "&grant_type=" + grant + "&userId=10001"; }

class RenewTokenTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // Configure reads sim.baseUrl(), so it runs after the base fixture's SetUp.
    Configure();
  }

  // A record with the credentials and no token.
  void Configure() {
    // Assigning a default record first drops any token and refresh token left by an earlier case.
    platform = TTaveloPlatform{};
    platform.platformUrl = sim.baseUrl();
    platform.clientId = PlatformSim::kClientId;
    platform.clientSecret = PlatformSim::kClientSecret;
    platform.pharmacyId = PlatformSim::kUserId;
  }

  // A held token "T1"/"R1" expiring at kExpiry / refreshExpiration.
  void Hold(TimePoint refreshExpiration) {
    platform.token = "T1";
    platform.tokenExpiration = kExpiry;
    platform.refreshToken = "R1";
    platform.refreshExpiration = refreshExpiration;
  }

  void ScriptToken(const std::string& answer) {
    // One-shot: only the next oauth/token request gets this exact body, and later ones get the
    // sim's usual answer.
    sim.Script({{"path", "oauth/token"}, {"mode", "raw"}, {"body", answer}, {"times", 1}});
  }

  // Queries of the token requests received since the last reset.
  std::vector<std::string> TokenQueries() {
    std::vector<std::string> queries;
    // Only oauth/token requests are kept, and sim.Reset() clears them between cases, so each case
    // sees only its own.
    for (const auto& r : sim.Requests("oauth/token")) queries.push_back(r["query"].get<std::string>());
    return queries;
  }

  bool Renew(const std::string& grant = "api_pharmacy") {
    // Status messages are collected so tests can check that a success reports none and a failure
    // reports exactly one.
    return RenewToken(platform, grant, [this](const std::string& s) { statuses.push_back(s); });
  }

  // All case times are built relative to this fixed local expiry.
  static inline const TimePoint kExpiry = Local(2030, 1, 1, 12, 0, 0);
  TTaveloPlatform platform;
  std::vector<std::string> statuses;
};

TEST_F(RenewTokenTest, StateDecidesWhatIsSent) {
  const std::string answer = TokenAnswer("T2", "2030-02-01 08:00:00", "R2", "2030-03-01 08:05:09");
  // The success log must hold the answer with the token and refresh values masked as "***".
  const std::string logged = TokenAnswer("***", "2030-02-01 08:00:00", "***", "2030-03-01 08:05:09");
  struct Case {
    const char* name;
    bool holdToken;
    TimePoint now;
    TimePoint refreshExpiration;
    const char* grant;
    std::optional<std::string> query;  // none: nothing is sent
    const char* label;
  } cases[] = {
      {"31 minutes left: fresh", true, kExpiry - minutes(31), kExpiry + hours(24), "api_pharmacy", std::nullopt, ""},
      {"30 minutes left: stale", true, kExpiry - minutes(30), kExpiry + hours(24), "api_pharmacy", kRefreshQuery,
       "刷新token成功"},
      {"29 minutes left, refresh good for 3h01", true, kExpiry - minutes(29), kExpiry - minutes(29) + minutes(181),
       "api_pharmacy", kRefreshQuery, "刷新token成功"},
      {"refresh good for exactly 3h", true, kExpiry - minutes(29), kExpiry - minutes(29) + hours(3), "api_pharmacy",
       AuthorizeQuery("api_pharmacy"), "获取授权成功"},
      {"refresh good for 2h59", true, kExpiry - minutes(29), kExpiry - minutes(29) + minutes(179), "api_business",
       AuthorizeQuery("api_business"), "获取授权成功"},
      {"everything expired", true, kExpiry + hours(240), kExpiry + hours(24), "api_pharmacy",
       AuthorizeQuery("api_pharmacy"), "获取授权成功"},
      {"no token", false, kExpiry - hours(240), kExpiry + hours(24), "api_business", AuthorizeQuery("api_business"),
       "获取授权成功"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset();
    ScriptToken(answer);
    Hold(c.refreshExpiration);
    // With only the token cleared, R1 is still held, yet an authorization is expected.
    if (!c.holdToken) platform.token.clear();
    // Moves the controlled clock; the day log is read for that moment's day.
    At(c.now);
    const std::string successBefore = DayLog("SuccessLog_", c.now);

    EXPECT_TRUE(Renew(c.grant));

    if (!c.query) {
      EXPECT_TRUE(TokenQueries().empty());
      EXPECT_EQ(platform.token, "T1");
      EXPECT_EQ(platform.tokenExpiration, kExpiry);
      EXPECT_EQ(platform.refreshToken, "R1");
      EXPECT_EQ(platform.refreshExpiration, c.refreshExpiration);
      EXPECT_EQ(DayLog("SuccessLog_", c.now), successBefore);
      continue;
    }
    // Exactly one token request is sent, with the query the state calls for.
    EXPECT_EQ(TokenQueries(), std::vector<std::string>{*c.query});
    EXPECT_EQ(platform.token, "T2");
    // Expiration strings such as "2030-02-01 08:00:00" are read as local time.
    EXPECT_EQ(platform.tokenExpiration, Local(2030, 2, 1, 8, 0, 0));
    EXPECT_EQ(platform.refreshToken, "R2");
    EXPECT_EQ(platform.refreshExpiration, Local(2030, 3, 1, 8, 5, 9));
    // A success line is the local timestamp, a space, the label, the masked answer and CRLF.
    EXPECT_EQ(DayLog("SuccessLog_", c.now),
              successBefore + FormatLocalDateTime(c.now) + " " + c.label + logged + "\r\n");
  }
  EXPECT_TRUE(statuses.empty());
}

TEST_F(RenewTokenTest, FailuresMoveTheStateOn) {
  struct Case {
    const char* name;
    bool holdToken;
    TimePoint now;
    json script;
    const char* msg;
    std::string firstQuery;
  } cases[] = {
      {"refresh refused", true, kExpiry - minutes(29), {{"mode", "refuse"}, {"code", 9}, {"msg", "刷新被拒绝"}},
       "刷新被拒绝", kRefreshQuery},
      {"refresh: server error", true, kExpiry - minutes(29), {{"mode", "http500"}}, "服务错误！请稍等后，再测试！",
       kRefreshQuery},
      {"re-authorization refused", true, kExpiry + hours(240), {{"mode", "refuse"}, {"code", 3}, {"msg", "账号停用"}},
       "账号停用", AuthorizeQuery("api_pharmacy")},
      {"first authorization refused", false, kExpiry, {{"mode", "refuse"}, {"code", 3}, {"msg", "账号停用"}},
       "账号停用", AuthorizeQuery("api_pharmacy")},
      {"accepted with success false", false, kExpiry, {{"mode", "success-false"}, {"msg", "未开通"}}, "未开通",
       AuthorizeQuery("api_pharmacy")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset();
    statuses.clear();
    Hold(kExpiry + hours(24));
    // For the no-token cases Configure drops what Hold stored, leaving credentials only.
    if (!c.holdToken) Configure();
    // Kept to compare which fields the failure changed.
    const TTaveloPlatform before = platform;
    At(c.now);
    const std::string failBefore = DayLog("FailLog_", c.now);
    json script = c.script;
    script["path"] = "oauth/token";
    script["times"] = 1;
    // One-shot, so the retry below gets the sim's usual answer.
    sim.Script(script);

    EXPECT_FALSE(Renew());
    // Exactly one status per failure: the platform's msg, or the fixed text scripted for an HTTP
    // 500.
    EXPECT_EQ(statuses, std::vector<std::string>{c.msg});
    const std::string failLog = DayLog("FailLog_", c.now).substr(failBefore.size());
    // The failure log entry starts with the timestamp, a space, CRLF and the label, then the
    // answer as JSON.
    const std::string head = FormatLocalDateTime(c.now) + " \r\n获取授权失败";
    ASSERT_EQ(failLog.substr(0, head.size()), head);
    EXPECT_EQ(J(failLog.substr(head.size()))["msg"], c.msg);

    // Cases that sent the refresh query failed a refresh. Others with a token held failed a
    // re-authorization.
    const bool wasRefresh = c.firstQuery == kRefreshQuery;
    const bool wasReauthorize = c.holdToken && !wasRefresh;
    // A failed re-authorization clears the token and refresh token. A failed refresh instead sets
    // the refresh expiration to now. The token expiration never changes on failure.
    EXPECT_EQ(platform.token, wasReauthorize ? "" : before.token);
    EXPECT_EQ(platform.refreshToken, wasReauthorize ? "" : before.refreshToken);
    EXPECT_EQ(platform.tokenExpiration, before.tokenExpiration);
    EXPECT_EQ(platform.refreshExpiration, wasRefresh ? c.now : before.refreshExpiration);

    // The next call, at the same moment, authorizes afresh with the user id.
    EXPECT_TRUE(Renew());
    // Either way the next call must authorize: the token is empty, or the refresh token no longer
    // outlives now by 3 hours.
    EXPECT_EQ(TokenQueries(), (std::vector<std::string>{c.firstQuery, AuthorizeQuery("api_pharmacy")}));
    EXPECT_FALSE(platform.token.empty());
    EXPECT_NE(platform.token, "T1");
  }
}

TEST_F(RenewTokenTest, UnreadableTokenAnswerEndsTheCall) {
  struct Case {
    const char* name;
    std::string answer;
    std::string token;  // stored before the failure
    bool expirationStored;
  } cases[] = {
      {"no data", R"({"code":0,"success":true,"msg":"ok"})", "", false},
      {"expiration not a date", TokenAnswer("T2", "2030/02/01 08:00", "R2", "2030-03-01 08:00:00"), "T2", false},
      {"refresh token not an object",
       R"({"code":0,"success":true,"data":{"value":"T2","expiration":"2030-02-01 08:00:00","refreshToken":"R2"}})",
       "T2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset();
    statuses.clear();
    platform.token.clear();
    platform.tokenExpiration = {};
    ScriptToken(c.answer);
    // Without a time DayLog reads the current day's error log; the entry is expected to be the
    // fixture's kStamp, the status message and CRLF.
    const std::string errorBefore = DayLog("ErrorLog_");

    EXPECT_FALSE(Renew());
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_FALSE(statuses[0].empty());
    EXPECT_EQ(DayLog("ErrorLog_"), errorBefore + kStamp + statuses[0] + "\r\n");
    EXPECT_EQ(platform.token, c.token);
    EXPECT_EQ(platform.tokenExpiration, c.expirationStored ? Local(2030, 2, 1, 8, 0, 0) : TimePoint{});
    EXPECT_EQ(platform.refreshToken, "");
  }
}

TEST_F(RenewTokenTest, AuthorizeRefreshAndPushAgainstThePlatform) {
  // No script here: the sim issues real tokens that its push endpoint accepts.
  ASSERT_TRUE(Renew());
  const std::string first = platform.token, firstRefresh = platform.refreshToken;
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(IsAccepted(pushPharmacyStock(platform.platformUrl, "[{}]", platform.token)));

  // 29 minutes before expiry, with the refresh token still good for longer, Renew must refresh
  // using the token just issued.
  At(platform.tokenExpiration - minutes(29));
  ASSERT_TRUE(Renew());
  EXPECT_NE(platform.token, first);
  EXPECT_NE(platform.refreshToken, firstRefresh);
  EXPECT_TRUE(IsAccepted(pushPharmacyStock(platform.platformUrl, "[{}]", platform.token)));
  EXPECT_EQ(TokenQueries(),
            (std::vector<std::string>{AuthorizeQuery("api_pharmacy"),
                                      kCredentials + "&grant_type=refresh_token&refresh_token=" + firstRefresh}));

  // Bearer secrets never reach a day log.
  std::string logs = DayLog("SuccessLog_") + DayLog("SuccessLog_", Now());
  EXPECT_NE(logs.find("获取授权成功"), std::string::npos);
  EXPECT_NE(logs.find("刷新token成功"), std::string::npos);
  // The user name from extras is expected in the log, unlike any token or the client secret
  // checked below.
  EXPECT_NE(logs.find(PlatformSim::kUserName), std::string::npos);
  for (const std::string& secret : {first, firstRefresh, platform.token, platform.refreshToken,
                                    std::string(PlatformSim::kClientSecret)})
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace tavelo::testing
