# Installation for hosts: the libraries, the public headers, a CMake package and a pkg-config file.
# A host writes find_package(VXCoreInterop) and links VXCoreInterop::VXCoreInterop, which brings
# the runtime and the reference core; VXCoreInterop::HostKit adds the host kit. Hosts without
# CMake use `pkg-config vxcoreinterop`.
#
# Layout under the prefix:
#   lib/           libVXCoreInterop, libvxrt, libVXCore (DLLs in bin/ on Windows), libvxhostkit.a
#   include/VXCoreInterop/{api,platform,hostkit}/   addressed as "api/IVXCore.h", as in the tree
#   lib/cmake/VXCoreInterop/                        the package
#   lib/pkgconfig/vxcoreinterop.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/VXCoreInterop)
set(VX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VXCoreInterop)

# The installed libraries find each other beside themselves, and vxhost finds them in ../lib.
set(_vx_libraries VXCoreInterop vxrt)
if(TARGET VXCore)
  list(APPEND _vx_libraries VXCore)
endif()
foreach(lib ${_vx_libraries})
  set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN")
  target_include_directories(${lib} INTERFACE $<INSTALL_INTERFACE:${VX_INSTALL_INCLUDEDIR}>)
endforeach()
target_include_directories(vxhostkit INTERFACE $<INSTALL_INTERFACE:${VX_INSTALL_INCLUDEDIR}>)
set_target_properties(vxhostkit PROPERTIES EXPORT_NAME HostKit)

install(TARGETS ${_vx_libraries} vxhostkit EXPORT VXCoreInteropTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET vxhost)
  set_target_properties(vxhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS vxhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The public headers: api/, the three platform headers it includes, and the host kit with the
# platform header its streams build on.
install(DIRECTORY api/ DESTINATION ${VX_INSTALL_INCLUDEDIR}/api FILES_MATCHING PATTERN "*.h")
install(FILES platform/CallingConvention.h platform/Com.h platform/RefCount.h
              platform/ComStreamBase.h
        DESTINATION ${VX_INSTALL_INCLUDEDIR}/platform)
install(DIRECTORY hostkit/ DESTINATION ${VX_INSTALL_INCLUDEDIR}/hostkit FILES_MATCHING PATTERN "*.h")

install(EXPORT VXCoreInteropTargets NAMESPACE VXCoreInterop:: DESTINATION ${VX_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/VXCoreInteropConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/VXCoreInteropConfig.cmake
                              INSTALL_DESTINATION ${VX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VXCoreInteropConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VXCoreInteropConfig.cmake
              ${CMAKE_BINARY_DIR}/VXCoreInteropConfigVersion.cmake
        DESTINATION ${VX_INSTALL_CMAKEDIR})

configure_file(cmake/vxcoreinterop.pc.in ${CMAKE_BINARY_DIR}/vxcoreinterop.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vxcoreinterop.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
