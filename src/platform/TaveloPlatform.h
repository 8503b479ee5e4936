// The platform settings and token state of one running agent.
#pragma once

#include <string>

#include "util/Clock.h"

namespace tavelo {

// Filled from the build's defaults, then from the settings table; the token
// fields belong to RenewToken. Plain value: one per engine, never shared
// between threads.
struct TTaveloPlatform {
  std::string updateUrl;
  std::string erpPackageUrl;
  std::string programPackageUrl;
  std::string platformUrl;
  std::string clientId;
  std::string clientSecret;
  std::string minuteCount = "180";
  std::string pharmacyId;
  std::string pharmacyName;
  std::string businessId;
  std::string businessName;
  std::string token;
  TimePoint tokenExpiration{};
  std::string refreshToken;
  TimePoint refreshExpiration{};
  std::string startDate = "2020-03-01";
};

// Defaults: the build's platform and download addresses, each overridden at
// run time by the environment variable of the same name
// (TAVELO_PLATFORM_URL, TAVELO_UPDATE_URL).
TTaveloPlatform DefaultPlatform();

}  // namespace tavelo
