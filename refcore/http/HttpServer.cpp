// The HTTP server's acceptor, connection limit and orderly stop.
#include "refcore/http/HttpServer.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "refcore/http/HttpSession.h"
#include "refcore/tls/TlsContext.h"

namespace Vixora::RefCore {

namespace asio = boost::asio;
using asio::ip::tcp;

HttpServer::HttpServer(const std::string& address, std::uint16_t port, const HttpLimits& limits,
                       HttpRequestHandler& handler, std::shared_ptr<const DeviceIdentity> identity)
    : m_limits(limits),
      m_handler(handler),
      m_tls(identity ? std::make_unique<TlsContext>(TlsContext::ForServer(*identity)) : nullptr),
      m_work(m_io.get_executor()),
      m_acceptor(m_io) {
    const tcp::endpoint endpoint{asio::ip::make_address(address), port};
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    m_port = m_acceptor.local_endpoint().port();
    Accept();
    m_ioThread = std::thread([this] { m_io.run(); });
}

HttpServer::~HttpServer() {
    std::vector<std::shared_ptr<HttpSession>> sessions;
    {
        std::lock_guard lock(m_Mutex);
        m_stopping = true;
        sessions.swap(m_sessions);
    }
    asio::post(m_io, [this] {
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
    });
    // The I/O thread keeps running until every worker has ended: a worker waits for it.
    for (auto& session : sessions) {
        session->Close();
    }
    for (auto& session : sessions) {
        session->Join();
    }
    sessions.clear();
    m_work.reset();
    m_io.stop();
    m_ioThread.join();
}

void HttpServer::Accept() {
    m_acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open()) {
            return;
        }
        if (!ec) {
            Admit(std::move(socket));
        }
        Accept();
    });
}

void HttpServer::Admit(tcp::socket socket) {
    {
        std::lock_guard lock(m_Mutex);
        if (m_stopping) {
            return;
        }
        // Sessions whose worker ended go now; their threads are done.
        std::erase_if(m_sessions, [](const auto& s) { return s->Finished(); });
        if (m_sessions.size() < m_limits.maxConnections) {
            // Started before the lock is released: a stop that takes the list afterwards finds
            // the worker there to end and join. Started later, the worker could begin after the
            // stop had found nothing to join, and wait for I/O that no thread runs any more.
            m_sessions.push_back(std::make_shared<HttpSession>(
                std::move(socket), m_limits, m_handler, m_tls ? &m_tls->Native() : nullptr));
            m_sessions.back()->Start();
            return;
        }
    }
    // Over the limit: a short answer, then the connection closes.
    static const std::string kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n"
        "Retry-After: 1\r\n\r\n";
    auto busy = std::make_shared<tcp::socket>(std::move(socket));
    asio::async_write(*busy, asio::buffer(kBusy), [busy](boost::system::error_code, std::size_t) {
        boost::system::error_code ignored;
        busy->shutdown(tcp::socket::shutdown_both, ignored);
        busy->close(ignored);
    });
}

}  // namespace Vixora::RefCore
