// libFuzzer target: raw bytes as the request stream of one connection to the WebDAV server.
//
// The input is what a client sends, pipelined requests and all, after which it closes its sending
// side and reads what the server answers until the server closes. The server's side is a real
// HttpSession with its worker thread and the WebDAV handler over a host kit folder (FuzzShare),
// on one end of a socket pair instead of an accepted TCP connection; the I/O thread runs for the
// whole process. Every input must end with the server closing the connection, and what it sent
// must begin as an HTTP/1.1 answer; sanitizer reports, escaped exceptions and hangs are findings
// too.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "refcore/http/HttpSession.h"
#include "tests/webdav/fuzz/FuzzShare.h"

namespace {

namespace asio = boost::asio;
using Vixora::WebDAVFuzzing::FuzzLimits;
using Vixora::WebDAVFuzzing::FuzzShare;

// The server's I/O thread, as HttpServer runs it; never stopped (the process ends with it).
struct IoThread {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread{[this] { io.run(); }};

    static IoThread& Get() {
        static IoThread* t = new IoThread();
        return *t;
    }
    // Returns once everything posted to the I/O thread before the call has run.
    void Settle() {
        std::promise<void> done;
        asio::post(io, [&] { done.set_value(); });
        done.get_future().wait();
    }
};

void Fail(const char* what) {
    std::fprintf(stderr, "webdav request fuzz: %s\n", what);
    std::abort();
}

// Sends `data` on `fd` and then closes sending, reading all that comes back until the other side
// closes; returns what was read.
std::string Converse(int fd, const std::uint8_t* data, std::size_t size) {
    std::string answer;
    std::size_t sent = 0;
    bool sending = true;
    if (size == 0) {
        ::shutdown(fd, SHUT_WR);
        sending = false;
    }
    while (true) {
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, -1) < 0) {
            continue;
        }
        if (sending && (p.revents & POLLOUT)) {
            const auto n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                sending = false;  // the server closed already
            }
            if (sent == size && sending) {
                ::shutdown(fd, SHUT_WR);
                sending = false;
            }
        }
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[65536];
            const auto n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                answer.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                return answer;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& handler = FuzzShare::Get().Reset();
    auto& io = IoThread::Get();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        Fail("no socket pair");
    }
    asio::ip::tcp::socket server(io.io);
    server.assign(asio::ip::tcp::v4(), fds[0]);
    auto session =
        std::make_shared<Vixora::RefCore::HttpSession>(std::move(server), FuzzLimits(), handler);
    session->Start();
    const std::string answer = Converse(fds[1], data, size);
    session->Join();
    io.Settle();  // the session's last close has run on the I/O thread
    session.reset();
    ::close(fds[1]);
    if (!answer.empty() && answer.rfind("HTTP/1.1 ", 0) != 0) {
        Fail("the answer is no HTTP/1.1 response");
    }
    return 0;
}
