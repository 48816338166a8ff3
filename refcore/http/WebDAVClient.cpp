// The core's DAV client over HTTP: each DAV operation as its WebDAV request, answers parsed back
// into the records that cross the network seam.
#include "refcore/http/WebDAVClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>
#include <pugixml.hpp>

#include "core/VXCoreException.h"
#include "core/VXDAVPropertyTypes.h"
#include "refcore/DAVProperty.h"
#include "refcore/http/HttpClientConnection.h"
#include "refcore/http/HttpDigest.h"
#include "refcore/http/HttpDownloadBody.h"
#include "refcore/http/HttpLimits.h"
#include "refcore/http/UriPath.h"
#include "refcore/http/WebDAVStatus.h"
#include "refcore/http/WebDAVXml.h"
#include "refcore/tls/CertificatePins.h"
#include "runtime/String.h"

namespace Vixora::RefCore {

namespace beast = boost::beast;
namespace http = beast::http;
using Core::ErrorCode;

namespace {

// The DAV namespace is compared with the namespaces that WebDAVXml::NameOf reads. It is also
// declared as xmlns:D on every request body that NewRoot starts.
constexpr const char* kDav = "DAV:";
constexpr std::size_t kXmlLimit = 64 * 1024 * 1024;  // a multistatus of a deep browse
// ReadText uses these caps as the body limit. kXmlLimit applies to multistatus answers and
// kErrorLimit to error bodies. A longer body makes the read fail.
constexpr std::size_t kErrorLimit = 1024 * 1024;

std::string Utf8(const std::u16string& s) {
    return vxrt::String(s).ToUtf8();
}

std::u16string Utf16(const std::string& s) {
    return std::u16string(vxrt::String::FromUtf8(s).View());
}

// A failure of the request: ends the operation and becomes the response's code and message.
struct Failure {
    // Failure is thrown only inside this file. Send catches it and turns it into a DAVResponse
    // with ok false, so it never leaves WebDAVClient.
    ErrorCode code;
    std::string message;
};

[[noreturn]] void Fail(ErrorCode code, std::string message) {
    throw Failure{code, std::move(message)};
}

// Where a service is: "http[s]://host[:port]/base/" split, the base path without its last slash.
struct Service {
    bool tls = false;  // https: TLS with the server's certificate pinned
    std::string host;
    std::uint16_t port = 80;
    std::string base;
    std::string origin;  // "host:port", the key of kept challenges and of certificate pins
    // The device behind the URL when the caller knows it (UTF-8 id, announced fingerprint).
    std::string deviceId;
    // The fingerprint the device announced. Once passes it to Secure together with deviceId and
    // origin.
    std::string announced;
    std::string Scheme() const { return tls ? "https://" : "http://"; }
};

Service ServiceOf(const std::u16string& url) {
    const std::string text = Utf8(url);
    Service s;
    s.tls = text.rfind("https://", 0) == 0;
    if (!s.tls && text.rfind("http://", 0) != 0) {
        Fail(ErrorCode::InvalidArgument, "Not an http:// or https:// URL: " + text);
    }
    const std::size_t start = s.tls ? 8 : 7;
    if (s.tls) {
        s.port = 443;
    }
    const std::size_t slash = text.find('/', start);
    // With no slash the count is npos, so the authority runs to the end of the text.
    const std::string authority =
        text.substr(start, slash == std::string::npos ? slash : slash - start);
    // The last colon separates the port. When there is none, substr(0, npos) keeps the whole
    // authority as the host.
    const std::size_t colon = authority.rfind(':');
    s.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        unsigned port = 0;
        const std::string digits = authority.substr(colon + 1);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // Refuses empty digits (as in "dev:"), any trailing non-digit, 0, and anything above
        // 65535.
        if (ec != std::errc() || p != digits.data() + digits.size() || port == 0 || port > 65535) {
            Fail(ErrorCode::InvalidArgument, "The port of " + text + " is malformed.");
        }
        s.port = static_cast<std::uint16_t>(port);
    }
    // An '@' means user information in the authority, which is refused instead of being taken as
    // part of the host.
    if (s.host.empty() || s.host.find('@') != std::string::npos) {
        Fail(ErrorCode::InvalidArgument, "The host of " + text + " is malformed.");
    }
    s.base = slash == std::string::npos ? std::string() : text.substr(slash);
    while (!s.base.empty() && s.base.back() == '/') {
        s.base.pop_back();
    }
    s.origin = s.host + ":" + std::to_string(s.port);
    return s;
}

// A path to show or compare: decoded, or as it stands when it holds a malformed escape.
std::string Decode(const std::string& text) {
    // A malformed escape leaves the text undecoded instead of failing, so an odd href still gets a
    // URI.
    return UriPath::Decode(text).value_or(text);
}

// The core URI: "/" and no trailing slash otherwise.
std::string Normal(std::string uri) {
    // Examples: "" gives "/", "a/b/" gives "/a/b", and "/" stays "/".
    if (uri.empty() || uri.front() != '/') {
        uri.insert(uri.begin(), '/');
    }
    while (uri.size() > 1 && uri.back() == '/') {
        uri.pop_back();
    }
    return uri;
}

// The request target of a core URI of the service.
std::string TargetOf(const Service& s, const std::u16string& uri) {
    // Example: base "/files" and URI "docs/a b" give "/files/docs/a b", which is encoded as
    // "/files/docs/a%20b". Encode keeps the slashes.
    return UriPath::Encode(s.base + Normal(Utf8(uri)));
}

// The core URI that an href of a multistatus names (an absolute path or an absolute URL).
std::string UriOfHref(const Service& s, std::string href) {
    if (href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0) {
        const std::size_t path = href.find('/', href.find("//") + 2);
        href = path == std::string::npos ? "/" : href.substr(path);
    }
    std::string path = Decode(href);
    // The base is stripped as a text prefix, so "/files/x/" with base "/files" becomes "/x/", and
    // then "/x" after Normal.
    if (path.compare(0, s.base.size(), s.base) == 0) {
        path = path.substr(s.base.size());
    }
    return Normal(path);
}

std::string StatusText(unsigned status, const std::string& reason) {
    // Example: 404 and "Not Found" give "404 Not Found". An empty reason gives just "404".
    return std::to_string(status) + (reason.empty() ? "" : " " + reason);
}

// The status code of a "HTTP/1.1 404 Not Found" line of a multistatus.
unsigned StatusOfLine(const std::string& line) {
    // Example: "HTTP/1.1 404 Not Found" gives atoi("404 Not Found"), which is 404. A line without
    // a space, including an empty status, gives 0, and callers treat 0 as not 2xx.
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) {
        return 0;
    }
    return static_cast<unsigned>(std::atoi(line.c_str() + space + 1));
}

