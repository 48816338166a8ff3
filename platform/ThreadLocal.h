// VX_TLS_FAST: the storage model of the per-thread state that hot paths read.
#pragma once

// A thread-local variable of a shared library is reached through a call to __tls_get_addr on
// every access by default, as the library might be loaded after the program started. The
// initial-exec model makes each access one load relative to the thread pointer: the loader
// places the variables in the static TLS block, whose reserve for libraries loaded later holds
// these few bytes. A Windows DLL reaches its thread-locals through its own TLS index.
#if defined(__GNUC__) && !defined(_WIN32)
#define VX_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define VX_TLS_FAST
#endif
