# Cross-compiles 32-bit Windows binaries with mingw-w64 (posix thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLET i686-w64-mingw32)
set(DIST_ARCH x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
