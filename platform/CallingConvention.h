// Calling-convention and symbol-visibility macros shared by the public API and the libraries.
#pragma once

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
#if defined(_WIN32)
#define VX_EXPORT __declspec(dllexport)
#define VX_IMPORT __declspec(dllimport)
#else
#define VX_EXPORT __attribute__((visibility("default")))
#define VX_IMPORT __attribute__((visibility("default")))
#endif

// VX_API: the nine functions that libVXCoreInterop exports (seven factories and the allocator
// pair).
#if defined(VX_BUILDING_BRIDGE)
#define VX_API VX_EXPORT
#else
#define VX_API VX_IMPORT
#endif
