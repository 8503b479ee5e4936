// The transport and the endpoints against the local platform.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/PlatformTestSupport.h"
#include "platform/UnitTaveloBusiness.h"
#include "platform/UnitTaveloPharmacy.h"

namespace tavelo::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Every request must send this exact User-Agent, and ExpectStandardHeaders compares it byte for
// byte.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/68.0.3440.106 "
    "Safari/537.36";

// Adds token and URL helpers on top of PlatformTest's fixed clock, private home and simulator.
class TransportTest : public PlatformTest {
 protected:
  // The call to at() throws when the answer has no data.value, so a refused token fails the test
  // instead of yielding an empty token.
  std::string Token(const char* grant) {
    const json answer = J(GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, grant,
                                   PlatformSim::kUserId));
    return answer.at("data").at("value").get<std::string>();
  }
  std::string OrderUrl() const { return sim.baseUrl() + "pharmacy/pushPharmacyOrder"; }
};

// The same three headers are expected on both the token GET and every POST.
void ExpectStandardHeaders(const ordered_json& request) {
  EXPECT_EQ(HeaderOf(request, "Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(HeaderOf(request, "User-Agent"), kUserAgent);
  EXPECT_EQ(HeaderOf(request, "Accept"), "application/json, text/html, */*");
}

// The grant value goes out as userId unless the grant type is refresh_token. That match ignores
// case ("Refresh_TOKEN"), but "refresh_tokens" still sends userId. The simulator accepts only the
// two api_ grants with these values. sim.Reset between cases keeps exactly one request to inspect.
TEST_F(TransportTest, TokenRequestPerGrant) {
  const std::string credentials = "client_id=tavelo-test&client_secret=tavelo-secret";
  struct Case {
    const char* grantType;
    const char* grantValue;
    std::string query;
    bool accepted;
  } cases[] = {
      {"api_pharmacy", "10001", credentials + "&grant_type=api_pharmacy&userId=10001", true},
      {"api_business", "10001", credentials + "&grant_type=api_business&userId=10001", true},
      {"refresh_token", "R1", credentials + "&grant_type=refresh_token&refresh_token=R1", false},
      {"Refresh_TOKEN", "R1", credentials + "&grant_type=Refresh_TOKEN&refresh_token=R1", false},
      {"refresh_tokens", "R1", credentials + "&grant_type=refresh_tokens&userId=R1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grantType);
    sim.Reset();
    const std::string result =
        GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, c.grantType, c.grantValue);
    EXPECT_EQ(IsAccepted(result), c.accepted) << result;
    const ordered_json requests = sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "GET");
    EXPECT_EQ(requests[0]["path"], "oauth/token");
    EXPECT_EQ(requests[0]["query"], c.query);
    EXPECT_EQ(requests[0]["body"], "");
    ExpectStandardHeaders(requests[0]);
    // The token GET never carries a token header, even though later POSTs do.
    EXPECT_FALSE(HeaderOf(requests[0], "token").has_value());
  }
}

// A successful exchange writes nothing to the error day log.
TEST_F(TransportTest, AcceptedTokenAnswerCarriesTokenAndAccountName) {
  const json answer = J(GetToken(sim.baseUrl(), PlatformSim::kClientId, PlatformSim::kClientSecret, "api_pharmacy",
                                 PlatformSim::kUserId));
  EXPECT_EQ(answer["code"], 0);
  EXPECT_EQ(answer["success"], true);
  EXPECT_FALSE(answer["data"]["value"].get<std::string>().empty());
  EXPECT_FALSE(answer["data"]["refreshToken"]["value"].get<std::string>().empty());
  TimePoint t;
  EXPECT_TRUE(ParseLocalDateTime(answer["data"]["expiration"].get<std::string>(), t));
  EXPECT_TRUE(ParseLocalDateTime(answer["data"]["refreshToken"]["expiration"].get<std::string>(), t));
  EXPECT_EQ(answer["data"]["extras"]["userName"], PlatformSim::kUserName);
  EXPECT_EQ(DayLog("ErrorLog_"), "");
}

// The simulator is started with this secret and user id, so it accepts the request only if both
// arrive unchanged. The expected query shows that +, &, = and / are percent-escaped, the space
// becomes %20 rather than +, and the Chinese text is sent as percent-escaped UTF-8.
TEST(TransportValues, ReservedAndChineseCharactersReachThePlatformIntact) {
  TempHome home;
  PlatformSim sim({"--client-secret", "a+b&c=d/e", "--user-id", "药店 01"});
  const std::string result = GetToken(sim.baseUrl(), PlatformSim::kClientId, "a+b&c=d/e", "api_pharmacy", "药店 01");
  EXPECT_TRUE(IsAccepted(result)) << result;
  const ordered_json requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"],
            "client_id=tavelo-test&client_secret=a%2Bb%26c%3Dd%2Fe&grant_type=api_pharmacy&userId="
            "%E8%8D%AF%E5%BA%97%2001");
}

