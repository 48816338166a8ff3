// FileDescriptor: owns one open file descriptor (POSIX, or the C runtime's on Windows).
#include "hostkit/FileDescriptor.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Vixora::HostKit {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& r) noexcept {
    if (this != &r) {
        Reset();
        m_fd = r.Release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    Reset();
}

void FileDescriptor::Reset() noexcept {
    if (m_fd >= 0) {
#if defined(_WIN32)
        ::_close(m_fd);
#else
        ::close(m_fd);
#endif
        m_fd = -1;
    }
}

}  // namespace Vixora::HostKit
