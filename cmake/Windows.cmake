# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake):
# every layer below the front ends, tavelo-push.exe, and the unit tests of
# the pure layers as Windows programs. The desktop program needs Qt for
# Windows, which Debian does not ship.
set(TAVELO_BUILD_DESKTOP OFF CACHE BOOL "Build the desktop program (Qt 6)" FORCE)
include(GNUInstallDirs)

# The wide-character (W) Windows API throughout; Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# GCC 12 warns of overlapping copies inside std::string at -O3 where there
# are none (GCC bug 105329).
add_compile_options(-Wno-restrict)
# localtime_r and gmtime_r, as the thread-safe wrappers MinGW-w64 has for them.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# nlohmann/json is header-only: Debian's headers serve the cross build too,
# through a folder that holds them alone (the rest of /usr/include is Linux's).
set(TAVELO_JSON_INCLUDE ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${TAVELO_JSON_INCLUDE})
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json.hpp not found: apt-get install nlohmann-json3-dev")
endif()
file(CREATE_LINK /usr/include/nlohmann ${TAVELO_JSON_INCLUDE}/nlohmann SYMBOLIC)
include_directories(SYSTEM ${TAVELO_JSON_INCLUDE})

# tavelo-push.exe and the test programs at the top of the build tree.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_subdirectory(src)

if(TAVELO_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
