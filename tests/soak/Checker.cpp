#include <algorithm>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "soak/History.h"

namespace tavelo::soak {

using nlohmann::json;

const std::vector<DocumentKind>& DocumentKinds() {
  static const std::vector<DocumentKind> kinds = {
      {"stock-in", "pharmacy/pushPharmacyStockin", "taveloStockIn"},
      {"stock-out", "pharmacy/pushPharmacyReturned", "taveloStockOut"},
      {"sale-return", "pharmacy/pushPharmacyOrderReturned", "taveloSaleOrderReturned"},
      {"sale", "pharmacy/pushPharmacyOrder", "taveloSaleOrder"},
  };
  return kinds;
}

namespace {

// A faulted exchange can be recorded or lost some time around its own
// span: the scan before the post, the apply after the answer.
constexpr long long kWindowSlackMs = 2000;

using Line = std::pair<std::string, std::string>;  // document code, batch number

struct Request {
  const Exchange* exchange = nullptr;
  std::multiset<Line> lines;
  std::vector<std::string> codes;  // documents in body order
  bool recorded = false;
};

std::string Text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::string When(long long ms) {
  std::ostringstream out;
  out << "t=" << ms;
  return out.str();
}

// The accepted requests of one document kind, with their lines.
std::vector<Request> AcceptedRequests(const History& history, const std::string& path, std::vector<std::string>& bad) {
  std::vector<Request> out;
  for (const Exchange& e : history.exchanges) {
    if (e.path != path || !e.accepted) continue;
    Request r;
    r.exchange = &e;
    const json body = json::parse(e.body, nullptr, false);
    if (!body.is_array()) {
      bad.push_back("the platform accepted a " + path + " body that is not an array (" + When(e.receivedMs) + ")");
      continue;
    }
    for (const json& order : body) {
      const std::string code = Text(order.value("sourceOrderCode", json()));
      r.codes.push_back(code);
      for (const json& item : order.value("items", json::array())) r.lines.insert({code, Text(item["batchNumber"])});
    }
    out.push_back(std::move(r));
  }
  return out;
}

using StockMap = std::map<std::string, double>;

bool SameStock(const StockMap& a, const StockMap& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (ia->first != ib->first || std::fabs(ia->second - ib->second) > 1e-6 * std::max(1.0, std::fabs(ia->second)))
      return false;
  return true;
}

// The agent's clock for its time-out starts before the platform's and may
// be held up by a busy machine: an answer this close to it may have come late.
constexpr long long kTimeoutMarginMs = 600;

}  // namespace

std::string Explain(const History& history, const Exchange& exchange) {
  if (history.agentTimeoutMs > 0 && exchange.answeredMs - exchange.receivedMs >= history.agentTimeoutMs - kTimeoutMarginMs)
    return "answer after the time-out";
  for (const FaultEvent& f : history.faults)
    if (f.crashWindow && f.startMs <= exchange.answeredMs + kWindowSlackMs &&
        f.endMs >= exchange.receivedMs - kWindowSlackMs)
      return f.kind;
  return "";
}

namespace {

// Of interchangeable accepted requests (the same lines), `recorded` were
// recorded, and the rows cannot tell which: those no fault explains are
// taken as recorded first, so that only what nothing explains is left over.
std::vector<bool> AssignRecorded(const History& history, const std::vector<const Exchange*>& group,
                                 std::size_t recorded) {
  std::vector<std::size_t> order(group.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return Explain(history, *group[a]).empty() && !Explain(history, *group[b]).empty();
  });
  std::vector<bool> out(group.size(), false);
  for (std::size_t k = 0; k < recorded && k < order.size(); ++k) out[order[k]] = true;
  return out;
}

}  // namespace

