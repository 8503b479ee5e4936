/*
 * Builds the default platform record. The update and platform addresses come from environment
 * variables when those are set and not empty, and from build-time macros otherwise. Both package
 * addresses are then appended to the chosen update address.
 */
#include "platform/TaveloPlatform.h"

#include <cstdlib>

#ifndef TAVELO_PLATFORM_URL
#define TAVELO_PLATFORM_URL "http://127.0.0.1:12480/"
#endif
#ifndef TAVELO_UPDATE_URL
#define TAVELO_UPDATE_URL "http://127.0.0.1:8888/tavelo/erppushdata/"
#endif

namespace tavelo {

namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

TTaveloPlatform DefaultPlatform() {
  TTaveloPlatform p;
  p.updateUrl = EnvOr("TAVELO_UPDATE_URL", TAVELO_UPDATE_URL);
  // The package addresses derive from the final update address, so an environment override moves
  // them too.
  p.erpPackageUrl = p.updateUrl + "01ERP.zip";
  p.programPackageUrl = p.updateUrl + "taveloPushData.zip";
  p.platformUrl = EnvOr("TAVELO_PLATFORM_URL", TAVELO_PLATFORM_URL);
  return p;
}

}  // namespace tavelo