// A refusal returns code -1 with the platform's own msg and logs the token address. In the logged
// query, client_secret and the grant value (userId or refresh_token) are replaced by ***, while
// client_id stays visible.
TEST_F(TransportTest, RefusedTokenRequestLogsTheAddressWithoutSecrets) {
  const std::string base = sim.baseUrl();
  struct Case {
    const char* secret;
    const char* grantType;
    const char* grantValue;
    std::string loggedQuery;
    const char* msg;
  } cases[] = {
      {"wrong-secret", "api_pharmacy", "10001", "client_id=tavelo-test&client_secret=***&grant_type=api_pharmacy&userId=***",
       "客户端认证失败"},
      {"tavelo-secret", "refresh_token", "refresh-secret-42",
       "client_id=tavelo-test&client_secret=***&grant_type=refresh_token&refresh_token=***", "refreshToken无效或已过期"},
  };
  // Both refusals go to the same day file, so the expected log grows with each case and is
  // compared once after the loop.
  std::string expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grantType);
    const std::string result = GetToken(base, PlatformSim::kClientId, c.secret, c.grantType, c.grantValue);
    EXPECT_EQ(J(result), J(std::string(R"({"code":-1,"msg":")") + c.msg + "\"}"));
    expectedLog += kStamp + base + "oauth/token?" + c.loggedQuery + "\r\n";
  }
  const std::string log = DayLog("ErrorLog_");
  EXPECT_EQ(log, expectedLog);
  // The masked query alone does not prove that the secrets are absent, so this loop searches the
  // whole log text for each raw value.
  for (const char* secret : {"wrong-secret", "tavelo-secret", "refresh-secret-42", "10001"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Whitespace-only input (" \t", " ", " \r\n") counts as blank, just like empty input. The base URL
// is checked first and has its own message. The remaining token inputs and the POST body share the
// parameter message. The endpoint functions reject a blank base with their own wording.
TEST_F(TransportTest, BlankInputsGiveTheirEnvelopeWithoutARequest) {
  const std::string base = sim.baseUrl();
  const std::string id = PlatformSim::kClientId, secret = PlatformSim::kClientSecret, user = PlatformSim::kUserId;
  struct Case {
    const char* name;
    std::function<std::string()> call;
    const char* msg;
  } cases[] = {
      {"token: base", [&] { return GetToken(" \t", id, secret, "api_pharmacy", user); }, "get请求地址 url不能为空"},
      {"token: base empty", [&] { return GetToken("", id, secret, "api_pharmacy", user); }, "get请求地址 url不能为空"},
      {"token: client id", [&] { return GetToken(base, " ", secret, "api_pharmacy", user); }, "请求参数为json字符串"},
      {"token: secret", [&] { return GetToken(base, id, "", "api_pharmacy", user); }, "请求参数为json字符串"},
      {"token: grant type", [&] { return GetToken(base, id, secret, "  ", user); }, "请求参数为json字符串"},
      {"token: grant value", [&] { return GetToken(base, id, secret, "refresh_token", ""); }, "请求参数为json字符串"},
      {"post: url", [&] { return PostJson("  ", "[1]", "t"); }, "post请求地址 url不能为空"},
      {"post: body", [&] { return PostJson(OrderUrl(), " \r\n", "t"); }, "请求参数为json字符串"},
      {"endpoint: base", [&] { return pushPharmacyOrder("   ", "[1]", "t"); }, "下载网址不能为空"},
      {"endpoint: base, business", [&] { return pushBusinessStock("", "[1]", "t"); }, "下载网址不能为空"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(J(c.call()), J(std::string(R"({"code":-1,"msg":")") + c.msg + "\"}"));
  }
  // Blank input is rejected before any request is made, and nothing is logged.
  EXPECT_EQ(sim.Requests().size(), 0u);
  EXPECT_EQ(DayLog("ErrorLog_"), "");
}

// Every failure row of the transport, for the token GET and for a POST.
TEST_F(TransportTest, FailedExchangesGiveTheirEnvelope) {
  // postLogsBody marks the failures where a POST writes its body to the error log. Only platform
  // refusals do this.
  struct Case {
    const char* name;
    ordered_json script;
    std::optional<std::string> msg;  // exact when given, else any non-empty text
    std::optional<std::string> commonCode;
    bool postLogsBody;
  } cases[] = {
      {"refused", {{"mode", "refuse"}, {"code", 7}, {"msg", "库存数据有误"}}, "库存数据有误", std::nullopt, true},
      {"refused, text code", {{"mode", "refuse"}, {"code", "E1"}, {"msg", "x"}}, "x", std::nullopt, true},
      {"http 500", {{"mode", "http500"}}, "服务错误！请稍等后，再测试！", "500", false},
      {"http 404", {{"mode", "http404"}}, "未能连接主服务器,查看网络连接！", "404", false},
      {"http 403", {{"mode", "status"}, {"status", 403}}, "HTTP/1.1 403 Forbidden", "403", false},
      {"http 302", {{"mode", "status"}, {"status", 302}}, "HTTP/1.1 302 Found", "302", false},
      {"malformed answer", {{"mode", "malformed"}}, std::nullopt, "200", false},
      {"connection dropped", {{"mode", "drop"}}, std::nullopt, "-1", false},
  };
  const std::string base = sim.baseUrl();
  const std::string body = R"([{"drugName":"阿莫西林"}])";
  const std::string tokenLine = std::string(kStamp) + base +
                                "oauth/token?client_id=tavelo-test&client_secret=***&grant_type=api_pharmacy&userId=***\r\n";
  std::string expectedLog;
  for (const Case& c : cases) {
    // Each failure is run against both the token GET and a POST. The script is limited to that
    // path and to one use, so only the next matching request fails.
    for (const bool post : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (post ? " / post" : " / token"));
      ordered_json script = c.script;
      script["path"] = post ? "pharmacy/pushPharmacyOrder" : "oauth/token";
      script["times"] = 1;
      sim.Script(script);
      const std::string result =
          post ? PostJson(OrderUrl(), body, "t")
               : GetToken(base, PlatformSim::kClientId, PlatformSim::kClientSecret, "api_pharmacy", PlatformSim::kUserId);
      const json envelope = J(result);
      EXPECT_EQ(envelope["code"], -1);
      EXPECT_FALSE(envelope.contains("success"));
      ASSERT_TRUE(envelope["msg"].is_string());
      if (c.msg) {
        EXPECT_EQ(envelope["msg"], *c.msg);
      } else {
        EXPECT_FALSE(envelope["msg"].get<std::string>().empty());
      }
      if (c.commonCode) {
        EXPECT_EQ(envelope.value("_COMMON_CODE_", json()), *c.commonCode);
      } else {
        EXPECT_FALSE(envelope.contains("_COMMON_CODE_"));
      }
      // A failure envelope holds only code and msg, plus _COMMON_CODE_ when the transport adds it.
      // No success key or other keys leak through.
      EXPECT_EQ(envelope.size(), c.commonCode ? 3u : 2u) << result;
      // Every failed token request logs its masked address. A failed POST adds its body only on a
      // platform refusal. Status codes, malformed answers and dropped connections log nothing for
      // a POST.
      if (!post) expectedLog += tokenLine;
      if (post && c.postLogsBody) expectedLog += kStamp + body + "\r\n";
      EXPECT_EQ(DayLog("ErrorLog_"), expectedLog);
    }
  }
}

TEST_F(TransportTest, NoServerAndTimeOutsAreFailedExchanges) {
  // A port with no listener gives a refused connection, which is reported with _COMMON_CODE_ "-1",
  // the same as a dropped connection.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
  const json refused = J(PostJson(nowhere + "pharmacy/pushPharmacyOrder", "[1]", "t"));
  EXPECT_EQ(refused["code"], -1);
  EXPECT_EQ(refused["_COMMON_CODE_"], "-1");
  EXPECT_FALSE(refused["msg"].get<std::string>().empty());
  const json token = J(GetToken(nowhere, "a", "b", "api_pharmacy", "c"));
  EXPECT_EQ(token["_COMMON_CODE_"], "-1");

  // A platform that does not answer: the exchange ends at the transfer limit.
  sim.Script({{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "delay"}, {"delayMs", 2000}, {"times", 1}});
  // A one-second transfer limit against a two-second delay ends the exchange early. The
  // transport's error text then contains "timed out".
  TransportOptions options;
  options.transferTimeoutSeconds = 1;
  const json late = J(PostJson(OrderUrl(), "[1]", "t", options));
  EXPECT_EQ(late["code"], -1);
  EXPECT_EQ(late["_COMMON_CODE_"], "-1");
  EXPECT_NE(late["msg"].get<std::string>().find("timed out"), std::string::npos) << late.dump();

  // A stop request from another thread ends a waiting exchange long before
  // its time-out, as a failed exchange.
  sim.Script({{"path", "pharmacy/pushPharmacyOrder"}, {"mode", "delay"}, {"delayMs", 8000}, {"times", 1}});
  // The abort flag is shared with the transport. It is set after 300 ms, while the simulator holds
  // the answer for 8 s. A wait under 6 s shows that the exchange ended because of the flag, not
  // because the simulator answered.
  auto abort = std::make_shared<std::atomic<bool>>(false);
  TransportOptions stoppable;
  stoppable.abort = abort;
  std::thread stopper([abort] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    abort->store(true);
  });
  const auto started = std::chrono::steady_clock::now();
  const json stopped = J(PostJson(OrderUrl(), "[1]", "t", stoppable));
  const auto waited = std::chrono::steady_clock::now() - started;
  stopper.join();
  EXPECT_EQ(stopped["_COMMON_CODE_"], "-1") << stopped.dump();
  EXPECT_LT(waited, std::chrono::seconds(6));
}

// An answer passes through unchanged when its code is zero as a number, the string "0" or 0.0. It
// counts as accepted only when success is the boolean true. Any other code (5, "00", null or none
// at all) is rewritten to code -1, keeping msg or using "" and dropping data. This happens even
// when success is true. A non-object or empty answer becomes a failure with _COMMON_CODE_ "200".
TEST_F(TransportTest, AnswerShapes) {
  struct Case {
    std::string answer;
    std::optional<std::string> envelope;  // none: an unreadable answer
    bool accepted;
  } cases[] = {
      {R"({"code":0,"success":true,"msg":"成功","data":3})", R"({"code":0,"success":true,"msg":"成功","data":3})", true},
      {R"({"code":"0","success":false})", R"({"code":"0","success":false})", false},
      {R"({"code":"0","success":true,"data":{"a":[1,"二"]}})", R"({"code":"0","success":true,"data":{"a":[1,"二"]}})",
       true},
      {R"({"success":true,"code":0.0})", R"({"success":true,"code":0.0})", true},
      {R"({"code":0,"success":"true"})", R"({"code":0,"success":"true"})", false},
      {R"({"code":5,"msg":"x","data":7})", R"({"code":-1,"msg":"x"})", false},
      {R"({"code":5,"success":true})", R"({"code":-1,"msg":""})", false},
      {R"({"success":true,"data":1})", R"({"code":-1,"msg":""})", false},
      {R"({"code":"00","msg":"m"})", R"({"code":-1,"msg":"m"})", false},
      {R"({"code":null,"msg":"m"})", R"({"code":-1,"msg":"m"})", false},
      {R"({"code":-1,"msg":"药品未授权"})", R"({"code":-1,"msg":"药品未授权"})", false},
      {R"([0])", std::nullopt, false},
      {R"(0)", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    sim.Script({{"path", "pharmacy/pushPharmacyStock"}, {"mode", "raw"}, {"body", c.answer}, {"times", 1}});
    const std::string result = pushPharmacyStock(sim.baseUrl(), "[1]", "t");
    if (c.envelope) {
      EXPECT_EQ(J(result), J(*c.envelope));
      // Where the expected envelope equals the answer text, the result must also match byte for
      // byte, not just as parsed JSON.
      if (*c.envelope == c.answer) {
        EXPECT_EQ(result, c.answer);  // passed through as sent
      }
    } else {
      EXPECT_EQ(J(result)["code"], -1);
      EXPECT_EQ(J(result)["_COMMON_CODE_"], "200");
    }
    EXPECT_EQ(IsAccepted(result), c.accepted);
  }
}

// The body mixes Chinese, ×, an escaped quote and a backslash. The simulator must receive exactly
// these bytes and mark them as UTF-8.
TEST_F(TransportTest, PostSendsHeadersAndTheUtf8BodyByteForByte) {
  const std::string token = Token("api_pharmacy");
  const std::string body =
      R"([{"drugName":"阿莫西林胶囊","spec":"0.25g×24粒","factory":"华北制药股份有限公司","note":"引号\"与\\斜杠"}])";
  const json answer = J(PostJson(OrderUrl(), body, token));
  EXPECT_EQ(answer["code"], 0);
  // The simulator answers data with the number of array elements in the body, here 1.
  EXPECT_EQ(answer["data"], 1);

  const ordered_json requests = sim.Requests("pharmacy/pushPharmacyOrder");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], body);
  EXPECT_EQ(requests[0]["bodyIsUtf8"], true);
  ExpectStandardHeaders(requests[0]);
  EXPECT_EQ(HeaderOf(requests[0], "token"), token);
}

