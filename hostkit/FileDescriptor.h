// FileDescriptor: owns one open file descriptor (POSIX, or the C runtime's on Windows).
#pragma once

namespace Vixora::HostKit {

// Move-only owner of a descriptor; the destructor closes it. -1 means none. Not thread-safe by
// itself: the owner serialises use (FileIStream holds it under its mutex).
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    // Takes over `fd` (may be -1).
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& r) noexcept : m_fd(r.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& r) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int Get() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }
    // Gives the descriptor up without closing it.
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor now (errors on close are ignored: the data was written already).
    void Reset() noexcept;

private:
    int m_fd = -1;
};

}  // namespace Vixora::HostKit