// Gives a type between 1 and 21 when a DAV: local name equals that type's standard name. Any other
// namespace or unknown name gives 0.
std::int32_t TypeOf(const std::string& ns, const std::string& name) {
    if (ns != kDav) {
        return 0;
    }
    const std::u16string wide = Utf16(name);
    for (std::int32_t t = 1; t <= 21; ++t) {
        if (DAVProperty::StandardName(static_cast<Core::VXDAVPropertyTypes>(t)) == wide) {
            return t;
        }
    }
    return 0;
}

// An HTTP date (getlastmodified) or an ISO 8601 time as seconds since the epoch; nullopt when
// neither.
std::optional<std::int64_t> TimeOf(const std::string& text) {
    // strptime and timegm are POSIX functions, not standard C++. timegm reads the fields as UTC.
    // Text after the matched part, such as " GMT" or "Z", is left unread and does not fail the
    // match.
    std::tm tm{};
    for (const char* format : {"%a, %d %b %Y %H:%M:%S", "%Y-%m-%dT%H:%M:%S"}) {
        // Reset before each format, so fields set by a failed first attempt do not carry into the
        // second.
        tm = std::tm{};
        if (strptime(text.c_str(), format, &tm) != nullptr) {
            return static_cast<std::int64_t>(timegm(&tm));
        }
    }
    return std::nullopt;
}

// Gives the value of the first property of `type`, or nullptr when the record has no properties or
// none of that type. The value itself may still be empty.
const std::optional<std::u16string>* ValueOfType(const ResourceRecord& r, std::int32_t type) {
    if (!r.properties) {
        return nullptr;
    }
    for (const auto& p : *r.properties) {
        if (p.type == type) {
            return &p.value;
        }
    }
    return nullptr;
}

// Keeps the descendants changed after `since` (and the folders on the way to them).
bool KeepChangedAfter(ResourceRecord& r, std::int64_t since, bool isRoot) {
    // A node is kept when its own type 7 time is strictly after `since`, or when any child
    // survives. The root is kept always. Example with since 100: a file at 50 goes, a file at 100
    // goes, and a folder with no time but a child at 150 stays. An unreadable time never keeps a
    // node on its own.
    bool keep = false;
    if (const auto* v = ValueOfType(r, 7); v && *v) {
        auto t = TimeOf(Utf8(**v));
        keep = t && *t > since;
    }
    if (r.children) {
        std::erase_if(*r.children,
                      [&](ResourceRecord& c) { return !KeepChangedAfter(c, since, false); });
        keep = keep || !r.children->empty();
    }
    return keep || isRoot;
}

// Keeps `levels` levels under r. Prune(root, 2) calls Prune(child, 1), which calls
// Prune(grandchild, 0), and that clears only the grandchild's children. Cleared children stay an
// empty vector rather than becoming absent.
void Prune(ResourceRecord& r, std::int32_t levels) {
    if (!r.children) {
        return;
    }
    if (levels <= 0) {
        r.children->clear();
        return;
    }
    for (auto& c : *r.children) {
        Prune(c, levels - 1);
    }
}

// A multistatus answer to a PROPFIND, as resource records nested by their paths; `wantValues`
// false for propname.
ResourceRecord ParseMultistatus(const Service& s, const std::string& body, const std::string& uri,
                                bool wantValues) {
    pugi::xml_document doc;
    // The XML depth limit comes from HttpLimits' defaults. A document that fails to parse, or
    // whose root is not DAV:multistatus, fails with IOError.
    if (!WebDAVXml::Parse(body, doc, HttpLimits{}.xmlDepth) ||
        !WebDAVXml::NameOf(doc.document_element()).Is(kDav, "multistatus")) {
        Fail(ErrorCode::IOError, "The server's PROPFIND answer is not a DAV:multistatus.");
    }
    // Each response's decoded core path with its record. They are nested into one tree after the
    // loop.
    std::vector<std::pair<std::string, ResourceRecord>> found;
    for (auto response : doc.document_element().children()) {
        if (!WebDAVXml::NameOf(response).Is(kDav, "response")) {
            continue;
        }
        // A response without a DAV:href names no resource and is skipped.
        const auto href = WebDAVXml::Child(response, kDav, "href");
        if (!href) {
            continue;
        }
        ResourceRecord record;
        const std::string path = UriOfHref(s, href.text().as_string());
        record.uri = Utf16(path);
        // Every listed resource gets a properties vector, even when no propstat of it succeeds.
        record.properties.emplace();
        for (auto propstat : response.children()) {
            if (!WebDAVXml::NameOf(propstat).Is(kDav, "propstat")) {
                continue;
            }
            const auto status = WebDAVXml::Child(propstat, kDav, "status");
            // Only 2xx propstats count, so properties the server reports as 404 are left out. A
            // propstat without a status element reads as 0 and is skipped too.
            if (StatusOfLine(status.text().as_string()) / 100 != 2) {
                continue;
            }
            for (auto prop : WebDAVXml::Child(propstat, kDav, "prop").children()) {
                // Text, comments and other non-element nodes inside DAV:prop are skipped.
                if (prop.type() != pugi::node_element) {
                    continue;
                }
                const auto name = WebDAVXml::NameOf(prop);
                PropertyRecord p;
                p.type = TypeOf(name.ns, name.local);
                p.name = Utf16(name.local);
                p.xmlNamespace = Utf16(name.ns);
                // For a propname request the value stays unset, which differs from an empty value.
                if (wantValues) {
                    p.value = Utf16(WebDAVXml::ValueOf(prop));
                }
                // The folder flag comes only from a DAV:resourcetype that holds a DAV:collection.
                // This is why PropfindBody always asks for resourcetype.
                if (name.Is(kDav, "resourcetype") && WebDAVXml::Child(prop, kDav, "collection")) {
                    record.isFolder = true;
                }
                record.properties->push_back(std::move(p));
            }
        }
        found.emplace_back(path, std::move(record));
    }
    // Nest by path: each resource under the nearest one above it; the one at `uri` is the root.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::map<std::string, std::vector<ResourceRecord>> childrenOf;
    std::optional<ResourceRecord> root;
    for (auto& [path, record] : found) {
        if (auto c = childrenOf.find(path); c != childrenOf.end()) {
            // Deepest first: every child is in place before its parent moves on.
            std::reverse(c->second.begin(), c->second.end());
            record.children = std::move(c->second);
            childrenOf.erase(c);
        } else if (record.isFolder) {
            record.children.emplace();
        }
        // Example for uri "/docs": "/docs/a/b" goes into childrenOf["/docs/a"], "/docs/a" takes it
        // and goes into childrenOf["/docs"], and "/docs" takes that and becomes the root.
        if (path == uri) {
            root = std::move(record);
            continue;
        }
        const std::size_t slash = path.rfind('/');
        // "/a" has its slash at 0, so its parent key is "/". Records whose parent path never
        // appears as a response stay in childrenOf and are dropped with it.
        childrenOf[slash == 0 ? "/" : path.substr(0, slash)].push_back(std::move(record));
    }
    if (!root) {
        // Without a response for the requested URI there is no root to return.
        Fail(ErrorCode::IOError, "The server's PROPFIND answer does not describe " + uri + ".");
    }
    return std::move(*root);
}

