// FileIStream: a native COM IStream over a file, for hosts to hand to the bridge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "hostkit/FileDescriptor.h"
#include "platform/CallingConvention.h"
#include "platform/ComStreamBase.h"

namespace Vixora::HostKit {

// A seekable COM stream over an open file; the bytes stay in the file (nothing is read into
// memory beyond the caller's buffer). It behaves like MemoryIStream: reads stop at the end, a
// write past the end grows the file (a gap reads as zeros), the position may lie beyond the end,
// a seek before the start fails with STG_E_INVALIDFUNCTION. Stat reports the size and, unless
// STATFLAG_NONAME, the file name (allocated with CoTaskMemAlloc, freed by the caller).
//
// A stream opened with Access::Read, or made by OpenRange, refuses Write and SetSize with
// STG_E_ACCESSDENIED. OpenRange shows a window of the file: position 0 is the window's first
// byte and the size is the window's length, fixed when opened.
//
// Ownership: reference counted; the last Release closes the file and deletes the object.
// Concurrency: m_Mutex guards the position and every use of the descriptor, so calls from
// several threads are safe (each call is atomic; a Seek followed by a Read is not).
class FileIStream final : public Platform::ComStreamBase {
public:
    enum class Access {
        Read,        // an existing file, read only
        ReadWrite,   // an existing file, read and written in place
        Create,      // a file made anew, or emptied if it exists; read and written
        CreateNew,   // a file made anew; fails with AlreadyExists if anything is at the path
        OpenAlways,  // an existing file or, when missing, a new one; read and written in place
    };

    // Opens `path` with one reference owned by the caller; the position is 0. On Windows the
    // file stays open to others for reading, writing, renaming and deleting, as on POSIX. Throws
    // VXException (NotFound, AccessDenied, IOError, ...) naming the path when it cannot.
    static FileIStream* Open(const std::filesystem::path& path, Access access);
    // A read-only stream over bytes [pos, pos + len) of `path`, len -1 meaning to the end; a
    // window reaching past the end is cut at the end. Throws VXException InvalidArgument for a
    // negative pos, a len below -1 or a pos beyond the end.
    static FileIStream* OpenRange(const std::filesystem::path& path, long long pos, long long len);
    // Takes over `fd`, already open with `access`; `name` is what Stat reports. The window is
    // [pos, pos + len) of the file (len -1: to the end); a window other than the whole file
    // makes the stream read-only. Throws VXException as OpenRange; `fd` is closed then.
    static FileIStream* Adopt(FileDescriptor fd, std::u16string name, Access access,
                              long long pos = 0, long long len = -1);

    HRESULT VX_STDCALL Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT VX_STDCALL Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT VX_STDCALL Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                            ULARGE_INTEGER* plibNewPosition) override;
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT VX_STDCALL Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    // Flushes the file's data to the device (fsync); STGC flags are not looked at.
    HRESULT VX_STDCALL Commit(DWORD grfCommitFlags) override;

private:
    FileIStream(FileDescriptor fd, std::u16string name, bool writable, std::uint64_t base,
                std::int64_t windowLength);
    ~FileIStream() override;

    // The size the stream shows: the window's length, or the file's size.
    bool SizeLocked(std::uint64_t& size) const;

    mutable std::mutex m_Mutex;  // guards m_position and every use of m_fd
    FileDescriptor m_fd;
    const std::u16string m_name;
    const bool m_writable;
    const std::uint64_t m_base;         // file offset of position 0
    const std::int64_t m_windowLength;  // -1: the whole file (from m_base, which is 0 then)
    std::uint64_t m_position = 0;
};

}  // namespace Vixora::HostKit
