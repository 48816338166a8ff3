// FileIStream: a native COM IStream over a file, for hosts to hand to the bridge.
#include "hostkit/FileIStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "hostkit/HostKitError.h"

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Vixora::HostKit {

namespace {

// Positions stay representable as signed 64-bit file offsets.
constexpr std::uint64_t kMaxPosition =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// One system call moves at most this many bytes (the Windows C runtime takes an unsigned int).
constexpr std::size_t kMaxTransfer = 1u << 30;

// Wraps the errno left by the last failing platform call, in the generic category.
std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// The thin platform layer: positioned reads and writes, size, truncation, sync. Each returns
// false (errno set) on failure.
#if defined(_WIN32)
// Win32 errors as the errno values that the error table knows.
struct Win32ErrorRow {
    DWORD error;
    int errnoValue;
};
// Win32 errors that appear in no row become EIO; OpenPath scans every row, and the listed errors
// are distinct, so at most one row matches.
constexpr Win32ErrorRow kWin32Errors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},      {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
};

// CreateFileW rather than _wopen: only it lets others rename and delete the open file.
int OpenPath(const std::filesystem::path& path, FileIStream::Access access) {
    DWORD disposition = OPEN_EXISTING;
    switch (access) {
        case FileIStream::Access::Read:
        case FileIStream::Access::ReadWrite:
            disposition = OPEN_EXISTING;
            break;
        case FileIStream::Access::Create:
            disposition = CREATE_ALWAYS;
            break;
        case FileIStream::Access::CreateNew:
            disposition = CREATE_NEW;
            break;
        case FileIStream::Access::OpenAlways:
            disposition = OPEN_ALWAYS;
            break;
    }
    // Every mode except Read asks for write access, including ReadWrite and OpenAlways, which open
    // in place.
    const bool write = access != FileIStream::Access::Read;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0),
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        errno = EIO;
        for (const Win32ErrorRow& row : kWin32Errors) {
            if (row.error == error) {
                errno = row.errnoValue;
            }
        }
        return -1;
    }
    // The C runtime takes over the handle, so closing the descriptor later closes the handle too;
    // if the handover fails, the handle is still ours and is closed here.
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (write ? 0 : _O_RDONLY));
    if (fd < 0) {
        ::CloseHandle(h);
        errno = EIO;
    }
    return fd;
}
// Seek and read move the descriptor's shared file pointer; that is harmless because every caller
// holds m_Mutex. The cast to unsigned is in range because Read passes at most kMaxTransfer bytes.
bool ReadAt(int fd, void* buffer, std::size_t n, std::uint64_t offset, std::size_t& got) {
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return false;
    }
    const int r = ::_read(fd, buffer, static_cast<unsigned>(n));
    if (r < 0) {
        return false;
    }
    got = static_cast<std::size_t>(r);
    return true;
}
bool WriteAt(int fd, const void* buffer, std::size_t n, std::uint64_t offset, std::size_t& put) {
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return false;
    }
    const int r = ::_write(fd, buffer, static_cast<unsigned>(n));
    if (r < 0) {
        return false;
    }
    put = static_cast<std::size_t>(r);
    return true;
}
bool SizeOf(int fd, std::uint64_t& size) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}
bool Truncate(int fd, std::uint64_t size) {
    // _chsize_s returns its error instead of setting errno, so it is stored to keep the "false,
    // errno set" contract of this layer; a larger size grows the file.
    const errno_t e = ::_chsize_s(fd, static_cast<__int64>(size));
    if (e != 0) {
        errno = e;
        return false;
    }
    return true;
}
bool Sync(int fd) {
    return ::_commit(fd) == 0;
}
#else
int OpenPath(const std::filesystem::path& path, FileIStream::Access access) {
    // O_CLOEXEC keeps the descriptor out of programs that a child process starts with exec.
    int flags = O_CLOEXEC;
    switch (access) {
        case FileIStream::Access::Read:
            flags |= O_RDONLY;
            break;
        case FileIStream::Access::ReadWrite:
            flags |= O_RDWR;
            break;
        case FileIStream::Access::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case FileIStream::Access::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;  // never follows a link at the path
            break;
        case FileIStream::Access::OpenAlways:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    // The mode applies only when the file is created, and the process umask still reduces it.
    return ::open(path.c_str(), flags, 0666);
}
bool ReadAt(int fd, void* buffer, std::size_t n, std::uint64_t offset, std::size_t& got) {
    ssize_t r = 0;
    // pread leaves the descriptor's offset alone; a call cut short by a signal (EINTR) is retried
    // rather than reported as a read fault.
    do {
        r = ::pread(fd, buffer, n, static_cast<off_t>(offset));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        return false;
    }
    got = static_cast<std::size_t>(r);
    return true;
}
bool WriteAt(int fd, const void* buffer, std::size_t n, std::uint64_t offset, std::size_t& put) {
    ssize_t r = 0;
    do {
        r = ::pwrite(fd, buffer, n, static_cast<off_t>(offset));
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        return false;
    }
    put = static_cast<std::size_t>(r);
    return true;
}
bool SizeOf(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}
bool Truncate(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}
bool Sync(int fd) {
    return ::fsync(fd) == 0;
}
#endif

// Copies the path's UTF-8 bytes unchanged into a std::string for the error messages.
std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

FileIStream::FileIStream(FileDescriptor fd, std::u16string name, bool writable, std::uint64_t base,
                         std::int64_t windowLength)
    : ComStreamBase(1),
      m_fd(std::move(fd)),
      m_name(std::move(name)),
      m_writable(writable),
      m_base(base),
      m_windowLength(windowLength) {}

FileIStream::~FileIStream() = default;

// The name that Stat reports is only the last component of the path, not the whole path.
FileIStream* FileIStream::Open(const std::filesystem::path& path, Access access) {
    FileDescriptor fd(OpenPath(path, access));
    if (!fd.IsOpen()) {
        HostKitError::Throw(LastError(), "cannot open '" + Utf8Of(path) + "'");
    }
    return Adopt(std::move(fd), path.filename().u16string(), access);
}

FileIStream* FileIStream::OpenRange(const std::filesystem::path& path, long long pos,
                                    long long len) {
    FileDescriptor fd(OpenPath(path, Access::Read));
    if (!fd.IsOpen()) {
        HostKitError::Throw(LastError(), "cannot open '" + Utf8Of(path) + "'");
    }
    return Adopt(std::move(fd), path.filename().u16string(), Access::Read, pos, len);
}

FileIStream* FileIStream::Adopt(FileDescriptor fd, std::u16string name, Access access,
                                long long pos, long long len) {
    // When this throws, `fd` is a by-value parameter, so its destructor closes the descriptor.
    // Example: pos 0 with len -2 fails, while pos 5 with len -1 passes.
    if (pos < 0 || len < -1) {
        HostKitError::Throw(
            VXErrorCode::InvalidArgument,
            "invalid byte range " + std::to_string(pos) + "+" + std::to_string(len));
    }
    // The whole file needs no size lookup, and its writability follows `access`; every other
    // window is read-only (false below) whatever `access` was.
    if (pos == 0 && len == -1) {
        return new FileIStream(std::move(fd), std::move(name), access != Access::Read, 0, -1);
    }
    std::uint64_t size = 0;
    if (!SizeOf(fd.Get(), size)) {
        HostKitError::Throw(LastError(), "cannot read the size of the file");
    }
    const auto start = static_cast<std::uint64_t>(pos);
    // A start equal to the size is allowed and gives an empty window. Example: size 100, pos 100,
    // len 5 gives left 0 and length 0; pos 40, len 100 gives left 60 and length 60.
    if (start > size) {
        HostKitError::Throw(VXErrorCode::InvalidArgument,
                            "the range starts at " + std::to_string(pos) +
                                ", beyond the end of the file (" + std::to_string(size) + ")");
    }
    const std::uint64_t left = size - start;
    const std::uint64_t length =
        len < 0 ? left : std::min<std::uint64_t>(left, static_cast<std::uint64_t>(len));
    return new FileIStream(std::move(fd), std::move(name), false, start,
                           static_cast<std::int64_t>(length));
}

// The caller must hold m_Mutex. A window's length is fixed, but the whole file's size is read from
// the file on every call, so it follows writes and truncation.
bool FileIStream::SizeLocked(std::uint64_t& size) const {
    if (m_windowLength >= 0) {
        size = static_cast<std::uint64_t>(m_windowLength);
        return true;
    }
    return SizeOf(m_fd.Get(), size);
}

HRESULT FileIStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pv == nullptr && cb > 0) {
        return E_POINTER;
    }
    std::lock_guard lock(m_Mutex);
    ULONG total = 0;
    // A window ends where it ends; the whole file ends where the reads stop delivering.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    // Example: a window of 10 bytes with the position at 12 gives limit 0, so the read returns
    // S_OK with 0 bytes.
    if (m_windowLength >= 0) {
        const auto w = static_cast<std::uint64_t>(m_windowLength);
        limit = m_position < w ? w - m_position : 0;
    }
    // `wanted` fits in a ULONG because it is never more than cb.
    const auto wanted = static_cast<ULONG>(std::min<std::uint64_t>(cb, limit));
    auto* out = static_cast<unsigned char*>(pv);
    while (total < wanted) {
        // Large requests are split into calls of at most kMaxTransfer (2^30) bytes, the most one
        // platform call takes.
        const std::size_t n = std::min<std::size_t>(wanted - total, kMaxTransfer);
        std::size_t got = 0;
        // The file offset is the window start plus the stream position; for a whole-file stream
        // m_base is 0.
        if (!ReadAt(m_fd.Get(), out + total, n, m_base + m_position, got)) {
            if (pcbRead != nullptr) {
                *pcbRead = total;
            }
            // The bytes read before the failure are reported, and the position has already moved
            // past them.
            return STG_E_READFAULT;
        }
        // Hitting the end is not an error: the read returns S_OK with fewer than cb bytes.
        if (got == 0) {
            break;  // the end of the file
        }
        total += static_cast<ULONG>(got);
        m_position += got;
    }
    if (pcbRead != nullptr) {
        *pcbRead = total;
    }
    return S_OK;
}

