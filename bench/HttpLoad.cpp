// vx_httpload: many WebDAV clients at once against one server, each browsing a folder and fetching
// its small files over a keep-alive connection; prints requests per second and latencies as JSON.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

struct Target {
    std::string host;
    std::string port;
    std::string path;  // the folder, ending in '/'
};

// Splits http://HOST:PORT/PATH/ (nothing else is needed here).
bool ParseUrl(const std::string& url, Target& t) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) {
        return false;
    }
    const auto slash = url.find('/', scheme.size());
    const std::string authority = url.substr(scheme.size(), slash - scheme.size());
    const auto colon = authority.rfind(':');
    t.host = authority.substr(0, colon);
    t.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    t.path = slash == std::string::npos ? "/" : url.substr(slash);
    if (t.path.back() != '/') {
        t.path += '/';
    }
    return !t.host.empty();
}

const char* kPropfind =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
    "<D:resourcetype/><D:getcontentlength/><D:getlastmodified/><D:getetag/></D:prop>"
    "</D:propfind>";

// What every client measured; each client adds its own at its end.
struct Tally {
    std::mutex mutex;
    std::vector<double> latenciesMs;
    long errors = 0;
};

// One client: a connection kept open while the server keeps it, made again when it closes;
// alternately a PROPFIND of the folder (depth 1) and a GET of the next file.
void RunClient(const Target& target, const std::vector<std::string>& files, int first,
               Clock::time_point end, Tally& tally) {
    asio::io_context io;
    asio::ip::tcp::resolver resolver(io);
    std::vector<double> latencies;
    long errors = 0;
    std::size_t next = static_cast<std::size_t>(first);
    beast::flat_buffer buffer;
    std::unique_ptr<asio::ip::tcp::socket> socket;
    bool browse = (first % 2) == 0;
    bool retried = false;
    while (Clock::now() < end) {
        const auto started = Clock::now();
        const bool reused = socket != nullptr;
        try {
            if (!socket) {
                socket = std::make_unique<asio::ip::tcp::socket>(io);
                asio::connect(*socket, resolver.resolve(target.host, target.port));
                buffer.clear();
            }
            http::request<http::string_body> request;
            request.version(11);
            request.set(http::field::host, target.host + ":" + target.port);
            if (browse) {
                request.method_string("PROPFIND");
                request.target(target.path);
                request.set("Depth", "1");
                request.set(http::field::content_type, "application/xml");
                request.body() = kPropfind;
            } else {
                request.method(http::verb::get);
                request.target(target.path + files[next++ % files.size()]);
            }
            request.prepare_payload();
            http::write(*socket, request);
            http::response_parser<http::string_body> parser;
            parser.body_limit(64 * 1024 * 1024);
            http::read(*socket, buffer, parser);
            const auto& response = parser.get();
            const unsigned status = response.result_int();
            if (status != 200 && status != 207) {
                ++errors;
            } else {
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            }
            if (!response.keep_alive()) {
                socket.reset();
            }
        } catch (const std::exception&) {
            socket.reset();
            // A server may close a kept connection between two requests: the request is tried
            // once more on a new one, as browsers and curl do, before it counts as failed.
            if (reused && !retried) {
                retried = true;
                continue;
            }
            ++errors;
        }
        retried = false;
        browse = !browse;
    }
    std::lock_guard lock(tally.mutex);
    tally.latenciesMs.insert(tally.latenciesMs.end(), latencies.begin(), latencies.end());
    tally.errors += errors;
}

double Percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(
            stderr,
            "usage: vx_httpload FOLDER_URL CLIENTS SECONDS FILE...\n"
            "  CLIENTS connections at once for SECONDS, each browsing FOLDER_URL (PROPFIND, "
            "depth 1)\n  and fetching the FILEs in it in turn; prints one JSON line.\n");
        return 2;
    }
    Target target;
    if (!ParseUrl(argv[1], target)) {
        std::fprintf(stderr, "vx_httpload: not an http:// URL: %s\n", argv[1]);
        return 2;
    }
    const int clients = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const std::vector<std::string> files(argv + 4, argv + argc);
    if (clients <= 0 || seconds <= 0) {
        std::fprintf(stderr, "vx_httpload: CLIENTS and SECONDS must be positive\n");
        return 2;
    }

    Tally tally;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    // A server that stops answering would hold a client in a read for ever: the run then ends
    // with a failure a while after its time.
    std::thread watchdog([end] {
        std::this_thread::sleep_until(end + std::chrono::seconds(60));
        std::fprintf(stderr, "vx_httpload: the server stopped answering\n");
        std::_Exit(1);
    });
    watchdog.detach();
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(clients));
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back(RunClient, std::cref(target), std::cref(files), i, end,
                             std::ref(tally));
    }
    for (auto& t : threads) {
        t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(tally.latenciesMs.begin(), tally.latenciesMs.end());
    std::printf(
        "{\"clients\": %d, \"seconds\": %.2f, \"requests\": %zu, \"errors\": %ld, "
        "\"requests_per_second\": %.1f, \"p50_ms\": %.2f, \"p99_ms\": %.2f}\n",
        clients, elapsed, tally.latenciesMs.size(), tally.errors,
        static_cast<double>(tally.latenciesMs.size()) / elapsed,
        Percentile(tally.latenciesMs, 0.50), Percentile(tally.latenciesMs, 0.99));
    return 0;
}