// The element of a property in a PROPPATCH or PROPFIND body, with its namespace declared.
pugi::xml_node PropertyElement(pugi::xml_node parent, const PropertyRecord& p, int& nsCount) {
    // A record's name and namespace win. Only an unnamed record falls back to the standard name of
    // its type, in DAV:.
    std::string name = p.name ? Utf8(*p.name) : std::string();
    std::string ns = p.xmlNamespace ? Utf8(*p.xmlNamespace) : std::string();
    if (name.empty()) {
        if (auto standard =
                DAVProperty::StandardName(static_cast<Core::VXDAVPropertyTypes>(p.type))) {
            name = Utf8(*standard);
            ns = kDav;
        } else {
            Fail(ErrorCode::InvalidArgument, "A property without a name cannot be sent.");
        }
    }
    if (ns == kDav) {
        // The "D:" prefix is declared on the root by NewRoot, so DAV: properties need no
        // declaration of their own.
        return parent.append_child(("D:" + name).c_str());
    }
    if (ns.empty()) {
        // xmlns="" takes the element out of any default namespace, so a property without a
        // namespace is sent without one.
        auto e = parent.append_child(name.c_str());
        e.append_attribute("xmlns") = "";
        return e;
    }
    // Each other namespace gets the next ns0, ns1, … prefix of this body, declared on the element
    // itself. Two properties of one namespace therefore get two prefixes.
    const std::string prefix = "ns" + std::to_string(nsCount++);
    auto e = parent.append_child((prefix + ":" + name).c_str());
    e.append_attribute(("xmlns:" + prefix).c_str()) = ns.c_str();
    return e;
}

std::string Save(const pugi::xml_document& doc) {
    return WebDAVXml::Save(doc);
}

// The root element of a request body (Save writes the XML declaration).
pugi::xml_node NewRoot(pugi::xml_document& doc, const char* name) {
    // The root declares D: for DAV:, and every element under it uses that prefix.
    auto root = doc.append_child((std::string("D:") + name).c_str());
    root.append_attribute("xmlns:D") = kDav;
    return root;
}

// A PROPFIND body: allprop when `types` is null or names a custom property (which has no name to
// ask for), else prop with the standard names.
std::string PropfindBody(const std::optional<std::vector<std::int32_t>>& types, bool names) {
    pugi::xml_document doc;
    auto root = NewRoot(doc, "propfind");
    // A propname request ignores `types`.
    if (names) {
        root.append_child("D:propname");
        return Save(doc);
    }
    // An empty types vector is not "all": it asks for resourcetype alone.
    const bool all = !types || std::any_of(types->begin(), types->end(), [](std::int32_t t) {
        return !DAVProperty::StandardName(static_cast<Core::VXDAVPropertyTypes>(t));
    });
    if (all) {
        root.append_child("D:allprop");
        return Save(doc);
    }
    auto prop = root.append_child("D:prop");
    // resourcetype is always asked for so that ParseMultistatus can set isFolder. The loop skips
    // it so it is not named twice.
    prop.append_child("D:resourcetype");
    for (std::int32_t t : *types) {
        const auto name = DAVProperty::StandardName(static_cast<Core::VXDAVPropertyTypes>(t));
        if (name && *name != u"resourcetype") {
            prop.append_child(("D:" + Utf8(*name)).c_str());
        }
    }
    return Save(doc);
}

// A PROPFIND body that asks for these properties by name.
std::string PropfindNamed(const std::vector<PropertyRecord>& properties) {
    // Each property is named by PropertyElement, so custom namespaces get their own ns prefixes.
    pugi::xml_document doc;
    auto prop = NewRoot(doc, "propfind").append_child("D:prop");
    int nsCount = 0;
    for (const auto& p : properties) {
        PropertyElement(prop, p, nsCount);
    }
    return Save(doc);
}

// Keeps the properties of the listed types (a listed Custom keeps every custom one).
void Select(ResourceRecord& r, const std::vector<std::int32_t>& types) {
    if (r.properties) {
        // Removes every property whose type is not in `types`, at every level of the tree. An
        // empty list removes them all.
        std::erase_if(*r.properties, [&](const PropertyRecord& p) {
            return std::find(types.begin(), types.end(), p.type) == types.end();
        });
    }
    if (r.children) {
        for (auto& c : *r.children) {
            Select(c, types);
        }
    }
}