HRESULT FileIStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pv == nullptr && cb > 0) {
        return E_POINTER;
    }
    // m_writable never changes after construction, so this refusal is checked before taking the
    // lock.
    if (!m_writable) {
        if (pcbWritten != nullptr) {
            *pcbWritten = 0;
        }
        return STG_E_ACCESSDENIED;
    }
    std::lock_guard lock(m_Mutex);
    // The check runs before any byte is written, so position plus cb stays within a signed 64-bit
    // offset.
    if (cb > 0 && m_position > kMaxPosition - cb) {
        return STG_E_WRITEFAULT;
    }
    ULONG total = 0;
    const auto* in = static_cast<const unsigned char*>(pv);
    while (total < cb) {
        const std::size_t n = std::min<std::size_t>(cb - total, kMaxTransfer);
        std::size_t put = 0;
        // Writes use m_position without m_base because only whole-file streams are writable, and
        // for those m_base is 0. A write that puts 0 bytes counts as a fault, so the loop cannot
        // spin forever.
        if (!WriteAt(m_fd.Get(), in + total, n, m_position, put) || put == 0) {
            if (pcbWritten != nullptr) {
                *pcbWritten = total;
            }
            return STG_E_WRITEFAULT;
        }
        total += static_cast<ULONG>(put);
        m_position += put;
    }
    if (pcbWritten != nullptr) {
        *pcbWritten = total;
    }
    return S_OK;
}