// An empty token leaves out the header entirely rather than sending it empty. The simulator then
// refuses the request, so the body "[1]" is logged like any refused POST.
TEST_F(TransportTest, PostWithoutTokenCarriesNoTokenHeader) {
  const json answer = J(PostJson(OrderUrl(), "[1]", ""));
  EXPECT_EQ(answer["code"], -1);  // the platform refuses a request without a token
  const ordered_json requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(HeaderOf(requests[0], "token").has_value());
  EXPECT_EQ(DayLog("ErrorLog_"), std::string(kStamp) + "[1]\r\n");
}

// Each endpoint takes explicit TransportOptions, and {} passes the defaults. Paths starting with
// business/ use the api_business token, and the others use api_pharmacy. data echoes the element
// count, or 1 for a single object.
TEST_F(TransportTest, FifteenEndpointsArePostsToTheirPaths) {
  using Endpoint = std::string (*)(const std::string&, const std::string&, const std::string&,
                                   const TransportOptions&);
  const std::string pharmacyToken = Token("api_pharmacy");
  const std::string businessToken = Token("api_business");
  const std::string items = R"([{"id":"1","name":"维生素C"},{"id":"2","name":"板蓝根"}])";
  struct Case {
    Endpoint call;
    const char* path;
    std::string body;
    int count;
  } cases[] = {
      {pushPharmacyMedicine, "pharmacy/pushPharmacyMedicine", items, 2},
      {getPharmacyPushStatus, "pharmacy/getPharmacyPushStatus", R"({"pharmacyId":"10001"})", 1},
      {pushPharmacyStock, "pharmacy/pushPharmacyStock", items, 2},
      {pushPharmacyStockin, "pharmacy/pushPharmacyStockin", items, 2},
      {pushPharmacyReturned, "pharmacy/pushPharmacyReturned", items, 2},
      {pushPharmacyOrder, "pharmacy/pushPharmacyOrder", items, 2},
      {pushPharmacyOrderReturned, "pharmacy/pushPharmacyOrderReturned", "[{}]", 1},
      {pushBusinessPharmacy, "business/pushBusinessPharmacy", items, 2},
      {pushBusinessMedicine, "business/pushBusinessMedicine", items, 2},
      {getBusinessPushStatus, "business/getBusinessPushStatus", R"({"businessId":"10001"})", 1},
      {pushBusinessStock, "business/pushBusinessStock", items, 2},
      {pushBusinessStockin, "business/pushBusinessStockin", items, 2},
      {pushBusinessReturned, "business/pushBusinessReturned", items, 2},
      {pushBusinessOrder, "business/pushBusinessOrder", items, 2},
      {pushBusinessOrderReturned, "business/pushBusinessOrderReturned", "[{},{},{}]", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A position-0 rfind is a starts-with test on the path.
    const bool business = std::string(c.path).rfind("business/", 0) == 0;
    const std::string& token = business ? businessToken : pharmacyToken;
    const json answer = J(c.call(sim.baseUrl(), c.body, token, {}));
    EXPECT_TRUE(IsAccepted(answer.dump())) << answer.dump();
    EXPECT_EQ(answer["data"], c.count);
    const ordered_json requests = sim.Requests(c.path);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["query"], "");
    EXPECT_EQ(requests[0]["body"], c.body);
    EXPECT_EQ(HeaderOf(requests[0], "token"), token);
  }
  // The simulator is not reset between cases, so the total is the two token requests plus one POST
  // per endpoint. Any extra request would mean that an endpoint retried or posted twice.
  EXPECT_EQ(sim.Requests().size(), 2u + 15u);
}

}  // namespace
}  // namespace tavelo::testing