// What a server answered: the connection with the final response's header read.
struct Answer {
    // The connection is kept open so that the body can be read after the header. The parser holds
    // the status and the fields.
    std::unique_ptr<HttpClientConnection> connection;
    std::unique_ptr<http::response_parser<http::empty_body>> header;
    // Valid only once `header` is set, which Once does before returning.
    unsigned Status() const { return header->get().result_int(); }
    std::string Reason() const { return std::string(header->get().reason()); }
};

}  // namespace

// Runs the requests behind the WebDAVClient that owns it. The credentials, timeout and pin file
// are set by the constructor before any request.
struct WebDAVClient::Impl {
    CredentialsSource credentials;
    std::chrono::milliseconds timeout;
    std::filesystem::path pinsFile;

    // The pins of https servers, loaded at the first https request (so that a damaged file
    // fails those requests only). Guarded by m_Mutex; the object itself is thread-safe.
    std::shared_ptr<CertificatePins> m_pins;
    // The mutex is held while the pins load and not while the returned reference is used. A load
    // that throws becomes a Failure with the same code and leaves m_pins empty, so the next https
    // request tries again.
    CertificatePins& Pins() {
        std::lock_guard lock(m_Mutex);
        if (!m_pins) {
            try {
                m_pins = std::make_shared<CertificatePins>(pinsFile);
            } catch (const Core::VXCoreException& e) {
                Fail(e.get_Code(), e.Message().ToUtf8());
            }
        }
        return *m_pins;
    }

    // Also guards m_pins in Pins().
    std::mutex m_Mutex;  // guards the kept challenges; never held during I/O
    struct Kept {
        HttpDigest::Challenge challenge;
        // Counts the Authorization headers made from this challenge. A new challenge resets it to
        // 0, so its first use sends 1.
        unsigned nc = 0;
    };
    // Keyed by origin, so every service at one host and port shares one challenge and one nonce
    // count.
    std::map<std::string, Kept> m_challenges;  // by origin
    // The credentials, asked of the device's provider each time a request needs them (a host
    // call: no lock is held).
    std::optional<Credentials> AskCredentials() {
        // An empty provider function gives no credentials.
        return credentials ? credentials() : std::nullopt;
    }

    // The Authorization for a request to `origin`, when a challenge of it is kept.
    std::optional<std::string> AuthorizationFor(const std::string& origin, http::verb method,
                                                const std::string& target) {
        // The challenge is copied and the count raised under the lock. Concurrent requests
        // therefore get distinct nonce counts, while the provider call and the digest run
        // unlocked.
        std::optional<HttpDigest::Challenge> challenge;
        unsigned nc = 0;
        {
            std::lock_guard lock(m_Mutex);
            auto it = m_challenges.find(origin);
            if (it == m_challenges.end()) {
                return std::nullopt;
            }
            challenge = it->second.challenge;
            nc = ++it->second.nc;
        }
        auto given = AskCredentials();
        // With no credentials the request goes without Authorization. A 401 answer then fails in
        // Exchange.
        if (!given) {
            return std::nullopt;
        }
        return HttpDigest::Authorization(*challenge, std::string(http::to_string(method)), target,
                                         Utf8(given->userName), Utf8(given->password), nc);
    }

    // Sends one request and reads the final response's header. `xml` is a body given whole,
    // `upload` one pulled as it is sent (of `uploadLength` bytes, or chunked when < 0). A 401
    // with a Digest challenge is answered once with the credentials.
    Answer Exchange(const Service& s, http::verb method, const std::string& target,
                    const std::vector<std::pair<http::field, std::string>>& fields,
                    const std::string* xml, IDAVBody* upload, std::int64_t uploadLength) {
        bool answeredChallenge = false;
        // Traces: with no kept challenge, the first request goes bare, gets a 401 and sets
        // answeredChallenge, and a second 401 fails, so at most two requests. With a kept nonce
        // that answers stale, answeredChallenge stays false and the request is retried with the
        // fresh nonce. attempt >= 2 caps this at three requests.
        for (int attempt = 0;; ++attempt) {
            auto authorization = AuthorizationFor(s.origin, method, target);
            Answer answer =
                Once(s, method, target, fields, xml, upload, uploadLength, authorization);
            if (answer.Status() != 401) {
                return answer;
            }
            // Every WWW-Authenticate field is collected, since a server may offer several schemes
            // at once.
            std::vector<std::string> values;
            for (auto it = answer.header->get().find(http::field::www_authenticate);
                 it != answer.header->get().end() && it->name() == http::field::www_authenticate;
                 ++it) {
                values.emplace_back(it->value());
            }
            auto challenge = HttpDigest::Pick(values);
            if (!challenge) {
                Fail(ErrorCode::AuthenticationFailed,
                     "The server answered 401 without a Digest challenge this client can answer.");
            }
            const bool stale = challenge->stale;
            {
                std::lock_guard lock(m_Mutex);
                // The new challenge is kept before the credentials are checked, so later requests
                // to this origin send Authorization at once.
                m_challenges[s.origin] = Kept{*challenge, 0};
            }
            if (!AskCredentials()) {
                Fail(ErrorCode::AuthenticationFailed,
                     "The server asks for credentials and the device's credentials provider "
                     "gives none.");
            }
            // A fresh nonce is worth one more try; refused credentials are not.
            if ((authorization && !stale) || answeredChallenge || attempt >= 2) {
                Fail(ErrorCode::AuthenticationFailed,
                     "The server refused the credentials (401 " + answer.Reason() + ").");
            }
            // Left false only when a sent Authorization met a stale nonce. Then a further stale
            // answer is still retried, up to the attempt cap.
            answeredChallenge = !stale || !authorization;
        }
    }

