# Gives every test of the calling directory its own discovery port, so that tests that CTest runs
# side by side never hear each other's devices, and keeps discovery and served ports on
# loopback: broadcasts go to 127.255.255.255, IPv6 multicast is off, HTTP endpoints bind
# 127.0.0.1. Call vx_isolate_discovery() at the end of a CMakeLists.txt that adds tests.

set_property(GLOBAL PROPERTY VX_NEXT_DISCOVERY_PORT 46000)

function(vx_isolate_discovery)
  get_property(tests DIRECTORY PROPERTY TESTS)
  get_property(port GLOBAL PROPERTY VX_NEXT_DISCOVERY_PORT)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                 VX_DISCOVERY_PORT=${port} VX_DISCOVERY_BROADCAST=127.255.255.255
                 VX_DISCOVERY_IPV6=0 VX_HTTP_ADDRESS=127.0.0.1)
    math(EXPR port "${port} + 1")
  endforeach()
  set_property(GLOBAL PROPERTY VX_NEXT_DISCOVERY_PORT ${port})
endfunction()
