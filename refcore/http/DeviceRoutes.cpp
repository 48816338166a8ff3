// The device's own exchanges over HTTP: each route reads its body, calls the device, answers.
#include "refcore/http/DeviceRoutes.h"

#include <charconv>

#include "core/VXCoreException.h"
#include "refcore/http/DeviceWire.h"
#include "refcore/http/UriPath.h"
#include "refcore/http/WebDAVStatus.h"
#include "runtime/String.h"

namespace Vixora::RefCore {

namespace http = boost::beast::http;
using Core::ErrorCode;
using Core::VXCoreException;
using status = http::status;

namespace {

// A refusal with its own status (the table's status for the code when none is given).
struct Refusal {
    // When http is empty, the status comes from WebDAVStatus::ForCode(code); the code goes into
    // the error body either way.
    ErrorCode code;
    std::string message;
    std::optional<status> http;
};

// Thrown and caught only inside Handle, which turns it into a failure response. Because it never
// returns, callers such as OwnUrl and the switch in Changes need no return or break after it.
[[noreturn]] void Refuse(ErrorCode code, std::string message,
                         std::optional<status> s = std::nullopt) {
    throw Refusal{code, std::move(message), s};
}

// Builds an HTTP/1.1 response (the 11). The Content-Type is set only when there is a body, so
// SendDone's 204 carries no type. Every answer is marked no-store. prepare_payload sets
// Content-Length from the body that is finally there.
void SendText(HttpExchange& exchange, status s, std::string body, const char* type) {
    http::response<http::string_body> r{s, 11};
    if (!body.empty()) {
        r.set(http::field::content_type, type);
        r.body() = std::move(body);
    }
    r.set(http::field::cache_control, "no-store");
    r.prepare_payload();
    exchange.Send(r);
}

void SendXml(HttpExchange& exchange, std::string xml) {
    SendText(exchange, status::ok, std::move(xml), "application/xml; charset=utf-8");
}

void SendDone(HttpExchange& exchange) {
    SendText(exchange, status::no_content, {}, "");
}

// The failure body is WebDAVStatus's XML error document carrying the core's code and message, sent
// under the status the caller chose.
void SendFailure(HttpExchange& exchange, status s, ErrorCode code, const std::string& message) {
    SendText(exchange, s, WebDAVStatus::ErrorBody(code, message), "application/xml; charset=utf-8");
}

// The value of `name` in a query ("a=1&b=2"), percent-decoded; nullopt when absent.
std::optional<std::string> QueryValue(const std::string& query, const std::string& name) {
    // Splits on '&' and compares the text before the first '=' with name; the first match wins and
    // later duplicates are ignored. Example: query "a=1&b=2", name "b": the first item "a=1"
    // fails, at becomes 4, the item "b=2" matches and "2" is decoded. The test is <= so that an
    // empty last item, as after a trailing '&', is still looked at.
    std::size_t at = 0;
    while (at <= query.size()) {
        const auto end = std::min(query.find('&', at), query.size());
        const std::string item = query.substr(at, end - at);
        const auto eq = item.find('=');
        if (item.substr(0, eq) == name) {
            // An item without '=' ("b") matches its whole text and yields an empty value rather
            // than nullopt.
            auto value = UriPath::Decode(eq == std::string::npos ? "" : item.substr(eq + 1));
            // A value that fails to decode refuses the whole request; no later duplicate is tried.
            if (!value) {
                Refuse(ErrorCode::InvalidArgument, "The query value " + name + " is malformed.");
            }
            return value;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// The path of a URL ("http://host:port/p/a/th/" -> "/p/a/th"), percent-decoded, without its
// trailing slashes; the URL itself when it names no scheme and host.
std::string PathOfUrl(const std::string& url) {
    std::string path = url;
    const auto scheme = url.find("://");
    if (scheme != std::string::npos) {
        const auto slash = url.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : url.substr(slash);
    }
    path = path.substr(0, path.find_first_of("?#"));
    auto decoded = UriPath::Decode(path);
    if (!decoded) {
        Refuse(ErrorCode::InvalidArgument, "The service URL is malformed.");
    }
    // Stops at size 1, so a URL naming the root keeps "/" instead of becoming empty.
    while (decoded->size() > 1 && decoded->back() == '/') {
        decoded->pop_back();
    }
    return *decoded;
}

std::string Utf8(const std::u16string& s) {
    return vxrt::String(s).ToUtf8();
}

}  // namespace

DeviceRoutes::DeviceRoutes(std::weak_ptr<INetworkPeer> peer, ServedUrl served,
                           Credentials registrarCredentials,
                           std::shared_ptr<HttpChangeQueues> changes)
    : m_peer(std::move(peer)),
      m_served(std::move(served)),
      m_registrarCredentials(std::move(registrarCredentials)),
      m_changes(std::move(changes)) {}

// rfind from position 0 is a starts-with test: "/vx/ping" is handled, "/vxping" is not.
bool DeviceRoutes::Handles(const std::string& target) {
    return target.rfind(kPrefix, 0) == 0;
}

std::shared_ptr<INetworkPeer> DeviceRoutes::Peer() const {
    // The device is held weakly; once it is destroyed every route that needs it refuses with
    // DeviceUnreachable.
    auto peer = m_peer.lock();
    if (!peer) {
        Refuse(ErrorCode::DeviceUnreachable, "The device is gone.");
    }
    return peer;
}

std::u16string DeviceRoutes::OwnUrl(const std::u16string& url) const {
    const std::string path = PathOfUrl(Utf8(url));
    // Only the decoded path decides which service is meant; the host and port the caller wrote are
    // dropped, and m_served supplies the device's own URL.
    if (auto own = m_served(path)) {
        return *own;
    }
    Refuse(ErrorCode::NotFound, "No file service is served at " + path + ".");
}

void DeviceRoutes::EndExpired() {
    // TakeExpired hands over each expired subscription once; the device is told of each end if it
    // still exists. An exception from one device call is swallowed, so the others still end and
    // the current request goes on.
    for (const auto& [subscriber, url] : m_changes->TakeExpired()) {
        if (auto peer = m_peer.lock()) {
            try {
                peer->OnUnsubscribe(url, subscriber);
            } catch (...) {
                // The device keeps a subscriber whose changes nobody fetches; they are dropped.
            }
        }
    }
}

void DeviceRoutes::Handle(HttpExchange& exchange) {
    const auto& header = exchange.Request();
    const std::string target(header.target());
    const auto q = target.find('?');
    // Example: target "/vx/changes?subscriber=a" gives q = 11, route = substr(4, 7) = "changes"
    // and query "subscriber=a". Without '?', q is npos, so the length is huge and substr takes the
    // rest of the target.
    const std::string route =
        target.substr(std::string(kPrefix).size(), q - std::string(kPrefix).size());
    const std::string query = q == std::string::npos ? "" : target.substr(q + 1);
    const auto method = header.method();
    try {
        // Expired subscriptions are ended at the start of every request, so no timer thread is
        // needed. This runs inside the try, so a failure here is answered like any other.
        EndExpired();
        // Each matcher returns false when the route differs, so the chain moves on. A route that
        // matches under the wrong method refuses with 405 instead of falling through to NotFound.
        auto post = [&](const char* name) {
            if (route != name) {
                return false;
            }
            if (method != http::verb::post) {
                Refuse(ErrorCode::NotSupported, "This route takes POST.",
                       status::method_not_allowed);
            }
            return true;
        };
        auto get = [&](const char* name) {
            if (route != name) {
                return false;
            }
            if (method != http::verb::get) {
                Refuse(ErrorCode::NotSupported, "This route takes GET.",
                       status::method_not_allowed);
            }
            return true;
        };
        // The body is read only by the routes that use it, and never beyond kMaxBody bytes.
        auto body = [&] { return exchange.ReadBody(kMaxBody); };
        if (get("ping")) {
            // Peer() is called only to check that the device still exists: 204 if it does,
            // DeviceUnreachable if not.
            Peer();
            return SendDone(exchange);
        }
        if (get("describe")) {
            return SendXml(exchange, DeviceWire::Device(Peer()->Describe()));
        }
        if (get("changes")) {
            return Changes(exchange, query);
        }
        if (post("event")) {
            const auto event = DeviceWire::ParseEvent(body());
            Peer()->OnNotifierEvent(event);
            return SendDone(exchange);
        }
        if (post("register")) {
            return Register(exchange, body());
        }
        if (post("registered")) {
            return ListRegistered(exchange, body());
        }
        if (post("deregister")) {
            // Deregister uses only the device id of the pair and end-registration only the
            // registrar id; the other half is parsed and ignored.
            const auto [registrar, device] = DeviceWire::ParsePair(body());
            Peer()->OnDeregistered(device);
            return SendDone(exchange);
        }
        if (post("end-registration")) {
            const auto [registrar, device] = DeviceWire::ParsePair(body());
            Peer()->OnRegistrationEnded(registrar);
            return SendDone(exchange);
        }
        if (post("subscribe")) {
            const auto [url, subscriber] = DeviceWire::ParseSubscription(body());
            // Resolved before queuing, so a URL naming no served service is refused before the
            // change queues are touched.
            const auto own = OwnUrl(url);
            auto peer = Peer();
            // Queued first, so that no change reported right after the subscription is lost.
            if (!m_changes->Add(subscriber, own, url)) {
                // Add answers false when the queues take no more subscribers. That is answered as
                // 503 with the Timeout code rather than the table's status.
                Refuse(ErrorCode::Timeout, "Too many devices subscribe to this one; try later.",
                       status::service_unavailable);
            }
            try {
                peer->OnSubscribe(own, subscriber);
            } catch (...) {
                // The queue entry is undone so the queues hold no subscription the device refused.
                // The rethrow lets the catches below answer the device's error.
                m_changes->Remove(subscriber, own);
                throw;
            }
            return SendDone(exchange);
        }
        if (post("unsubscribe")) {
            const auto [url, subscriber] = DeviceWire::ParseSubscription(body());
            const auto own = OwnUrl(url);
            // The reverse of subscribe: the queue entry goes first, then the device is told.
            m_changes->Remove(subscriber, own);
            Peer()->OnUnsubscribe(own, subscriber);
            return SendDone(exchange);
        }
        Refuse(ErrorCode::NotFound, "No such route: " + target + ".");
    } catch (const Refusal& r) {
        if (!exchange.ResponseStarted()) {
            SendFailure(exchange, r.http.value_or(WebDAVStatus::ForCode(r.code)), r.code,
                        r.message);
        }
    } catch (const VXCoreException& e) {
        if (!exchange.ResponseStarted()) {
            SendFailure(exchange, WebDAVStatus::ForCode(e.get_Code()), e.get_Code(),
                        e.Message().ToUtf8());
        }
    } catch (const HttpFailure&) {
        throw;
    } catch (const std::exception& e) {
        if (!exchange.ResponseStarted()) {
            SendFailure(exchange, status::internal_server_error, ErrorCode::Unknown, e.what());
        }
    }
}

bool DeviceRoutes::Proven(HttpExchange& exchange,
                          const std::pair<std::string, std::string>& account) {
    const auto& header = exchange.Request();
    // No Authorization header means Missing, and Verify is not called.
    const std::string authorization(header[http::field::authorization]);
    auto verdict = HttpDigest::Verdict::Missing;
    if (!authorization.empty()) {
        verdict = m_digest.Verify(authorization, std::string(header.method_string()),
                                  std::string(header.target()), account.first, account.second);
    }
    if (verdict == HttpDigest::Verdict::Accepted) {
        return true;
    }
    http::response<http::string_body> r{status::unauthorized, 11};
    // Whether the verdict was Stale is passed on to Challenges. insert rather than set puts each
    // challenge in its own WWW-Authenticate header.
    for (const auto& challenge : m_digest.Challenges(verdict == HttpDigest::Verdict::Stale)) {
        r.insert(http::field::www_authenticate, challenge);
    }
    r.set(http::field::content_type, "application/xml; charset=utf-8");
    // The message tells a request without credentials apart from one whose credentials were
    // refused.
    r.body() =
        WebDAVStatus::ErrorBody(ErrorCode::AuthenticationFailed,
                                authorization.empty() ? "The registrar requires credentials."
                                                      : "The registrar refused the credentials.");
    r.prepare_payload();
    exchange.Send(r);
    // After the 401 has been sent, callers just return; they must not send anything further.
    return false;
}

void DeviceRoutes::Register(HttpExchange& exchange, const std::string& body) {
    // The body is parsed before anything else, so a malformed registration fails with
    // InvalidArgument even when the device is gone.
    auto request = DeviceWire::ParseRegistration(body);
    auto peer = Peer();
    // An empty Credentials function counts the same as one answering nullopt: no account is
    // checked.
    const auto own = m_registrarCredentials ? m_registrarCredentials() : std::nullopt;
    if (own) {
        if (!Proven(exchange, *own)) {
            return;
        }
        // Digest proved the registrar's own user name and password.
        request.userName = vxrt::String::FromUtf8(own->first).View();
        request.password = vxrt::String::FromUtf8(own->second).View();
    }
    // Without credentials of its own the registrar cannot accept anybody; the device says
    // whether it refuses as no registrar (NotFound) or for the credentials.
    const auto refusal = peer->OnRegistrationRequest(request);
    // Unknown from the device means accepted; any other code is the refusal, answered with the
    // table's status.
    if (refusal != ErrorCode::Unknown) {
        Refuse(refusal, refusal == ErrorCode::NotFound
                            ? "No master registrar answers at this address."
                            : "The master registrar refused the device.");
    }
    // The device answers with its own id, which serves as the registrar id.
    SendXml(exchange, DeviceWire::Registered(peer->Describe().id));
}

void DeviceRoutes::ListRegistered(HttpExchange& exchange, const std::string& body) {
    const auto own = m_registrarCredentials ? m_registrarCredentials() : std::nullopt;
    if (!own) {
        // Nobody proves an account here: the device runs no registrar, or one without
        // credentials, which has accepted nobody.
        Refuse(ErrorCode::NotFound, "No master registrar answers at this address.");
    }
    // The poll body is parsed only after Digest has succeeded.
    if (!Proven(exchange, *own)) {
        return;
    }
    const auto poller = DeviceWire::ParsePoll(body);
    SendXml(exchange, DeviceWire::ListingOf(Peer()->OnListingPoll(poller)));
}

void DeviceRoutes::Changes(HttpExchange& exchange, const std::string& query) {
    const auto subscriber = QueryValue(query, "subscriber");
    if (!subscriber) {
        Refuse(ErrorCode::InvalidArgument, "The poll names no subscriber.");
    }
    long long waitMs = 0;
    if (auto wait = QueryValue(query, "wait")) {
        // The whole value must be a non-negative decimal number. "250" passes; "25x", "-1", an
        // empty "wait=" and values that overflow long long are refused.
        auto [end, ec] = std::from_chars(wait->data(), wait->data() + wait->size(), waitMs);
        if (ec != std::errc() || end != wait->data() + wait->size() || waitMs < 0) {
            Refuse(ErrorCode::InvalidArgument, "The poll's wait is not a number of milliseconds.");
        }
    }
    // Long waits are capped: any wait above kMaxWait waits only kMaxWait. A missing wait stays 0.
    waitMs = std::min<long long>(waitMs, HttpChangeQueues::kMaxWait.count());
    // The subscriber is converted to UTF-16 to compare with the ids that subscribe stored through
    // Add.
    auto polled = m_changes->Poll(std::u16string(vxrt::String::FromUtf8(*subscriber).View()),
                                  std::chrono::milliseconds(waitMs));
    switch (polled.result) {
        case HttpChangeQueues::PollResult::UnknownSubscriber:
            Refuse(ErrorCode::NotFound, "This device has no subscription of " + *subscriber + ".");
        case HttpChangeQueues::PollResult::TooManyWaiting:
            Refuse(ErrorCode::Timeout, "Too many polls wait at this device; poll again later.",
                   status::service_unavailable);
        // A closing queue still delivers its pending changes; only an empty one answers that the
        // device is leaving.
        case HttpChangeQueues::PollResult::Closed:
            if (polled.changes.empty()) {
                Refuse(ErrorCode::DeviceUnreachable, "The device is leaving the network.");
            }
            break;
        case HttpChangeQueues::PollResult::Changes:
            break;
    }
    // The dropped count travels with the changes, so the subscriber learns that some were lost.
    SendXml(exchange, DeviceWire::ChangeList({std::move(polled.changes), polled.dropped}));
}

}  // namespace Vixora::RefCore
