# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake):
# every layer below the front ends, tavelo-push.exe, and the unit tests of
# the pure layers as Windows programs; with a Qt built for Windows
# (scripts/build-qt-windows.sh, given as TAVELO_QT_PREFIX) also the desktop
# program, its Qt tests and the Qt files it needs beside it.
set(TAVELO_QT_PREFIX "" CACHE PATH "Qt 6 built for MinGW-w64 (scripts/build-qt-windows.sh); empty: no desktop program")
if(TAVELO_QT_PREFIX)
  list(APPEND CMAKE_PREFIX_PATH ${TAVELO_QT_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH ${TAVELO_QT_PREFIX})
  # moc, rcc and uic of the build machine, of the same version.
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
  set(TAVELO_BUILD_DESKTOP ON CACHE BOOL "Build the desktop program (Qt 6)" FORCE)
else()
  set(TAVELO_BUILD_DESKTOP OFF CACHE BOOL "Build the desktop program (Qt 6)" FORCE)
endif()
include(GNUInstallDirs)

set(TAVELO_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)

# tavelo-push.exe and the unit tests carry the MinGW runtime inside: nothing
# to copy beside them. The desktop program shares the runtime DLLs of its Qt.
function(tavelo_static_runtime target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
endfunction()

# Icon and version information of a Windows program.
function(tavelo_windows_resources target description)
  set(TAVELO_ICON ${CMAKE_SOURCE_DIR}/data/icons/tavelo-push.ico)
  set(TAVELO_DESCRIPTION ${description})
  set(TAVELO_TARGET ${target})
  configure_file(${TAVELO_WINDOWS_DIR}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()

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
tavelo_static_runtime(tavelo-push)
tavelo_windows_resources(tavelo-push "tavelo-push command line and service")
if(TAVELO_BUILD_DESKTOP)
  include(${TAVELO_WINDOWS_DIR}/Desktop.cmake)
endif()

if(TAVELO_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
