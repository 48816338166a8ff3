# vxwebdavserver: the reference core's WebDAV server (handler, sessions, server) from the core's
# archive, with the bridge's proxy that shows a host's file service to the core, so that tests and
# fuzz targets serve a host kit folder with limits of their choosing. Its classes are internal to
# libVXCore; the contract's exported types still come from that library.
if(TARGET vxwebdavserver)
  return()
endif()
find_package(Threads REQUIRED)
add_library(vxwebdavserver STATIC $<TARGET_OBJECTS:vxbridge>)
# The bridge's objects stand in for libVXCoreInterop (the proxy over the host's service and the
# allocator the host kit needs); programs that link this library do not link the bridge library.
target_compile_definitions(vxwebdavserver PUBLIC VX_BUILDING_BRIDGE)
target_link_libraries(vxwebdavserver PUBLIC VXCore vxcoreinternal vxhostkit vxrt
                      Threads::Threads)
