// A library that exports one stdcall function, which the export check of a 32-bit Windows DLL
// must refuse: the library's exported functions are cdecl.
#include "platform/CallingConvention.h"

VX_EXPORT int VX_STDCALL ProbeStdcall(int n) {
    return n + 1;
}
