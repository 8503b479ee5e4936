/*
 * Defines the business-mode endpoint functions with one macro. Each generated function posts its
 * body and token through PostToEndpoint to the base address plus "business/" and its own name, so
 * blank base addresses and failed exchanges are handled there.
 */
#include "platform/UnitTaveloBusiness.h"

namespace tavelo {

// The #name stringizes the function name, so pushBusinessStock posts to baseUrl +
// "business/pushBusinessStock".
#define TAVELO_BUSINESS_ENDPOINT(name)                                                                   \
  std::string name(const std::string& baseUrl, const std::string& body, const std::string& token,       \
                   const TransportOptions& options) {                                                  \
    return PostToEndpoint(baseUrl, "business/" #name, body, token, options);                            \
  }

TAVELO_BUSINESS_ENDPOINT(pushBusinessPharmacy)
TAVELO_BUSINESS_ENDPOINT(pushBusinessMedicine)
TAVELO_BUSINESS_ENDPOINT(getBusinessPushStatus)
TAVELO_BUSINESS_ENDPOINT(pushBusinessStock)
TAVELO_BUSINESS_ENDPOINT(pushBusinessStockin)
TAVELO_BUSINESS_ENDPOINT(pushBusinessReturned)
TAVELO_BUSINESS_ENDPOINT(pushBusinessOrder)
TAVELO_BUSINESS_ENDPOINT(pushBusinessOrderReturned)

#undef TAVELO_BUSINESS_ENDPOINT

}  // namespace tavelo
