// A device of another process reached over HTTP: one request per call on a connection of its own.
#include "refcore/http/RemoteDevice.h"

#include <functional>
#include <optional>

#include <boost/beast/http.hpp>

#include "core/VXCoreException.h"
#include "refcore/http/DeviceWire.h"
#include "refcore/http/HttpClientConnection.h"
#include "refcore/http/HttpDigest.h"
#include "refcore/http/HttpLimits.h"
#include "refcore/http/UriPath.h"
#include "refcore/http/WebDAVStatus.h"
#include "runtime/String.h"

namespace Vixora::RefCore {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using Core::ErrorCode;

namespace {

// The largest answer read: a full queue of changes with their resource trees.
constexpr std::size_t kMaxAnswer = 16 * 1024 * 1024;
// What a poll's connection waits beyond the poll's own wait.
constexpr std::chrono::milliseconds kPollMargin{10'000};

// Throws a VXCoreException with the code and the UTF-8 message turned into a vxrt::String; being
// [[noreturn]], it lets the error branches below end without a return.
[[noreturn]] void Fail(ErrorCode code, const std::string& message) {
    throw Core::VXCoreException(code, vxrt::String::FromUtf8(message));
}

std::string Utf8(const std::u16string& s) {
    return vxrt::String(s).ToUtf8();
}

// What one exchange yields: the status, the whole body (kMaxAnswer at most), and the
// WWW-Authenticate values gathered from the response, which the digest code picks a challenge
// from.
struct Answer {
    unsigned status = 0;
    std::string body;
    std::vector<std::string> challenges;  // WWW-Authenticate values
};

// Holds where a device is and how to reach it. Each Send opens a connection of its own, so one
// Call can send several requests in turn, as Register does when it answers a challenge, with no
// state carried between them.
class Call {
public:
    Call(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
         const std::string& fingerprint)
        : m_host(host), m_port(port), m_timeout(timeout), m_fingerprint(fingerprint) {}

    // One request with a connection of its own; DeviceUnreachable when it cannot be completed.
    Answer Send(http::verb method, const std::string& target, const std::string* body,
                const std::optional<std::string>& authorization = std::nullopt) {
        // A fixed body becomes a MakeBody that ignores the local address; a null body gives
        // nullopt, so the request then has no content type and no body.
        return SendMade(
            method, target,
            [body](const std::string&) { return body ? std::optional(*body) : std::nullopt; },
            authorization);
    }

    // As Send, with the body made once connected, from this side's address on the connection
    // (where the device is reached from the other side's network).
    using MakeBody = std::function<std::optional<std::string>(const std::string& localAddress)>;
    Answer SendMade(http::verb method, const std::string& target, const MakeBody& makeBody,
                    const std::optional<std::string>& authorization = std::nullopt) {
        const std::string origin = m_host + ":" + std::to_string(m_port);
        HttpClientConnection connection(m_timeout);
        if (auto ec = connection.Connect(m_host, m_port)) {
            Fail(ErrorCode::DeviceUnreachable,
                 "Cannot connect to " + origin + ": " +
                     (ec == beast::error::timeout ? std::string("no answer in time")
                                                  : ec.message()) +
                     ".");
        }
        // An empty fingerprint means plain HTTP. A TLS timeout becomes ErrorCode::Timeout here,
        // while the same timeout when connecting or exchanging becomes DeviceUnreachable.
        if (!m_fingerprint.empty()) {
            // Throws AuthenticationFailed for another certificate: nothing is sent then.
            if (auto ec = connection.Secure({origin, {}, m_fingerprint}, nullptr)) {
                Fail(
                    ec == beast::error::timeout ? ErrorCode::Timeout : ErrorCode::DeviceUnreachable,
                    "No TLS connection with " + origin + ": " + ec.message() + ".");
            }
        }
        // The body is made only after connecting (and securing, when a fingerprint is set),
        // because it may carry the socket's local address; that address is empty when it cannot be
        // read.
        const auto made = makeBody(LocalAddress(connection));
        const std::string* body = made ? &*made : nullptr;
        http::request<http::string_body> request{method, target, 11};
        request.set(http::field::host, origin);
        request.set(http::field::user_agent, "VXCore");
        // One request per connection: the device closes after its answer.
        request.set(http::field::connection, "close");
        if (authorization) {
            request.set(http::field::authorization, *authorization);
        }
        if (body) {
            request.set(http::field::content_type, "application/xml; charset=utf-8");
            request.body() = *body;
        }
        request.prepare_payload();
        // Any failed write or read ends the call as DeviceUnreachable, with "no answer in time" in
        // place of the timeout's own message.
        auto broken = [&](const beast::error_code& ec) {
            Fail(ErrorCode::DeviceUnreachable,
                 "The exchange with " + origin + " broke off: " +
                     (ec == beast::error::timeout ? std::string("no answer in time")
                                                  : ec.message()) +
                     ".");
        };
        // Run starts the write and waits for its completion; the byte count is not used.
        if (auto [ec, n] = connection.Run([&](HttpClientConnection::Completion done) {
                http::async_write(connection.Stream(), request, std::move(done));
            });
            ec) {
            broken(ec);
        }
        http::response_parser<http::string_body> parser;
        // An answer larger than kMaxAnswer fails the read and so ends in `broken`; the header
        // limit is the one HttpLimits has by default.
        parser.body_limit(kMaxAnswer);
        parser.header_limit(static_cast<std::uint32_t>(HttpLimits{}.headerBytes));
        if (auto [ec, n] = connection.Run([&](HttpClientConnection::Completion done) {
                http::async_read(connection.Stream(), connection.Buffer(), parser, std::move(done));
            });
            ec) {
            broken(ec);
        }
        auto& response = parser.get();
        Answer answer;
        answer.status = response.result_int();
        // Starts at the first WWW-Authenticate field found and takes each following field until
        // one of another name comes.
        for (auto it = response.find(http::field::www_authenticate);
             it != response.end() && it->name() == http::field::www_authenticate; ++it) {
            answer.challenges.emplace_back(it->value());
        }
        // Moved out of the parser, which is discarded on return.
        answer.body = std::move(response.body());
        return answer;
    }

    // Sends and throws the device's failure for any answer but a success.
    Answer Expect(http::verb method, const std::string& target, const std::string* body) {
        Answer answer = Send(method, target, body);
        ThrowUnlessOk(answer, target);
        return answer;
    }

    // Any 2xx passes, 204 as well as 200.
    static void ThrowUnlessOk(const Answer& answer, const std::string& target) {
        if (answer.status >= 200 && answer.status < 300) {
            return;
        }
        // An error body that WebDAVStatus recognises carries its own code and message, which take
        // the place of the status mapping below.
        if (auto carried = WebDAVStatus::ParseErrorBody(answer.body)) {
            Fail(carried->code, carried->message);
        }
        // Only 404, 401 and 403 get codes of their own; a 500 to /vx/ping throws Unknown with "The
        // device answered 500 to /vx/ping.".
        const ErrorCode code = answer.status == 404   ? ErrorCode::NotFound
                               : answer.status == 401 ? ErrorCode::AuthenticationFailed
                               : answer.status == 403 ? ErrorCode::AccessDenied
                                                      : ErrorCode::Unknown;
        Fail(code, "The device answered " + std::to_string(answer.status) + " to " + target + ".");
    }

private:
    // The address this side's socket is bound to, as text fit for a URL's host; empty when the
    // socket cannot tell it.
    static std::string LocalAddress(HttpClientConnection& connection) {
        boost::system::error_code ec;
        auto address = connection.Stream().Tcp().socket().local_endpoint(ec).address();
        if (ec) {
            return {};
        }
        if (address.is_v6() && address.to_v6().is_v4_mapped()) {
            address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
        }
        if (address.is_v6()) {
            auto v6 = address.to_v6();
            v6.scope_id(0);  // a scope is no part of a URL's host
            address = v6;
        }
        return address.to_string();
    }

    const std::string m_host;
    const std::uint16_t m_port;
    const std::chrono::milliseconds m_timeout;
    const std::string m_fingerprint;
};

}  // namespace

// Only stores the device's address, timeout and fingerprint; nothing is connected until a call.
RemoteDevice::RemoteDevice(std::string host, std::uint16_t port, std::chrono::milliseconds timeout,
                           std::string fingerprint)
    : m_host(std::move(host)),
      m_port(port),
      m_timeout(timeout),
      m_fingerprint(std::move(fingerprint)) {}

void RemoteDevice::Ping() {
    Call(m_host, m_port, m_timeout, m_fingerprint).Expect(http::verb::get, "/vx/ping", nullptr);
}

DeviceRecord RemoteDevice::Describe() {
    auto answer = Call(m_host, m_port, m_timeout, m_fingerprint)
                      .Expect(http::verb::get, "/vx/describe", nullptr);
    return DeviceWire::ParseDevice(answer.body);
}

void RemoteDevice::SendEvent(const NotifierEvent& event) {
    const auto body = DeviceWire::Event(event);
    Call(m_host, m_port, m_timeout, m_fingerprint).Expect(http::verb::post, "/vx/event", &body);
}

// Starts with no credentials; only a 401 with a challenge makes it send them.
std::u16string RemoteDevice::Register(const RegistrationRequest& request) {
    const std::string target = "/vx/register";
    const auto body = DeviceWire::Registration(request);
    Call call(m_host, m_port, m_timeout, m_fingerprint);
    Answer answer = call.Send(http::verb::post, target, &body);
    // A challenge is answered with the request's credentials; a stale nonce earns one more try.
    for (int attempt = 0; answer.status == 401 && attempt < 2; ++attempt) {
        // Trace: a 401 with a usable challenge at attempt 0 sends credentials with nonce count 1;
        // a second 401 retries at attempt 1 only when its challenge is stale, with count 2. That
        // is three requests at most. With no usable challenge, the loop ends and the 401 becomes
        // AuthenticationFailed.
        auto challenge = HttpDigest::Pick(answer.challenges);
        if (!challenge || (attempt > 0 && !challenge->stale)) {
            break;
        }
        const auto authorization =
            HttpDigest::Authorization(*challenge, "POST", target, Utf8(request.userName),
                                      Utf8(request.password), static_cast<unsigned>(attempt + 1));
        answer = call.Send(http::verb::post, target, &body, authorization);
    }
    Call::ThrowUnlessOk(answer, target);
    return DeviceWire::ParseRegistered(answer.body);
}

// Polls share one cached challenge across calls, so a poll after the first normally sends
// credentials at once, each with the next nonce count, instead of first taking a 401.
Listing RemoteDevice::PollListing(const std::u16string& userName, const std::u16string& password,
                                  const DeviceRecord& self) {
    const std::string target = "/vx/registered";
    Call call(m_host, m_port, m_timeout, m_fingerprint);
    // Captures `self` by reference; it is used only within this function's calls to SendMade.
    const auto makeBody = [&](const std::string& localAddress) {
        return std::optional(DeviceWire::Poll(ListedDevice{self, localAddress}));
    };
    std::optional<std::string> authorization;
    {
        // The mutex guards only the challenge and its count; it is released before any network
        // call, so concurrent polls each take a distinct count.
        std::lock_guard lock(m_challengeMutex);
        if (m_challenge) {
            authorization = HttpDigest::Authorization(*m_challenge, "POST", target, Utf8(userName),
                                                      Utf8(password), ++m_count);
        }
    }
    Answer answer = call.SendMade(http::verb::post, target, makeBody, authorization);
    // A first poll, or a nonce gone stale: answered once with the challenge it brought, which
    // later polls reuse.
    if (answer.status == 401) {
        if (auto challenge = HttpDigest::Pick(answer.challenges)) {
            unsigned count = 0;
            {
                std::lock_guard lock(m_challengeMutex);
                m_challenge = std::make_shared<const HttpDigest::Challenge>(*challenge);
                m_count = 1;
                // Copied under the lock, so the retry sends 1 even if another poll increments
                // m_count before the Authorization is built.
                count = m_count;
            }
            answer =
                call.SendMade(http::verb::post, target, makeBody,
                              HttpDigest::Authorization(*challenge, "POST", target, Utf8(userName),
                                                        Utf8(password), count));
        }
    }
    Call::ThrowUnlessOk(answer, target);
    return DeviceWire::ParseListing(answer.body);
}

void RemoteDevice::Deregister(const std::u16string& registrarId, const std::u16string& deviceId) {
    const auto body = DeviceWire::Pair(registrarId, deviceId);
    Call(m_host, m_port, m_timeout, m_fingerprint)
        .Expect(http::verb::post, "/vx/deregister", &body);
}

void RemoteDevice::EndRegistration(const std::u16string& deviceId,
                                   const std::u16string& registrarId) {
    const auto body = DeviceWire::Pair(registrarId, deviceId);
    Call(m_host, m_port, m_timeout, m_fingerprint)
        .Expect(http::verb::post, "/vx/end-registration", &body);
}

void RemoteDevice::Subscribe(const std::u16string& serviceUrl, const std::u16string& subscriberId) {
    const auto body = DeviceWire::Subscription(serviceUrl, subscriberId);
    Call(m_host, m_port, m_timeout, m_fingerprint).Expect(http::verb::post, "/vx/subscribe", &body);
}

void RemoteDevice::Unsubscribe(const std::u16string& serviceUrl,
                               const std::u16string& subscriberId) {
    const auto body = DeviceWire::Subscription(serviceUrl, subscriberId);
    Call(m_host, m_port, m_timeout, m_fingerprint)
        .Expect(http::verb::post, "/vx/unsubscribe", &body);
}

RemoteDevice::Polled RemoteDevice::Poll(const std::u16string& subscriberId,
                                        std::chrono::milliseconds wait) {
    // The requested wait is kept within 0 to 20 seconds; 60000 ms becomes 20000 ms, a negative
    // wait 0.
    wait = std::clamp(wait, std::chrono::milliseconds(0), std::chrono::milliseconds(20'000));
    // The subscriber id is UTF-8 encoded by UriPath::Encode before it goes into the query string.
    const std::string target = "/vx/changes?subscriber=" + UriPath::Encode(Utf8(subscriberId)) +
                               "&wait=" + std::to_string(wait.count());
    // The connection waits at least the poll's wait plus kPollMargin; a 20 s wait with a 5 s
    // timeout gets 30 s, so the device's long poll is not cut short.
    auto answer = Call(m_host, m_port, std::max(m_timeout, wait + kPollMargin), m_fingerprint)
                      .Expect(http::verb::get, target, nullptr);
    auto list = DeviceWire::ParseChangeList(answer.body);
    return Polled{std::move(list.changes), list.dropped};
}

// The same poll as Poll, keeping only the changes and dropping the `dropped` value.
std::vector<ChangeRecord> RemoteDevice::PollChanges(const std::u16string& subscriberId,
                                                    std::chrono::milliseconds wait) {
    return Poll(subscriberId, wait).changes;
}

}  // namespace Vixora::RefCore
