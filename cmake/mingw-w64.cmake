# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread
# model, so std::thread and std::mutex work):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVELO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVELO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVELO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVELO_MINGW_PREFIX}-windres)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVELO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# How each executable takes the MinGW runtime is set per target
# (cmake/Windows.cmake): inside tavelo-push.exe, shared with Qt's DLLs in the
# desktop program.