Verdict Check(const History& history) {
  Verdict v;
  std::vector<std::string>& out = v.violations;
  std::vector<std::string> requestProblems;

  // Requests of each document kind matched to the log rows they wrote: one
  // recorded request wrote all its lines as one run of rows, in one
  // transaction, or none.
  std::map<std::pair<std::string, std::string>, int> accepted;  // (kind, code) -> acceptances
  std::map<std::pair<std::string, std::string>, std::multiset<std::string>> logged;
  std::map<std::pair<std::string, std::string>, std::set<std::string>> sentLines;
  std::vector<std::pair<const Exchange*, std::string>> unrecorded;  // with a document of it
  for (const DocumentKind& kind : DocumentKinds()) {
    std::vector<Request> requests = AcceptedRequests(history, kind.path, requestProblems);
    std::map<std::string, std::vector<std::size_t>> byCode;
    for (std::size_t r = 0; r < requests.size(); ++r) {
      v.requestsAccepted++;
      std::set<std::string> once(requests[r].codes.begin(), requests[r].codes.end());
      for (const std::string& code : once) {
        byCode[code].push_back(r);
        accepted[{kind.name, code}]++;
      }
      for (const Line& line : requests[r].lines) sentLines[{kind.name, line.first}].insert(line.second);
    }
    std::vector<const LogRow*> rows;
    for (const LogRow& row : history.logRows)
      if (row.kind == kind.name) {
        rows.push_back(&row);
        logged[{kind.name, row.code}].insert(row.batch);
      }
    std::sort(rows.begin(), rows.end(), [](const LogRow* a, const LogRow* b) { return a->id < b->id; });
    for (std::size_t i = 0; i < rows.size();) {
      // The request not yet matched whose lines are the rows from here: one
      // that no fault explains first (it cannot have gone unrecorded; a
      // timed-out upload and the parts it was sent again in hold the same
      // rows), then the longest.
      std::size_t best = requests.size();
      bool bestExplained = true;
      for (std::size_t r : byCode[rows[i]->code]) {
        const Request& request = requests[r];
        const std::size_t m = request.lines.size();
        if (request.recorded || m == 0 || i + m > rows.size()) continue;
        std::multiset<Line> segment;
        for (std::size_t k = i; k < i + m; ++k) segment.insert({rows[k]->code, rows[k]->batch});
        if (segment != request.lines) continue;
        const bool explained = !Explain(history, *request.exchange).empty();
        if (best == requests.size() || (bestExplained && !explained) ||
            (explained == bestExplained && m >= requests[best].lines.size())) {
          best = r;
          bestExplained = explained;
        }
      }
      if (best == requests.size()) {
        requestProblems.push_back(std::string(kind.logTable) + " row " + std::to_string(rows[i]->id) + " of " +
                                  rows[i]->code + " belongs to no accepted request recorded whole");
        ++i;
        continue;
      }
      requests[best].recorded = true;
      i += requests[best].lines.size();
    }
    // Requests with the same lines are interchangeable: which of them were
    // recorded cannot be told from the rows. The ones a fault explains are
    // taken as the unrecorded ones.
    std::map<std::multiset<Line>, std::vector<std::size_t>> same;
    for (std::size_t r = 0; r < requests.size(); ++r) same[requests[r].lines].push_back(r);
    for (const auto& [lines, group] : same) {
      std::vector<const Exchange*> exchanges;
      std::size_t recorded = 0;
      for (std::size_t r : group) {
        exchanges.push_back(requests[r].exchange);
        recorded += requests[r].recorded ? 1 : 0;
      }
      const std::vector<bool> flags = AssignRecorded(history, exchanges, recorded);
      for (std::size_t i = 0; i < group.size(); ++i) requests[group[i]].recorded = flags[i];
    }
    for (const Request& request : requests)
      if (!request.recorded)
        unrecorded.emplace_back(request.exchange, request.codes.empty() ? "" : request.codes.front());
  }

  // Every document: recorded once and whole, retired, held, or lost.
  std::set<std::pair<std::string, std::string>> known;
  for (const ErpDocument& d : history.documents) {
    const std::pair<std::string, std::string> key{d.kind, d.code};
    known.insert(key);
    const std::multiset<std::string>& rows = logged[key];
    const int acceptances = accepted.count(key) ? accepted[key] : 0;
    const std::string name = d.kind + " " + d.code;
    if (d.allowedLines.empty()) {
      if (d.flag == "-1" && rows.empty() && acceptances == 0) {
        v.retired++;
      } else {
        out.push_back(name + ": has no line that may be uploaded, yet flag '" + d.flag + "', " +
                      std::to_string(rows.size()) + " log rows, accepted " + std::to_string(acceptances) + " times");
      }
      continue;
    }
    v.documents++;
    if (acceptances > 1) {
      v.sentTwice++;
      v.extraDeliveries += acceptances - 1;
    }
    for (const std::string& batch : sentLines[key])
      if (!d.allowedLines.count(batch)) out.push_back(name + ": line " + batch + " left the machine, not allowed");
    if (d.flag == "1") {
      if (rows == d.allowedLines) {
        v.recorded++;
      } else if (rows.size() > d.allowedLines.size() &&
                 std::all_of(d.allowedLines.begin(), d.allowedLines.end(),
                             [&](const std::string& b) { return rows.count(b) >= d.allowedLines.count(b); })) {
        v.recordedTwice++;
        out.push_back(name + ": recorded twice (" + std::to_string(rows.size()) + " log rows for " +
                      std::to_string(d.allowedLines.size()) + " lines)");
      } else {
        v.halfRecorded++;
        out.push_back(name + ": marked 1 with " + std::to_string(rows.size()) + " of " +
                      std::to_string(d.allowedLines.size()) + " lines logged");
      }
      if (acceptances == 0) out.push_back(name + ": marked 1, but the platform never accepted it");
    } else if (d.flag.empty() || d.flag == "0") {
      if (!rows.empty()) {
        v.halfRecorded++;
        out.push_back(name + ": " + std::to_string(rows.size()) + " lines logged but not marked");
      } else if (history.refusedCodes.count(d.code) || history.heldCodes.count(d.code)) {
        // Refused by the platform's rule, or refused alone by a passing
        // fault: the agent holds it back (taveloHeld) and tries it again later.
        v.held++;
        if (history.heldCodes.count(d.code)) v.heldListed++;
        if (!history.refusedCodes.count(d.code)) v.heldAfterFault++;
      } else {
        v.lost++;
        out.push_back(name + ": lost (still new after the calm period, accepted " + std::to_string(acceptances) +
                      " times)");
      }
    } else {
      v.lost++;
      out.push_back(name + ": lost (flag '" + d.flag + "' although it has lines that may be uploaded)");
    }
  }
  for (const auto& [key, count] : accepted)
    if (!known.count(key)) out.push_back(key.first + " " + key.second + ": accepted, but the ERP holds no such document");

  // Stock: one row per good per recorded upload, the upload's values, in
  // the order the platform accepted them.
  std::vector<std::pair<const Exchange*, StockMap>> stockBodies;
  for (const Exchange& e : history.exchanges) {
    if (e.path != kStockPath || !e.accepted) continue;
    v.requestsAccepted++;
    StockMap map;
    const json body = json::parse(e.body, nullptr, false);
    if (body.is_array())
      for (const json& item : body) {
        try {
          map[Text(item["medicineCode"])] = std::stod(Text(item["stockQuantity"]));
        } catch (const std::exception&) {
          map[Text(item["medicineCode"])] = NAN;
        }
      }
    stockBodies.emplace_back(&e, std::move(map));
  }
  std::vector<const StockRow*> stockRows;
  for (const StockRow& row : history.stockRows) stockRows.push_back(&row);
  std::sort(stockRows.begin(), stockRows.end(), [](const StockRow* a, const StockRow* b) { return a->id < b->id; });
  std::vector<bool> stockRecorded(stockBodies.size(), false);
  std::size_t next = 0;
  for (std::size_t i = 0; i < stockRows.size();) {
    StockMap group;
    std::size_t j = i;
    while (j < stockRows.size() && !group.count(stockRows[j]->good)) {
      group[stockRows[j]->good] = stockRows[j]->quantity;
      ++j;
    }
    std::size_t p = next;
    while (p < stockBodies.size() && !SameStock(stockBodies[p].second, group)) ++p;
    if (p == stockBodies.size()) {
      requestProblems.push_back("taveloStock rows " + std::to_string(stockRows[i]->id) + " to " +
                                std::to_string(stockRows[j - 1]->id) + " (" + std::to_string(group.size()) +
                                " goods) match no accepted stock upload");
    } else {
      stockRecorded[p] = true;
      v.stockUploadsRecorded++;
      next = p + 1;
    }
    i = j;
  }
  // The same for a run of identical stock uploads in a row.
  for (std::size_t p = 0; p < stockBodies.size();) {
    std::size_t end = p + 1;
    while (end < stockBodies.size() && SameStock(stockBodies[p].second, stockBodies[end].second)) ++end;
    std::vector<const Exchange*> exchanges;
    std::size_t recorded = 0;
    for (std::size_t i = p; i < end; ++i) {
      exchanges.push_back(stockBodies[i].first);
      recorded += stockRecorded[i] ? 1 : 0;
    }
    const std::vector<bool> flags = AssignRecorded(history, exchanges, recorded);
    for (std::size_t i = p; i < end; ++i) stockRecorded[i] = flags[i - p];
    p = end;
  }
  for (std::size_t p = 0; p < stockBodies.size(); ++p)
    if (!stockRecorded[p]) unrecorded.emplace_back(stockBodies[p].first, "stock");

  // An accepted request that no agent recorded: only a fault in its window
  // can explain that (its documents then went again: sent twice).
  std::sort(unrecorded.begin(), unrecorded.end(),
            [](const auto& a, const auto& b) { return a.first->answeredMs < b.first->answeredMs; });
  for (const auto& [exchange, first] : unrecorded) {
    v.requestsUnrecorded++;
    const std::string why = Explain(history, *exchange);
    if (why.empty()) {
      requestProblems.push_back(exchange->path + " accepted at " + When(exchange->answeredMs) + " (received " +
                                When(exchange->receivedMs) + ", first document " + first +
                                ") was never recorded, and no fault explains it");
    } else {
      v.unrecordedExplainedBy[why]++;
    }
  }

  // The catalogue: every allowed entry went and was recorded as uploaded.
  std::map<std::string, int> catalogue;
  for (const Exchange& e : history.exchanges) {
    if (e.path != kCataloguePath || !e.accepted) continue;
    const json body = json::parse(e.body, nullptr, false);
    if (body.is_array())
      for (const json& item : body) catalogue[Text(item["medicineCode"])]++;
  }
  for (const std::string& good : history.allowedGoods) {
    if (!history.uploadedGoods.count(good)) out.push_back("catalogue entry " + good + ": not recorded as uploaded");
    if (!catalogue.count(good)) out.push_back("catalogue entry " + good + ": the platform never accepted it");
  }
  for (const auto& [good, count] : catalogue) {
    v.catalogueResends += count - 1;
    if (!history.allowedGoods.count(good)) out.push_back("catalogue entry " + good + ": sent, but not allowed");
  }

  out.insert(out.end(), requestProblems.begin(), requestProblems.end());
  return v;
}

}  // namespace tavelo::soak
