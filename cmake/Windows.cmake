# Windows builds (mingw-w64): the real Win32 and COM headers and libraries, DLLs named as hosts
# load them, every program beside the DLLs it loads, and, where Wine can run the programs, the
# tests run under Wine.

# windows.h defines min and max as macros, which would replace std::min and std::max.
add_compile_definitions(NOMINMAX)
# COM: the task allocator lives in ole32, the interface identifiers (IID_IStream, GUID_NULL) in
# uuid. Only what a module uses reaches its import table.
link_libraries(ole32 uuid)
# VXCoreInterop.dll, vxrt.dll, VXCore.dll, VXFakeCore.dll; the import libraries keep their lib
# prefix.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# Our DLLs land in bin/ beside the programs (the runtime output folder); so do copies of the
# compiler's runtime DLLs, so that every program in bin/ starts without a search path.
foreach(dll libstdc++-6 libgcc_s_seh-1 libgcc_s_dw2-1 libwinpthread-1)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}.dll
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    file(COPY "${path}" DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
endforeach()

# wine64 runs 64-bit Windows programs on this machine; 32-bit ones run nowhere here. Debian keeps
# wine64 outside PATH, in /usr/lib/wine. The Wine prefix is a folder of this build.
if(CMAKE_CROSSCOMPILING AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(VX_WINE64 wine64 HINTS /usr/lib/wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_SOURCE_DIR}/tools/wine-run.sh ${VX_WINE64}
                                    ${CMAKE_BINARY_DIR}/wineprefix)
endif()
