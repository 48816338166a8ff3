// Calling-convention, symbol-visibility and slot-order macros shared by the public API and the
// libraries.
#pragma once

// On Windows the system's declarations come before any of the library's: windows.h renames some
// names by macro (GetUserName becomes GetUserNameA or GetUserNameW), and an operation of the
// same name must be renamed alike in every file, declaration and use, or it would not be found.
// Every public header that declares an operation reaches this one first, directly or through
// another public header.
#if defined(_WIN32)
#include <windows.h>
#endif

// Interface operations use stdcall on 32-bit x86; elsewhere the platform has a single convention.
#if defined(_WIN32)
#define VX_STDCALL __stdcall
#define VX_CDECL __cdecl
#elif defined(__i386__)
#define VX_STDCALL __attribute__((stdcall))
#define VX_CDECL __attribute__((cdecl))
#else
#define VX_STDCALL
#define VX_CDECL
#endif

// VX_EXPORT marks the few symbols that a library exports; everything else is built hidden.
// VX_IMPORT marks the same declarations in the modules that use them. On ELF both are default
// visibility; on Windows a DLL exports what it marks and its users import it from the DLL.
#if defined(_WIN32)
#define VX_EXPORT __declspec(dllexport)
#define VX_IMPORT __declspec(dllimport)
#else
#define VX_EXPORT __attribute__((visibility("default")))
#define VX_IMPORT __attribute__((visibility("default")))
#endif

// VX_SHARED_TYPE marks a class that no library owns (declared in a header, no out-of-line member)
// and that must still be one type in every module: each module emits its own type information.
// On ELF default visibility merges the copies at load time; on Windows there is nothing to export
// or import, and the C++ runtime of mingw-w64 compares type information by name.
#if defined(_WIN32)
#define VX_SHARED_TYPE
#else
#define VX_SHARED_TYPE __attribute__((visibility("default")))
#endif

// VX_API: the nine functions that libVXCoreInterop exports (seven factories and the allocator
// pair).
#if defined(VX_BUILDING_BRIDGE)
#define VX_API VX_EXPORT
#else
#define VX_API VX_IMPORT
#endif

// VX_VIRTUAL_OVERLOADS((first), (second)): declares two virtual overloads of one name, each
// declaration in parentheses, so that `first` takes the earlier virtual-table slot and `second`
// the next on every ABI that hosts are built with. The Itanium C++ ABI (g++, clang, mingw-w64)
// gives virtual functions slots in order of declaration. The MSVC C++ ABI (the platform's own
// compiler, and clang targeting it) gathers all virtual overloads of one name at the slot where
// the first of them is declared and fills those slots in reverse order of declaration; for it the
// two declarations are emitted the other way round. tools/check-msvc-vtables.sh checks the
// result against the interfaces' slot tables.
#define VX_DETAIL_UNPAREN(...) __VA_ARGS__
#if defined(_MSC_VER)
#define VX_VIRTUAL_OVERLOADS(first, second) \
    VX_DETAIL_UNPAREN second;               \
    VX_DETAIL_UNPAREN first
#else
#define VX_VIRTUAL_OVERLOADS(first, second) \
    VX_DETAIL_UNPAREN first;                \
    VX_DETAIL_UNPAREN second
#endif
