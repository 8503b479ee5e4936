// The POSIX calls the shared tests make, on Windows (force-included into the
// Windows test program only).
#pragma once

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Creates a fresh folder from a pattern ending in XXXXXX.
inline char* mkdtemp(char* pattern) {
  std::string text(pattern);
  if (text.size() < 6) return nullptr;
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char suffix[7];
    std::snprintf(suffix, sizeof suffix, "%06lx",
                  (GetCurrentProcessId() * 7919ul + GetTickCount() + attempt * 104729ul) & 0xFFFFFFul);
    text.replace(text.size() - 6, 6, suffix);
    if (CreateDirectoryA(text.c_str(), nullptr)) {
      text.copy(pattern, text.size());
      return pattern;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
  }
  return nullptr;
}
#endif
