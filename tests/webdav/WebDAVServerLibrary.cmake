# vxwebdavserver: the reference core's WebDAV server (handler, sessions, server) compiled into a
# static library of its own, with the bridge's proxy that shows a host's file service to the core,
# so that tests and fuzz targets serve a host kit folder with limits of their choosing. Its
# classes are internal to libVXCore; the contract's exported types still come from that library.
if(TARGET vxwebdavserver)
  return()
endif()
find_package(Boost 1.74 REQUIRED)
find_package(pugixml REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
add_library(vxwebdavserver STATIC
  ${CMAKE_SOURCE_DIR}/refcore/DAVProperty.cpp
  ${CMAKE_SOURCE_DIR}/refcore/DAVRecordConverter.cpp
  ${CMAKE_SOURCE_DIR}/refcore/DAVResource.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/HttpBodyStream.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/HttpDigest.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/HttpServer.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/HttpSession.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/UriPath.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/WebDAVHandler.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/WebDAVLocks.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/WebDAVStatus.cpp
  ${CMAKE_SOURCE_DIR}/refcore/http/WebDAVXml.cpp
  ${CMAKE_SOURCE_DIR}/refcore/tls/AtomicFile.cpp
  ${CMAKE_SOURCE_DIR}/refcore/tls/DeviceIdentity.cpp
  ${CMAKE_SOURCE_DIR}/refcore/tls/TlsContext.cpp
)
# The bridge's objects stand in for libVXCoreInterop (the proxy over the host's service and the
# allocator the host kit needs); programs that link this library do not link the bridge library.
target_compile_definitions(vxwebdavserver PUBLIC VX_BUILDING_BRIDGE)
target_link_libraries(vxwebdavserver PUBLIC vxbridge VXCore vxhostkit vxrt Boost::headers
                      pugixml::pugixml OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