HRESULT FileIStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    std::lock_guard lock(m_Mutex);
    std::uint64_t base = 0;
    switch (dwOrigin) {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = m_position;
            break;
        case STREAM_SEEK_END:
            if (!SizeLocked(base)) {
                return STG_E_READFAULT;
            }
            break;
        default:
            return STG_E_INVALIDFUNCTION;
    }
    const std::int64_t move = dlibMove.QuadPart;
    std::uint64_t target = 0;
    if (move < 0) {
        // Magnitude of a negative move, without overflowing on the smallest value.
        const std::uint64_t back = static_cast<std::uint64_t>(-(move + 1)) + 1;
        if (back > base) {
            return STG_E_INVALIDFUNCTION;  // before the start
        }
        target = base - back;
    } else {
        // The target plus the window start must stay within kMaxPosition, so the file offsets that
        // reads and writes build from it remain valid.
        if (static_cast<std::uint64_t>(move) > kMaxPosition - m_base - base) {
            return STG_E_INVALIDFUNCTION;
        }
        target = base + static_cast<std::uint64_t>(move);
    }
    // The position may lie past the size: reads there return 0 bytes, and writes grow the file,
    // with the gap reading as zeros.
    m_position = target;
    if (plibNewPosition != nullptr) {
        plibNewPosition->QuadPart = target;
    }
    return S_OK;
}

HRESULT FileIStream::SetSize(ULARGE_INTEGER libNewSize) {
    if (!m_writable) {
        return STG_E_ACCESSDENIED;
    }
    if (libNewSize.QuadPart > kMaxPosition) {
        return STG_E_INVALIDFUNCTION;
    }
    std::lock_guard lock(m_Mutex);
    // The position is left as it is, even if the new size puts it past the end.
    return Truncate(m_fd.Get(), libNewSize.QuadPart) ? S_OK : STG_E_WRITEFAULT;
}

HRESULT FileIStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    if (pstatstg == nullptr) {
        return E_POINTER;
    }
    STATSTG stat{};
    stat.type = STGTY_STREAM;
    stat.clsid = GUID_NULL;
    {
        // The lock is held only for the size; m_name is const and is read without it.
        std::lock_guard lock(m_Mutex);
        std::uint64_t size = 0;
        if (!SizeLocked(size)) {
            return STG_E_READFAULT;
        }
        stat.cbSize.QuadPart = size;
    }
    if ((grfStatFlag & STATFLAG_NONAME) == 0) {
        // The byte count includes the terminating zero, which memcpy copies from c_str; the
        // static_assert guarantees that both character types have the same width.
        const std::size_t bytes = (m_name.size() + 1) * sizeof(OLECHAR);
        auto* name = static_cast<OLECHAR*>(CoTaskMemAlloc(bytes));
        if (name == nullptr) {
            return E_OUTOFMEMORY;
        }
        static_assert(sizeof(OLECHAR) == sizeof(char16_t));
        std::memcpy(name, m_name.c_str(), bytes);
        stat.pwcsName = name;
    }
    *pstatstg = stat;
    return S_OK;
}

HRESULT FileIStream::Commit(DWORD) {
    if (!m_writable) {
        // A read-only stream has no data of its own to flush, so it reports success without
        // touching the file.
        return S_OK;
    }
    std::lock_guard lock(m_Mutex);
    return Sync(m_fd.Get()) ? S_OK : STG_E_WRITEFAULT;
}

}  // namespace Vixora::HostKit
