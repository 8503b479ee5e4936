// Business-mode endpoints: POST baseUrl + "business/<name>", same envelope
// rules as the pharmacy endpoints.
#pragma once

#include <string>

#include "platform/UnitTaveloPharmacy.h"

namespace tavelo {

// Each declaration is defined by the endpoint macro in the matching source file. Default options
// give a 15 s connect limit, a 300 s whole-exchange limit and no abort flag.
std::string pushBusinessPharmacy(const std::string& baseUrl, const std::string& body, const std::string& token,
                                 const TransportOptions& options = {});
std::string pushBusinessMedicine(const std::string& baseUrl, const std::string& body, const std::string& token,
                                 const TransportOptions& options = {});
// This is sent as a POST with a JSON body through the same path as the push endpoints.
std::string getBusinessPushStatus(const std::string& baseUrl, const std::string& body, const std::string& token,
                                  const TransportOptions& options = {});
std::string pushBusinessStock(const std::string& baseUrl, const std::string& body, const std::string& token,
                              const TransportOptions& options = {});
std::string pushBusinessStockin(const std::string& baseUrl, const std::string& body, const std::string& token,
                                const TransportOptions& options = {});
std::string pushBusinessReturned(const std::string& baseUrl, const std::string& body, const std::string& token,
                                 const TransportOptions& options = {});
std::string pushBusinessOrder(const std::string& baseUrl, const std::string& body, const std::string& token,
                              const TransportOptions& options = {});
// Like every endpoint, it returns one JSON object text: either the platform's accepted answer or a
// local envelope with code -1, which IsAccepted rejects.
std::string pushBusinessOrderReturned(const std::string& baseUrl, const std::string& body, const std::string& token,
                                      const TransportOptions& options = {});

}  // namespace tavelo
