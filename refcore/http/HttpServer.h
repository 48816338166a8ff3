// An HTTP/1.1 server on one loopback port: accepts connections and runs a session for each.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "refcore/http/HttpExchange.h"
#include "refcore/http/HttpLimits.h"

namespace Vixora::RefCore {

class DeviceIdentity;
class HttpSession;
class TlsContext;

// Owns one io_context and the thread that runs it: the acceptor and every socket operation of
// every session run there (so socket objects are only ever touched by that thread). Each
// accepted connection gets an HttpSession with its own worker thread; beyond
// HttpLimits::maxConnections a connection is answered 503 and closed.
//
// m_Mutex guards the session list; it is taken on the I/O thread when a connection is accepted
// (the session's worker starts under it, so the destructor joins every worker it ever started)
// and by the destructor, never while the handler runs.
class HttpServer {
public:
    // Listens on `address`:`port` (0 picks a free port) and starts the I/O thread. Throws
    // boost::system::system_error when the port cannot be opened. `handler` must outlive the
    // server. With `identity`, the port serves TLS with that identity beside plain HTTP (the
    // client's first bytes choose); VXCoreException when the identity cannot be served.
    HttpServer(const std::string& address, std::uint16_t port, const HttpLimits& limits,
               HttpRequestHandler& handler,
               std::shared_ptr<const DeviceIdentity> identity = nullptr);
    // Stops: no new connections, every session closed and its worker joined (a worker inside a
    // host call finishes that call first), then the I/O thread ends.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t Port() const { return m_port; }

private:
    void Accept();
    void Admit(boost::asio::ip::tcp::socket socket);

    const HttpLimits m_limits;
    HttpRequestHandler& m_handler;
    std::unique_ptr<TlsContext> m_tls;  // null: plain HTTP only; outlives every session
    boost::asio::io_context m_io;
    // Keeps the I/O thread running while a session's worker may still post I/O to it.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::uint16_t m_port = 0;
    std::mutex m_Mutex;
    bool m_stopping = false;                               // guarded by m_Mutex
    std::vector<std::shared_ptr<HttpSession>> m_sessions;  // guarded by m_Mutex
    std::thread m_ioThread;                                // last: started when all is ready
};

}  // namespace Vixora::RefCore