    Answer Once(const Service& s, http::verb method, const std::string& target,
                const std::vector<std::pair<http::field, std::string>>& fields,
                const std::string* xml, IDAVBody* upload, std::int64_t uploadLength,
                const std::optional<std::string>& authorization) {
        // Every request gets a connection of its own, closed by the Connection: close sent below.
        auto connection = std::make_unique<HttpClientConnection>(timeout);
        if (auto ec = connection->Connect(s.host, s.port)) {
            // Refused, reset, no route, no such host or no answer in time: nobody to talk to.
            Fail(ErrorCode::DeviceUnreachable,
                 "Cannot connect to " + s.origin + ": " +
                     (ec == beast::error::timeout ? std::string("no answer in time")
                                                  : ec.message()) +
                     ".");
        }
        if (s.tls) {
            boost::system::error_code ec;
            try {
                // Secure gets the origin, the device id and the announced fingerprint with the
                // pins. A Failure thrown by Pins() passes straight through, while VXCoreException
                // keeps its code.
                ec = connection->Secure({s.origin, s.deviceId, s.announced}, &Pins());
            } catch (const Core::VXCoreException& e) {
                // A changed certificate, or a pin that cannot be kept: nothing was sent.
                Fail(e.get_Code(), e.Message().ToUtf8());
            }
            if (ec) {
                // A TLS handshake that times out gives Timeout. Any other handshake error gives
                // DeviceUnreachable.
                const auto code =
                    ec == beast::error::timeout ? ErrorCode::Timeout : ErrorCode::DeviceUnreachable;
                Fail(code, "No TLS connection with " + s.origin + ": " + ec.message() + ".");
            }
        }
        // 11 is HTTP/1.1.
        http::request<http::buffer_body> request{method, target, 11};
        // Host carries the origin with its port, even a default one.
        request.set(http::field::host, s.origin);
        request.set(http::field::user_agent, "VXCore");
        request.set(http::field::connection, "close");
        // set() replaces a field of the same name, so caller fields override the User-Agent set
        // above.
        for (const auto& [name, value] : fields) {
            request.set(name, value);
        }
        if (authorization) {
            request.set(http::field::authorization, *authorization);
        }
        std::string xmlCopy;
        if (xml) {
            // buffer_body points at mutable data, so the XML is copied into a local. That local
            // outlives the write below, which finishes inside this call.
            xmlCopy = *xml;
            request.set(http::field::content_type, "application/xml; charset=utf-8");
            request.content_length(xmlCopy.size());
            request.body().data = xmlCopy.data();
            request.body().size = xmlCopy.size();
            request.body().more = false;
        } else if (upload) {
            // The server answers the header first, so a refusal such as a 401 comes before any
            // body byte is sent.
            request.set(http::field::expect, "100-continue");
            request.set(http::field::content_type, "application/octet-stream");
            if (uploadLength >= 0) {
                request.content_length(static_cast<std::uint64_t>(uploadLength));
            } else {
                // With an unknown length the body goes chunked.
                request.chunked(true);
            }
        } else {
            request.body().data = nullptr;
            request.body().size = 0;
            request.body().more = false;
            // A GET without a body sends no Content-Length. Every other method says 0 explicitly.
            if (method != http::verb::get) {
                request.content_length(0);
            }
        }
        http::request_serializer<http::buffer_body> serializer{request};
        auto broken = [&](const beast::error_code& ec, const char* what) {
            // A timeout becomes Timeout and any other stream error IOError, with `what` naming the
            // step.
            Fail(ec == beast::error::timeout ? ErrorCode::Timeout : ErrorCode::IOError,
                 std::string(what) + " " + s.origin +
                     (ec == beast::error::timeout ? std::string(": no answer in time.")
                                                  : ": " + ec.message() + "."));
        };
        Answer answer;
        auto readHeader = [&] {
            // Each call starts a fresh parser, so the 100 Continue header is not mixed into the
            // final one.
            answer.header = std::make_unique<http::response_parser<http::empty_body>>();
            // No limit on the header parser, because ReadText and HttpDownloadBody move it into
            // body parsers that set their own limit.
            answer.header->body_limit(std::numeric_limits<std::uint64_t>::max());
            auto [ec, n] = connection->Run([&](HttpClientConnection::Completion done) {
                http::async_read_header(connection->Stream(), connection->Buffer(), *answer.header,
                                        std::move(done));
            });
            return ec;
        };
        // Without an upload the whole request, body included, is written before the answer is
        // read.
        if (!upload) {
            auto [ec, n] = connection->Run([&](HttpClientConnection::Completion done) {
                http::async_write(connection->Stream(), serializer, std::move(done));
            });
            if (ec) {
                broken(ec, "The request broke off at");
            }
            if (auto e = readHeader()) {
                broken(e, "No answer from");
            }
        } else {
            auto [ec, n] = connection->Run([&](HttpClientConnection::Completion done) {
                http::async_write_header(connection->Stream(), serializer, std::move(done));
            });
            if (ec) {
                broken(ec, "The request broke off at");
            }
            if (auto e = readHeader()) {
                broken(e, "No answer from");
            }
            // Any answer other than 100, such as a 401 or 413, is returned as the final one
            // without the body being sent.
            if (answer.Status() == 100) {
                SendBody(*connection, request, serializer, *upload, uploadLength, s);
                // Once the body is sent, the final answer (or the one sent early) follows.
                if (auto e = readHeader()) {
                    broken(e, "No answer from");
                }
            }
        }
        answer.connection = std::move(connection);
        return answer;
    }

