// COM declarations that hosts and the stream adapters need: IUnknown, ISequentialStream, IStream,
// HRESULTs, GUIDs, STATSTG and the task allocator. On Windows the system headers provide them.
#pragma once

#if defined(_WIN32)
// The system's own: IStream and STATSTG (objidl.h), the task allocator (objbase.h, in ole32),
// GUID_NULL (cguid.h); the interface identifiers are defined in the uuid library.
#include <windows.h>

#include <cguid.h>
#include <objbase.h>
#include <objidl.h>
#else

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/CallingConvention.h"

typedef std::int32_t HRESULT;
typedef std::uint32_t ULONG;
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };

// Interfaces in the standard slot order. No virtual destructor: objects end through Release.
struct IUnknown {
    virtual HRESULT VX_STDCALL QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG VX_STDCALL AddRef() = 0;
    virtual ULONG VX_STDCALL Release() = 0;

protected:
    ~IUnknown() = default;
};

struct ISequentialStream : public IUnknown {
    virtual HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : public ISequentialStream {
    virtual HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                    ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT VX_STDCALL CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                      ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT VX_STDCALL Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT VX_STDCALL Revert() = 0;
    virtual HRESULT VX_STDCALL LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                          DWORD dwLockType) = 0;
    virtual HRESULT VX_STDCALL UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb,
                                            DWORD dwLockType) = 0;
    virtual HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT VX_STDCALL Clone(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};

// The task allocator: memory that one module hands out and another frees (Stat names).
// Both ends use the C heap of the process, so any module may free what another allocated.
inline void* CoTaskMemAlloc(std::size_t cb) {
    return std::malloc(cb == 0 ? 1 : cb);
}
inline void CoTaskMemFree(void* pv) {
    std::free(pv);
}

#endif  // !_WIN32
