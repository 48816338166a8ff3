// Whole-file replacement through a temporary file, fsync and rename; whole-file reads.
#include "refcore/tls/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "core/VXCoreException.h"

namespace Vixora::RefCore {

namespace fs = std::filesystem;
using Core::ErrorCode;
using Core::VXCoreException;

namespace {

[[noreturn]] void Fail(ErrorCode code, const fs::path& path, const std::string& what) {
    throw VXCoreException(code,
                          vxrt::String::FromUtf8("The file " + path.string() + " " + what + "."));
}

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now and reports whether the close succeeded (a write error may show only here).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Removes the temporary file unless the rename took it.
class TemporaryName {
public:
    explicit TemporaryName(fs::path path) : m_path(std::move(path)) {}
    ~TemporaryName() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    const fs::path& Path() const { return m_path; }
    void Release() { m_path.clear(); }

private:
    fs::path m_path;
};

}  // namespace

void AtomicFile::Write(const fs::path& path, std::string_view data, unsigned mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Fail(ErrorCode::IOError, path,
             "cannot be written: its folder cannot be made (" + ec.message() + ")");
    }
    std::random_device random;
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + std::string.
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp";
    name += std::to_string(random() & 0xffffff);
    TemporaryName temporary(folder / name);
    Descriptor fd(::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         static_cast<mode_t>(mode)));
    if (fd.Get() < 0) {
        const std::string reason = std::strerror(errno);
        temporary.Release();  // not ours: it was never made
        Fail(ErrorCode::IOError, path, "cannot be written (" + reason + ")");
    }
    // The umask may have taken bits away; the mode asked for is what the file gets.
    ::fchmod(fd.Get(), static_cast<mode_t>(mode));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd.Get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Fail(ErrorCode::IOError, path,
                 std::string("cannot be written (") + std::strerror(errno) + ")");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.Get()) != 0 || !fd.Close()) {
        Fail(ErrorCode::IOError, path,
             std::string("cannot be flushed (") + std::strerror(errno) + ")");
    }
    if (::rename(temporary.Path().c_str(), path.c_str()) != 0) {
        Fail(ErrorCode::IOError, path,
             std::string("cannot be replaced (") + std::strerror(errno) + ")");
    }
    temporary.Release();
    // The rename is durable once the folder's entry is on the disk too.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) {
        ::fsync(dir.Get());
    }
}

std::string AtomicFile::Read(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        Fail(ErrorCode::NotFound, path, "does not exist");
    }
    if (!fs::is_regular_file(path, ec)) {
        Fail(ErrorCode::IOError, path, "is not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(ErrorCode::IOError, path, "cannot be opened for reading");
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        Fail(ErrorCode::IOError, path, "cannot be read");
    }
    return text;
}

}  // namespace Vixora::RefCore