    // Writes the upload's bytes as the body of `request`, pulled chunk by chunk. A server that
    // stops reading (it answered early) ends the writing; its answer is read after.
    static void SendBody(HttpClientConnection& connection,
                         http::request<http::buffer_body>& request,
                         http::request_serializer<http::buffer_body>& serializer, IDAVBody& upload,
                         std::int64_t length, const Service& s) {
        // One buffer is reused for every chunk, so each write must finish before the next Read
        // overwrites it.
        std::vector<std::uint8_t> chunk(IDAVBody::kMaxChunk);
        std::int64_t left = length;
        for (;;) {
            std::int32_t want = IDAVBody::kMaxChunk;
            if (length >= 0) {
                // With a known length, no Read asks for more than the bytes left.
                want = static_cast<std::int32_t>(std::min<std::int64_t>(left, want));
            }
            // Once `left` reaches 0, want is 0 and the upload is not read again.
            const std::int32_t n = want > 0 ? upload.Read(chunk.data(), want) : 0;
            // A source that ends before the announced length fails with IOError instead of sending
            // a short body.
            if (n == 0 && length >= 0 && left > 0) {
                Fail(ErrorCode::IOError, "The upload to " + s.origin + " ended " +
                                             std::to_string(left) +
                                             " bytes before its announced length.");
            }
            auto& body = request.body();
            // An empty buffer with more false ends the body. For a chunked body this writes the
            // final chunk.
            body.data = n > 0 ? chunk.data() : nullptr;
            body.size = static_cast<std::size_t>(n);
            body.more = n > 0;
            auto [ec, written] = connection.Run([&](HttpClientConnection::Completion done) {
                http::async_write(connection.Stream(), serializer, std::move(done));
            });
            // need_buffer is how buffer_body's serializer reports that the given buffer is used up
            // and more is expected. It asks for the next chunk and is not a failure.
            if (ec == http::error::need_buffer) {
                ec = {};
            }
            if (ec) {
                return;  // the answer, if the server sent one, says why
            }
            left -= n;
            // With a known length, the last full read leaves left at 0 while the serializer still
            // waits, because more was true. The next pass reads nothing and ends the body.
            if (n == 0 || (length >= 0 && left == 0 && serializer.is_done())) {
                return;
            }
        }
    }

    // The rest of an answer as text (error bodies, multistatus), at most `limit` bytes.
    std::string ReadText(Answer& answer, std::size_t limit) {
        // A header without a body, such as a 204 or Content-Length: 0, leaves nothing to read.
        if (answer.header->is_done()) {
            return {};
        }
        // The body parser takes over the header parser and continues from the same buffer, so no
        // bytes already read are lost.
        http::response_parser<http::string_body> text{std::move(*answer.header)};
        // A body longer than `limit` makes the read fail with IOError.
        text.body_limit(limit);
        auto [ec, n] = answer.connection->Run([&](HttpClientConnection::Completion done) {
            http::async_read(answer.connection->Stream(), answer.connection->Buffer(), text,
                             std::move(done));
        });
        if (ec) {
            Fail(ec == beast::error::timeout ? ErrorCode::Timeout : ErrorCode::IOError,
                 "The answer of the server broke off: " + ec.message() + ".");
        }
        return text.get().body();
    }

    // The failure that a non-success answer stands for.
    [[noreturn]] void FailWith(Answer& answer, DAVOperation operation, http::verb method,
                               const std::string& target) {
        // Always throws a Failure: either the code the server's error body carries, or the code
        // that its status stands for.
        const unsigned status = answer.Status();
        std::string body;
        try {
            // A failed read leaves the body empty.
            body = ReadText(answer, kErrorLimit);
        } catch (const Failure&) {
            // The status alone still says what failed.
        }
        const auto carried = WebDAVStatus::ParseErrorBody(body);
        // A code of ours wins; an unspecific one only where the status says no more (500).
        if (carried && (carried->code != ErrorCode::Unknown || status == 500)) {
            Fail(carried->code, carried->message);
        }
        // The same status can map to different codes depending on the operation.
        Fail(WebDAVStatus::CodeForStatus(status, operation),
             "The server answered " + StatusText(status, answer.Reason()) + " to " +
                 std::string(http::to_string(method)) + " " + Decode(target) + ".");
    }

    // A 207 to a changing method: the first failing status inside it, if any.
    void FailOnMultistatusFailure(const std::string& body, DAVOperation operation,
                                  http::verb method, const std::string& target) {
        // Only called on a 207. A 207 with no non-2xx status inside returns normally, and the
        // request counts as a success.
        pugi::xml_document doc;
        if (!WebDAVXml::Parse(body, doc, HttpLimits{}.xmlDepth)) {
            Fail(ErrorCode::IOError, "The server's multistatus answer is not XML.");
        }
        unsigned worst = 0;
        std::string where;
        // Matches every element named status in any namespace, at any depth of the document.
        for (auto node : doc.select_nodes("//*[local-name()='status']")) {
            const unsigned s = StatusOfLine(node.node().text().as_string());
            // A 424 only says that another part failed: the other part's status says why.
            if (s / 100 != 2 && (worst == 0 || worst == 424)) {
                worst = s;
                auto href = node.node().parent().parent().child("D:href");
                where = href ? href.text().as_string() : "";
            }
        }
        if (worst != 0) {
            Fail(WebDAVStatus::CodeForStatus(worst, operation),
                 "The server answered " + std::to_string(worst) + " to " +
                     std::string(http::to_string(method)) + " " + Decode(target) +
                     (where.empty() ? "" : " for " + Decode(where)) + ".");
        }
    }

    // Every 2xx status counts as success, including 207, which callers then inspect.
    bool Success(unsigned status) { return status / 100 == 2; }

