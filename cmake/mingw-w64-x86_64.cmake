# Toolchain: Windows x86-64 DLLs and programs, cross-built with Debian's mingw-w64 (posix threads).
# Usage: cmake -S . -B build/windows --toolchain cmake/mingw-w64-x86_64.cmake
set(VX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
