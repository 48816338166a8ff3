// A free loopback port, from the system.
#include "vxhost/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Vixora::VXHost {

namespace {

// Closes the socket with its scope.
class Socket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of child processes started by exec.
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        // When socket() fails, m_fd holds its negative result, so only a real descriptor is ever
        // closed.
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void Fail(const char* what) {
    // errno is read right after the failing call, so the message names that call's error, as in
    // "no free loopback port: bind: <reason>".
    throw std::runtime_error(std::string("no free loopback port: ") + what + ": " +
                             std::strerror(errno));
}

}  // namespace

int FreeLoopbackPort() {
    Socket s;
    if (s.fd() < 0) {
        Fail("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for an unused ephemeral port, which getsockname then reports.
    address.sin_port = 0;
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("bind");
    }
    socklen_t length = sizeof address;
    if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("getsockname");
    }
    // The port is converted from network to host byte order. The socket closes when `s` leaves
    // scope, which leaves the port free for the caller.
    return ntohs(address.sin_port);
}

}  // namespace Vixora::VXHost
