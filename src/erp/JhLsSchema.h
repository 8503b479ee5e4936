// The JH/LS schema of the xtd and shb products: what both adapters build alike.
#pragma once

#include <string>

namespace tavelo::erp::jhls {

// Purchase documents in JH, lines in JHM, keyed by JHDH.
std::string PurchaseHeader(const char* idName, const char* where);
std::string PurchaseItems(const std::string& key);
// Retail documents in LS, lines in LSMC, keyed by DH; members in VIP.
std::string RetailHeader(const char* idName, const char* where);
std::string RetailItems(const std::string& key);

}  // namespace tavelo::erp::jhls
