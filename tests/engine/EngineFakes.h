// A database that records what it is asked and answers queries from a
// script, and a platform that records the requests and answers from one.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/Database.h"
#include "engine/PushEngine.h"

namespace tavelo::testing {

class RecordingDatabase final : public db::Database {
 public:
  // Every call in order: "open", "close", "query", "exec", "begin", "commit", "rollback".
  struct Call {
    std::string what;
    std::string sql;
    bool inTransaction = false;
  };
  std::vector<Call> calls;
  // Statements that reached the database for good (autocommit, or a committed transaction).
  std::vector<std::string> committed;

  // Answers by exact text; a query without an answer yields no rows.
  std::map<std::string, db::Rows> answers;
  std::function<db::Rows(const std::string&)> answerFn;  // consulted first when set
  // A statement or query containing this text fails.
  std::string failContaining;
  bool failLosesConnection = false;
  bool failOpen = false;
  std::function<void()> onCommit;
  // The push lock: granted unless another agent is said to hold it.
  bool lockHeldElsewhere = false;

  void Open(const std::string& text) override {
    calls.push_back({"open", text, false});
    if (failOpen) throw db::DbError("cannot connect", true);
    open_ = true;
  }
  void Close() override {
    calls.push_back({"close", "", inTransaction_});
    pending_.clear();
    inTransaction_ = false;
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  db::Rows Query(const std::string& sql) override {
    calls.push_back({"query", sql, inTransaction_});
    Check(sql);
    if (answerFn) {
      db::Rows rows = answerFn(sql);
      if (!rows.columns().empty()) return rows;
    }
    const auto it = answers.find(sql);
    if (it != answers.end()) return it->second;
    if (sql.find("sp_getapplock") != std::string::npos)
      return db::Rows({"pushLock"}, {{lockHeldElsewhere ? "NoLock" : "Exclusive"}});
    if (sql.find("GET_LOCK(") != std::string::npos) return db::Rows({"pushLock"}, {{lockHeldElsewhere ? "0" : "1"}});
    return db::Rows{};
  }
  long long Execute(const std::string& sql) override {
    calls.push_back({"exec", sql, inTransaction_});
    Check(sql);
    (inTransaction_ ? pending_ : committed).push_back(sql);
    return 1;
  }
  void BeginTransaction() override {
    calls.push_back({"begin", "", inTransaction_});
    if (!open_) throw db::DbError("closed", true);
    inTransaction_ = true;
  }
  void Commit() override {
    calls.push_back({"commit", "", inTransaction_});
    committed.insert(committed.end(), pending_.begin(), pending_.end());
    pending_.clear();
    inTransaction_ = false;
    if (onCommit) onCommit();
  }
  void Rollback() override {
    calls.push_back({"rollback", "", inTransaction_});
    pending_.clear();
    inTransaction_ = false;
  }
  bool InTransaction() const override { return inTransaction_; }

  // The calls of one kind, in order.
  std::vector<Call> Of(const std::string& what) const {
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }
  bool Queried(const std::string& sql) const {
    for (const auto& c : calls)
      if (c.what == "query" && c.sql == sql) return true;
    return false;
  }

 private:
  void Check(const std::string& sql) {
    if (!failContaining.empty() && sql.find(failContaining) != std::string::npos) {
      throw db::DbError("scripted failure", failLosesConnection);
    }
  }
  bool open_ = false;
  bool inTransaction_ = false;
  std::vector<std::string> pending_;
};

class ScriptedPlatform {
 public:
  struct Request {
    Endpoint endpoint;
    std::string body;
    std::string token;
  };
  std::vector<Request> requests;
  std::vector<std::string> grants;  // one per RenewToken call
  bool renewResult = true;
  // Envelope per request; by default acceptance with "data" the number of elements.
  std::function<std::string(Endpoint, const std::string& body)> answer;

  static std::string Accept(const std::string& body) {
    const auto parsed = nlohmann::ordered_json::parse(body);
    nlohmann::ordered_json a;
    a["code"] = 0;
    a["success"] = true;
    a["msg"] = "ok";
    a["data"] = parsed.is_array() ? static_cast<int>(parsed.size()) : 1;
    return a.dump();
  }

  PlatformAccess Access() {
    PlatformAccess access;
    access.post = [this](Endpoint e, const std::string&, const std::string& body, const std::string& token) {
      requests.push_back({e, body, token});
      return answer ? answer(e, body) : Accept(body);
    };
    access.renewToken = [this](TTaveloPlatform& p, const std::string& grant, const StatusSink& status) {
      grants.push_back(grant);
      if (renewResult) {
        p.token = "T";
      } else if (status) {
        status("token refused");
      }
      return renewResult;
    };
    return access;
  }

  std::vector<Endpoint> Endpoints() const {
    std::vector<Endpoint> out;
    for (const auto& r : requests) out.push_back(r.endpoint);
    return out;
  }
};

// Rows with the given columns.
inline db::Rows MakeRows(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
  return db::Rows(std::move(columns), std::move(rows));
}

}  // namespace tavelo::testing