    DAVResponse Run(const DAVRequest& r, const Server& server) {
        // The URL gives the address. The server record adds the device id and announced
        // fingerprint that the TLS step checks.
        const Service s = [&] {
            Service parsed = ServiceOf(r.serviceUrl);
            parsed.deviceId = Utf8(server.deviceId);
            parsed.announced = server.fingerprint;
            return parsed;
        }();
        // `target` is the encoded request target. `uri` is the decoded core URI that
        // ParseMultistatus compares with decoded hrefs.
        const std::string target = TargetOf(s, r.uri);
        const std::string uri = Normal(Utf8(r.uri));
        DAVResponse response;
        // For methods without a body. A 207 still fails when any status inside it fails.
        auto simple = [&](http::verb method,
                          const std::vector<std::pair<http::field, std::string>>& fields) {
            auto answer = Exchange(s, method, target, fields, nullptr, nullptr, 0);
            if (!Success(answer.Status())) {
                FailWith(answer, r.operation, method, target);
            }
            if (answer.Status() == 207) {
                FailOnMultistatusFailure(ReadText(answer, kXmlLimit), r.operation, method, target);
            }
        };
        // An absolute URL with the source's scheme and origin, so a move or copy stays on the same
        // server.
        auto destination = [&] { return s.Scheme() + s.origin + TargetOf(s, r.destUri); };
        auto propfindAt = [&](const std::string& at, const std::string& depth,
                              const std::string& body) {
            auto answer = Exchange(s, http::verb::propfind, at, {{http::field::depth, depth}},
                                   &body, nullptr, 0);
            // Any 2xx other than 207 carries no multistatus to parse, so it fails with IOError.
            if (answer.Status() != 207) {
                if (Success(answer.Status())) {
                    Fail(ErrorCode::IOError, "The server answered PROPFIND with " +
                                                 StatusText(answer.Status(), answer.Reason()) +
                                                 " instead of a multistatus.");
                }
                FailWith(answer, r.operation, http::verb::propfind, at);
            }
            return ReadText(answer, kXmlLimit);
        };
        auto propfind = [&](const std::string& depth, const std::string& body) {
            return propfindAt(target, depth, body);
        };
        switch (r.operation) {
            case DAVOperation::DownloadFile: {
                // pos must be at least 0 and len at least -1. Other values are refused before
                // anything is sent.
                if (r.pos < 0 || r.len < -1) {
                    Fail(ErrorCode::InvalidArgument, "Invalid byte range " + std::to_string(r.pos) +
                                                         "+" + std::to_string(r.len) + ".");
                }
                std::vector<std::pair<http::field, std::string>> fields;
                // Examples: pos 100 with len 50 gives "bytes=100-149", and pos 100 with len 0 or
                // -1 gives "bytes=100-". With pos 0 and no positive len, no Range is sent.
                if (r.pos > 0 || r.len > 0) {
                    fields.emplace_back(http::field::range,
                                        "bytes=" + std::to_string(r.pos) + "-" +
                                            (r.len > 0 ? std::to_string(r.pos + r.len - 1) : ""));
                }
                auto answer = Exchange(s, http::verb::get, target, fields, nullptr, nullptr, 0);
                const unsigned status = answer.Status();
                // No connection or parser is kept: the body gives 0 bytes at once.
                if (status == 416) {
                    // The range starts at the end: there is nothing to read.
                    response.body = std::make_shared<HttpDownloadBody>(nullptr, nullptr, 0, 0,
                                                                       "GET " + Decode(target));
                    break;
                }
                if (status != 200 && status != 206) {
                    FailWith(answer, r.operation, http::verb::get, target);
                }
                // A server that ignores the range sends everything: the body skips and cuts.
                const bool whole = status == 200;
                auto parser = std::make_unique<HttpDownloadBody::Parser>(std::move(*answer.header));
                // No cap on the download size.
                parser->body_limit(std::numeric_limits<std::uint64_t>::max());
                response.body = std::make_shared<HttpDownloadBody>(
                    std::move(answer.connection), std::move(parser), whole ? r.pos : 0,
                    r.len >= 0 ? r.len : -1, "GET " + Decode(target));
                break;
            }
            case DAVOperation::UploadFile:
            case DAVOperation::UploadPartialFile: {
                std::vector<std::pair<http::field, std::string>> fields;
                // -1 makes a full upload go chunked.
                std::int64_t length = -1;
                if (r.operation == DAVOperation::UploadPartialFile) {
                    if (r.pos < 0 || r.len < -1) {
                        Fail(ErrorCode::InvalidArgument, "Invalid byte range " +
                                                             std::to_string(r.pos) + "+" +
                                                             std::to_string(r.len) + ".");
                    }
                    if (r.len == -1) {
                        // Content-Range names the last byte: the length must be known.
                        Fail(ErrorCode::NotSupported,
                             "A partial upload over HTTP needs its length.");
                    }
                    if (r.len == 0) {
                        break;  // nothing to write
                    }
                    length = r.len;
                    fields.emplace_back(http::field::content_range,
                                        "bytes " + std::to_string(r.pos) + "-" +
                                            std::to_string(r.pos + r.len - 1) + "/*");
                }
                // Stands in when the request carries no body, so a full upload writes an empty
                // file through a chunked body that ends at once.
                struct Empty final : IDAVBody {
                    std::int32_t Read(std::uint8_t*, std::int32_t) override { return 0; }
                    void Close() override {}
                } empty;
                IDAVBody* body = r.body ? r.body.get() : &empty;
                auto answer = Exchange(s, http::verb::put, target, fields, nullptr, body, length);
                if (!Success(answer.Status())) {
                    FailWith(answer, r.operation, http::verb::put, target);
                }
                break;
            }
            case DAVOperation::Delete:
                simple(http::verb::delete_, {});
                break;
            case DAVOperation::CreateDir:
                simple(http::verb::mkcol, {});
                break;
            case DAVOperation::Move:
            case DAVOperation::Copy:
                // Overwrite T or F follows r.overwrite. Depth is always infinity, so a folder
                // moves or copies with all it holds.
                simple(r.operation == DAVOperation::Move ? http::verb::move : http::verb::copy,
                       {{http::field::destination, destination()},
                        {http::field::overwrite, r.overwrite ? "T" : "F"},
                        {http::field::depth, "infinity"}});
                break;
            case DAVOperation::Browse: {
                // 0 and 1 are sent as given. Every other depth, negative ones included, asks for
                // infinity.
                const std::string depth = r.depth == 0 ? "0" : (r.depth == 1 ? "1" : "infinity");
                // Only a four-argument browse asks for specific types. Otherwise allprop is asked
                // for and nothing is selected.
                const auto types = r.fourArgumentBrowse
                                       ? r.propertyTypes
                                       : std::optional<std::vector<std::int32_t>>();
                const std::string body = PropfindBody(types, false);
                ResourceRecord record;
                try {
                    record = ParseMultistatus(s, propfind(depth, body), uri, true);
                } catch (const Failure& f) {
                    // Servers may refuse Depth: infinity (403, as Apache does by default): the
                    // tree is then walked one level at a time (at most 64 levels).
                    if (depth != "infinity" || f.code != ErrorCode::AccessDenied) {
                        throw;
                    }
                    // Example for depth 3: this request gives level 1. walk(record, 2) then
                    // fetches each level-1 folder with Depth 1, giving level 2, and then each
                    // level-2 folder, giving level 3.
                    record = ParseMultistatus(s, propfind("1", body), uri, true);
                    std::function<void(ResourceRecord&, std::int32_t)> walk =
                        [&](ResourceRecord& parent, std::int32_t levels) {
                            if (!parent.children || levels <= 0) {
                                return;
                            }
                            for (auto& child : *parent.children) {
                                if (child.isFolder && child.uri) {
                                    const std::string at = Utf8(*child.uri);
                                    // The child is replaced by the subtree rooted at it. Its core
                                    // URI is encoded again with the base to form the target.
                                    child = ParseMultistatus(
                                        s, propfindAt(UriPath::Encode(s.base + at), "1", body), at,
                                        true);
                                    walk(child, levels - 1);
                                }
                            }
                        };
                    // A depth above 1 walks depth - 1 further levels. Depth infinity walks up to
                    // 64.
                    walk(record, r.depth > 1 ? r.depth - 1 : 64);
                }
                if (r.depth > 1) {
                    // A Depth: infinity answer, or a deep walk, is trimmed back to the levels
                    // asked for.
                    Prune(record, r.depth);
                }
                if (types) {
                    Select(record, *types);
                }
                if (r.fourArgumentBrowse && !r.lastModificationTime.empty()) {
                    auto since = TimeOf(Utf8(r.lastModificationTime));
                    if (!since) {
                        Fail(ErrorCode::InvalidArgument,
                             "Unreadable time '" + Utf8(r.lastModificationTime) + "'.");
                    }
                    // Only changed resources and the folders leading to them stay. The root always
                    // stays.
                    KeepChangedAfter(record, *since, true);
                }
                response.resource = std::move(record);
                break;
            }
            case DAVOperation::GetAdvPropertyNames: {
                // The further properties are those outside DAV:, named by propname; their values
                // come with a second PROPFIND that asks for them by name.
                auto names = ParseMultistatus(s, propfind("0", PropfindBody(std::nullopt, true)),
                                              uri, false);
                std::vector<PropertyRecord> further;
                for (auto& p : names.properties.value_or(std::vector<PropertyRecord>{})) {
                    // Every property outside DAV: is kept, including one without a namespace.
                    if (p.xmlNamespace != Utf16(kDav)) {
                        further.push_back(std::move(p));
                    }
                }
                if (!further.empty()) {
                    auto values =
                        ParseMultistatus(s, propfind("0", PropfindNamed(further)), uri, true);
                    for (auto& p : further) {
                        for (const auto& v :
                             values.properties.value_or(std::vector<PropertyRecord>{})) {
                            // Matched by name and namespace. A property the second answer lacks
                            // keeps no value.
                            if (v.name == p.name && v.xmlNamespace == p.xmlNamespace) {
                                p.value = v.value;
                            }
                        }
                    }
                }
                response.properties = std::move(further);
                break;
            }
            case DAVOperation::QueryAdvProperties: {
                // No types asks for every property (allprop).
                const auto types = r.propertyTypes.value_or(std::vector<std::int32_t>{});
                auto record = ParseMultistatus(
                    s,
                    propfind("0", PropfindBody(types.empty() ? std::nullopt : std::optional(types),
                                               false)),
                    uri, true);
                if (!types.empty()) {
                    Select(record, types);
                }
                response.resource = std::move(record);
                break;
            }
            case DAVOperation::SetProperty:
            case DAVOperation::DeleteProperty: {
                const bool set = r.operation == DAVOperation::SetProperty;
                pugi::xml_document doc;
                auto root = NewRoot(doc, "propertyupdate");
                // All properties go in one set or one remove element, so the server treats them as
                // one update.
                auto prop = root.append_child(set ? "D:set" : "D:remove").append_child("D:prop");
                int nsCount = 0;
                for (const auto& p : r.properties) {
                    auto e = PropertyElement(prop, p, nsCount);
                    // A remove, or a set without a value, sends an empty element.
                    if (set && p.value) {
                        WebDAVXml::AppendValue(e, Utf8(*p.value));
                    }
                }
                const std::string body = Save(doc);
                auto answer = Exchange(s, http::verb::proppatch, target, {}, &body, nullptr, 0);
                if (!Success(answer.Status())) {
                    FailWith(answer, r.operation, http::verb::proppatch, target);
                }
                if (answer.Status() == 207) {
                    FailOnMultistatusFailure(ReadText(answer, kXmlLimit), r.operation,
                                             http::verb::proppatch, target);
                }
                break;
            }
            default:
                // Any other operation fails with NotSupported before anything is sent.
                Fail(ErrorCode::NotSupported,
                     "A service reached over HTTP cannot run this request itself.");
        }
        return response;
    }
};

bool WebDAVClient::IsHttpUrl(const std::u16string& text) {
    return text.rfind(u"http://", 0) == 0 || text.rfind(u"https://", 0) == 0;
}

WebDAVClient::WebDAVClient(CredentialsSource credentials, std::chrono::milliseconds timeout,
                           const std::filesystem::path& pinsFolder)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->credentials = std::move(credentials);
    m_impl->timeout = timeout;
    // An empty folder means the default pin file. Otherwise the pin file is the fixed file name
    // inside the given folder.
    m_impl->pinsFile = pinsFolder.empty() ? CertificatePins::DefaultFile()
                                          : pinsFolder / CertificatePins::kFileName;
}

WebDAVClient::~WebDAVClient() = default;

DAVResponse WebDAVClient::Send(const DAVRequest& request, const Server& server) {
    try {
        return m_impl->Run(request, server);
    } catch (const Failure& f) {
        DAVResponse failure;
        failure.ok = false;
        failure.code = f.code;
        failure.message = Utf16(f.message);
        return failure;
    }
}

}  // namespace Vixora::RefCore
