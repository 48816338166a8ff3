// WebDAV methods over a core file service: properties, collections, content, copies, locks.
#include "refcore/http/WebDAVHandler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <pugixml.hpp>

#include "core/VXCoreException.h"
#include "core/VXDAVPropertyFactory.h"
#include "refcore/DAVRecordConverter.h"
#include "refcore/http/HttpBodyStream.h"
#include "refcore/http/UriPath.h"
#include "refcore/http/WebDAVStatus.h"
#include "refcore/http/WebDAVXml.h"
#include "runtime/Exception.h"
#include "runtime/MemoryStream.h"

namespace Vixora::RefCore {

namespace http = boost::beast::http;
using Core::ErrorCode;
using Core::VXCoreException;
using Core::VXDAVPropertyTypes;
using status = http::status;

struct WebDAVHandler::MountState {
    std::string prefix;
    vxrt::Ref<Core::IDAVFileService> service;
    bool requiresAuth = false;
    bool requiresEncryption = false;
    WebDAVLocks locks;
};

namespace {

constexpr const char* kDav = "DAV:";

// A failure answered with a status and a message (and, for the core's failures, its code).
struct Answer {
    // Refuse throws this value. Handle catches it and, if no response has started yet, sends the
    // status with an error body that carries the code and the message, plus the headers the
    // request gathered in m_extra.
    status http;
    std::string message;
    // Stays Unknown for statuses that Refuse does not map, such as 409, 412, 415 and 502. For
    // those, the error body carries only the HTTP status and the message.
    ErrorCode code = ErrorCode::Unknown;
};

// The server's own refusals carry the core's code that means the same, where there is one.
[[noreturn]] void Refuse(status s, std::string message) {
    // Examples of the mapping. Refuse(not_found, ...) carries NotFound, and both 403 and 423 carry
    // AccessDenied. A 405 whose message contains "already" ("Something is at /dav/x already.")
    // carries AlreadyExists, but "The root is a collection." stays Unknown.
    ErrorCode code = ErrorCode::Unknown;
    if (s == status::not_found) {
        code = ErrorCode::NotFound;
    } else if (s == status::bad_request) {
        code = ErrorCode::InvalidArgument;
    } else if (s == status::forbidden || s == status::locked) {
        code = ErrorCode::AccessDenied;
    } else if (s == status::method_not_allowed && message.find("already") != std::string::npos) {
        code = ErrorCode::AlreadyExists;
    }
    // The function always throws, so a caller can dereference an optional right after its `if (!x)
    // Refuse(...)` check.
    throw Answer{s, std::move(message), code};
}

// Converts to the runtime's string type that the service's methods take.
vxrt::String Vx(const std::string& utf8) {
    return vxrt::String::FromUtf8(utf8);
}

// One property as the service gave it.
struct Prop {
    // The namespace and local name come straight from the converted record. An absent value in the
    // record becomes the empty string.
    std::string ns;
    std::string name;
    std::string value;
    // The kind the converter reports. Find and Value look properties up by this kind, not by
    // namespace and name.
    VXDAVPropertyTypes type = VXDAVPropertyTypes::Custom;
};

// A resource as read from the service (copied, the service's objects disposed).
struct Info {
    // The core URI, relative to the mount, as the service reports it, e.g. "/a/b". Href adds the
    // mount's prefix when it is sent.
    std::string uri;
    bool folder = false;
    std::vector<Prop> props;
    // Holds only as many levels as the depth that Stat passed to Browse. It is empty at depth 0.
    std::vector<Info> children;

    // Linear scan that returns the first property of the kind. The pointer stays valid only while
    // `props` is unchanged.
    const Prop* Find(VXDAVPropertyTypes type) const {
        for (const auto& p : props) {
            if (p.type == type) {
                return &p;
            }
        }
        return nullptr;
    }
    // An absent property and an empty value both give "".
    std::string Value(VXDAVPropertyTypes type) const {
        const Prop* p = Find(type);
        return p ? p->value : std::string();
    }
    // An absent or unparsable length gives 0, because from_chars leaves `n` untouched on failure.
    // Trailing text is ignored, so "12abc" gives 12.
    std::int64_t Length() const {
        const std::string v = Value(VXDAVPropertyTypes::ContentLength);
        std::int64_t n = 0;
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    }
    // The entity tag, quoted as HTTP carries it; empty when the service gives none.
    std::string ETag() const {
        // A file's tag is quoted unless it already starts with a quote or "W/": abc gives "abc",
        // while "abc" and W/"abc" stay as they are. A collection's tag is returned unquoted.
        std::string v = Value(VXDAVPropertyTypes::ETag);
        if (v.empty() || folder) {
            return v;
        }
        if (v.front() != '"' && v.rfind("W/", 0) != 0) {
            v = "\"" + v + "\"";
        }
        return v;
    }
};

// Flattens the service's resource tree into Info values that do not refer to the service's
// objects. The conversion goes through DAVRecordConverter's records.
Info ToInfo(const vxrt::Ref<Core::IDAVResource>& resource) {
    auto record = DAVRecordConverter::ToRecord(resource);
    // Held in a std::function so the lambda can call itself, through the captured reference, for
    // each child at any depth.
    std::function<Info(const ResourceRecord&)> convert = [&](const ResourceRecord& r) {
        auto text = [](const std::optional<std::u16string>& t) {
            return t ? vxrt::String(*t).ToUtf8() : std::string();
        };
        Info info;
        info.uri = text(r.uri);
        info.folder = r.isFolder;
        if (r.properties) {
            for (const auto& p : *r.properties) {
                info.props.push_back(Prop{text(p.xmlNamespace), text(p.name), text(p.value),
                                          static_cast<VXDAVPropertyTypes>(p.type)});
            }
        }
        if (r.children) {
            for (const auto& c : *r.children) {
                info.children.push_back(convert(c));
            }
        }
        return info;
    };
    return convert(record);
}

// Examples: "/a/b" gives "/a", "/a" gives "/" (the slash is at 0), and a string without a slash
// also gives "/". URIs reach here with trailing slashes already trimmed.
std::string Parent(const std::string& uri) {
    const auto slash = uri.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : uri.substr(0, slash);
}

// With no slash, npos + 1 wraps to 0 and the whole string is returned.
std::string LastSegment(const std::string& uri) {
    return uri.substr(uri.find_last_of('/') + 1);
}

// Escapes the characters that matter inside element text and inside the double-quoted href
// attributes of the listing.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The DAV: live properties that PROPPATCH answers with 403. A property with one of these names in
// another namespace is not protected.
bool IsProtected(const std::string& ns, const std::string& name) {
    static const char* kLive[] = {
        "getetag",          "getcontentlength",     "getlastmodified", "creationdate",
        "resourcetype",     "lockdiscovery",        "supportedlock",   "getcontenttype",
        "quota-used-bytes", "quota-available-bytes"};
    // The namespace must be exactly "DAV:".
    if (ns != kDav) {
        return false;
    }
    return std::any_of(std::begin(kLive), std::end(kLive),
                       [&](const char* live) { return name == live; });
}

// One list of an If header: an optional resource tag and conditions that must all hold.
struct IfCondition {
    // Set by a leading "Not" or "not". The condition then holds when the token or tag does not
    // match.
    bool negated = false;
    // True for a bracketed entity tag [..]. False for a state token <..>, which is compared with
    // lock tokens.
    bool isEtag = false;
    // The text between the brackets, exactly as sent. For [\"x\"] it keeps the quotes, so it
    // compares directly with Info::ETag().
    std::string value;
};
struct IfList {
    std::optional<std::string> tag;  // the tagged resource's path as sent
    std::vector<IfCondition> conditions;
};

// Parses an If header (RFC 4918 §10.4); nullopt when it is malformed.
std::optional<std::vector<IfList>> ParseIf(std::string_view text) {
    std::vector<IfList> lists;
    std::optional<std::string> tag;
    std::size_t i = 0;
    // Only spaces and tabs count as white space here.
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
    };
    // Returns the text from `i` up to the next `end` and moves past it. It returns nullopt when
    // `end` never comes, which makes the whole header malformed.
    auto until = [&](char end) -> std::optional<std::string> {
        const auto close = text.find(end, i);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string value(text.substr(i, close - i));
        i = close + 1;
        return value;
    };
    while (true) {
        skip();
        if (i >= text.size()) {
            break;
        }
        // A tag changes only `tag`. The next parenthesized list picks it up.
        if (text[i] == '<') {
            ++i;
            tag = until('>');
            if (!tag) {
                return std::nullopt;
            }
            continue;
        }
        // Any character other than '<' or '(' outside a list makes the header malformed.
        if (text[i] != '(') {
            return std::nullopt;
        }
        ++i;
        IfList list;
        list.tag = tag;
        while (true) {
            skip();
            // A list left open at the end of the header is malformed.
            if (i >= text.size()) {
                return std::nullopt;
            }
            if (text[i] == ')') {
                ++i;
                break;
            }
            IfCondition condition;
            // Only these two spellings are recognized. After "Not", white space is skipped before
            // the token or tag.
            if (text.substr(i, 3) == "Not" || text.substr(i, 3) == "not") {
                condition.negated = true;
                i += 3;
                skip();
            }
            if (i >= text.size()) {
                return std::nullopt;
            }
            if (text[i] == '<') {
                ++i;
                auto token = until('>');
                if (!token) {
                    return std::nullopt;
                }
                condition.value = *token;
            } else if (text[i] == '[') {
                ++i;
                auto etag = until(']');
                if (!etag) {
                    return std::nullopt;
                }
                condition.isEtag = true;
                condition.value = *etag;
            } else {
                return std::nullopt;
            }
            list.conditions.push_back(std::move(condition));
        }
        // "()" is refused: a list must have at least one condition.
        if (list.conditions.empty()) {
            return std::nullopt;
        }
        lists.push_back(std::move(list));
    }
    // A header made only of tags, or only of white space, counts as malformed.
    if (lists.empty()) {
        return std::nullopt;
    }
    return lists;
}

// Whether a list of entity tags (If-Match, If-None-Match) names `etag` ("*": any existing).
bool EtagListMatches(std::string_view list, const std::string& etag, bool exists) {
    // Items are split at commas, and leading spaces and commas and trailing spaces are trimmed. A
    // "W/" prefix is dropped from an item, so the comparison is weak. For example, `W/"a", "b"`
    // matches the tag "a" when the resource exists. A missing resource matches nothing, so
    // If-Match then always fails and If-None-Match always passes.
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == ',')) {
            ++i;
        }
        auto end = list.find(',', i);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        std::string_view item = list.substr(i, end - i);
        while (!item.empty() && item.back() == ' ') {
            item.remove_suffix(1);
        }
        if (item == "*" && exists) {
            return true;
        }
        if (item.rfind("W/", 0) == 0) {
            item.remove_prefix(2);
        }
        if (!item.empty() && exists && item == etag) {
            return true;
        }
        // After the last item `end` is the size, so `i` passes the end and the loop stops.
        i = end + 1;
    }
    return false;
}

// Only two depths are written. A lock is either at depth 0 or infinite.
std::string DepthText(bool infinite) {
    return infinite ? "infinity" : "0";
}

}  // namespace

// One request under way: its mount, target URI and the helpers of the methods.
class WebDAVHandler::Request {
public:
    // Holds references to the exchange, the mount and the limits. It must not outlive the Handle
    // call that builds it.
    Request(HttpExchange& exchange, MountState& mount, std::string uri, const HttpLimits& limits)
        : m_ex(exchange), m_mount(mount), m_uri(std::move(uri)), m_limits(limits) {}

    void Dispatch();

private:
    using Response = http::response<http::string_body>;

    // The mount's service, dereferenced on every call.
    Core::IDAVFileService& Service() { return *m_mount.service; }
    // An absent header reads as the empty string. Every check below treats empty as "not sent".
    std::string Header(http::field f) const { return std::string(m_ex.Request()[f]); }
    std::string Header(const char* name) const { return std::string(m_ex.Request()[name]); }
    // The mount's prefix followed by the encoded URI. A collection's href always ends in '/', and
    // a file's href is left as encoded.
    std::string Href(const std::string& uri, bool folder) const {
        std::string href = m_mount.prefix + UriPath::Encode(uri);
        if (folder && href.back() != '/') {
            href.push_back('/');
        }
        return href;
    }

    // The resource at `uri` with `depth` levels, or nullopt when it does not exist.
    std::optional<Info> Stat(const std::string& uri, int depth = 0) {
        // A NotFound from the service becomes nullopt, so callers can answer 404, 409 or 201
        // themselves. Any other core failure passes up to Handle, which maps its code with
        // WebDAVStatus::ForCode.
        try {
            return ToInfo(Service().Browse(Vx(uri), depth));
        } catch (const VXCoreException& e) {
            if (e.get_Code() == ErrorCode::NotFound) {
                return std::nullopt;
            }
            throw;
        }
    }

    void Send(status s, std::string body = {}, const char* type = nullptr) {
        // An HTTP/1.1 answer. prepare_payload sets Content-Length from the body, and Finish then
        // adds the gathered headers.
        Response r{s, 11};
        if (type) {
            r.set(http::field::content_type, type);
        }
        r.body() = std::move(body);
        r.prepare_payload();
        Finish(r);
    }
    void Finish(Response& r) {
        // Every answer sent here carries m_extra, for example the ETag after PUT or the Lock-Token
        // after LOCK. `set` replaces a field of the same name.
        for (const auto& [name, value] : m_extra) {
            r.set(name, value);
        }
        m_ex.Send(r);
    }
    void SendXml(status s, const pugi::xml_document& doc) {
        // Serializes with WebDAVXml::Save and labels the result as UTF-8 XML.
        Send(s, WebDAVXml::Save(doc), "application/xml; charset=utf-8");
    }

    // A 207 answer with one response per resource and a status each.
    void SendMultiStatus(const std::vector<std::pair<std::string, status>>& failures) {
        // Builds one flat DAV:multistatus, one response element per pair, each with a full status
        // line.
        pugi::xml_document doc;
        auto ms = doc.append_child("D:multistatus");
        ms.append_attribute("xmlns:D") = kDav;
        for (const auto& [href, s] : failures) {
            auto r = ms.append_child("D:response");
            r.append_child("D:href").text() = href.c_str();
            r.append_child("D:status").text() = StatusLine(s).c_str();
        }
        SendXml(status::multi_status, doc);
    }
    static std::string StatusLine(status s) {
        // For example, 404 gives "HTTP/1.1 404 Not Found".
        return "HTTP/1.1 " + std::to_string(static_cast<int>(s)) + " " +
               std::string(http::obsolete_reason(s));
    }

    // Maps a Destination header to a core URI of the same service.
    std::string DestinationUri() {
        std::string dest = Header(http::field::destination);
        if (dest.empty()) {
            Refuse(status::bad_request, "Destination is missing.");
        }
        const auto scheme = dest.find("://");
        if (scheme != std::string::npos) {
            const auto path = dest.find('/', scheme + 3);
            // An absolute URL with nothing after its authority names the root.
            dest = path == std::string::npos ? "/" : dest.substr(path);
        }
        auto decoded = UriPath::Decode(dest.substr(0, dest.find('?')));
        if (!decoded) {
            Refuse(status::bad_request, "Destination is malformed.");
        }
        const auto& prefix = m_mount.prefix;
        // A prefix must end at the end of the path or at a '/', so "/services/dav/01" is not under
        // "/services/dav/0". It is refused with 502.
        if (decoded->compare(0, prefix.size(), prefix) != 0 ||
            (decoded->size() > prefix.size() && (*decoded)[prefix.size()] != '/')) {
            Refuse(status::bad_gateway, "Destination lies outside this file service.");
        }
        std::string uri = decoded->substr(prefix.size());
        // Trailing slashes are trimmed, as Handle trims them for the request URI, so the two URIs
        // compare equal.
        while (uri.size() > 1 && uri.back() == '/') {
            uri.pop_back();
        }
        return uri.empty() ? "/" : uri;
    }

    // Evaluates the If header against the locks and entity tags (412 when no list holds) and
    // refuses with 423 a change of `uri` (with `deep`: or of anything below it) that a lock
    // covers unless one of that lock's tokens was submitted.
    void CheckIf() {
        // The lists are alternatives and the conditions inside one list must all hold. The first
        // list that holds satisfies the header. An untagged list applies to the request URI. A
        // tagged list whose resource lies outside this mount is skipped, as if it did not hold.
        const std::string text = Header("If");
        if (text.empty()) {
            return;
        }
        auto lists = ParseIf(text);
        if (!lists) {
            Refuse(status::bad_request, "The If header is malformed.");
        }
        for (const auto& list : *lists) {
            // The same path reduction as DestinationUri: scheme and authority dropped, decoded,
            // prefix removed, trailing slashes trimmed. Unlike DestinationUri, the query is not
            // cut here.
            std::string uri = m_uri;
            if (list.tag) {
                std::string tagged = *list.tag;
                const auto scheme = tagged.find("://");
                if (scheme != std::string::npos) {
                    const auto path = tagged.find('/', scheme + 3);
                    tagged = path == std::string::npos ? "/" : tagged.substr(path);
                }
                auto decoded = UriPath::Decode(tagged);
                if (!decoded || decoded->compare(0, m_mount.prefix.size(), m_mount.prefix) != 0) {
                    continue;
                }
                uri = decoded->substr(m_mount.prefix.size());
                while (uri.size() > 1 && uri.back() == '/') {
                    uri.pop_back();
                }
                if (uri.empty()) {
                    uri = "/";
                }
            }
            // Only locks that cover this URI count for its state tokens. A token of a lock
            // elsewhere does not match.
            const auto locks = m_mount.locks.Covering(uri);
            std::optional<Info> info;
            bool infoRead = false;
            bool holds = true;
            for (const auto& c : list.conditions) {
                bool match = false;
                if (c.isEtag) {
                    // The resource is read at most once per list, and only when the list has an
                    // entity tag condition. A missing resource matches no tag.
                    if (!infoRead) {
                        info = Stat(uri);
                        infoRead = true;
                    }
                    match = info && info->ETag() == c.value;
                } else {
                    match = std::any_of(locks.begin(), locks.end(),
                                        [&](const WebDAVLock& l) { return l.token == c.value; });
                }
                // The condition fails when a plain condition does not match, or when a negated one
                // does.
                if (match == c.negated) {
                    holds = false;
                    break;
                }
            }
            if (holds) {
                // Tokens are gathered from every list, not only from the one that held.
                // RequireUnlocked and a LOCK refresh use them later in this request.
                m_submitted = SubmittedTokens(*lists);
                return;
            }
        }
        Refuse(status::precondition_failed, "No list of the If header holds.");
    }
    static std::vector<std::string> SubmittedTokens(const std::vector<IfList>& lists) {
        // Only plain state tokens count. For example, `(<t1>) (Not <t2>) (["e"])` submits only t1.
        std::vector<std::string> tokens;
        for (const auto& l : lists) {
            for (const auto& c : l.conditions) {
                if (!c.isEtag && !c.negated) {
                    tokens.push_back(c.value);
                }
            }
        }
        return tokens;
    }
    void RequireUnlocked(const std::string& uri, bool deep) {
        // Locks on `uri` or on an ancestor, plus, when `deep`, locks on anything below it. Each
        // such lock must have its token submitted in If. Otherwise the change is refused with 423
        // and a message naming the lock's root.
        auto locks = m_mount.locks.Covering(uri);
        if (deep) {
            auto below = m_mount.locks.Within(uri);
            locks.insert(locks.end(), below.begin(), below.end());
        }
        for (const auto& l : locks) {
            if (std::find(m_submitted.begin(), m_submitted.end(), l.token) == m_submitted.end()) {
                // Shared locks: any one submitted token of a lock that covers it will do.
                const bool anyShared =
                    !l.exclusive && std::any_of(locks.begin(), locks.end(), [&](const auto& o) {
                        return !o.exclusive && o.root == l.root &&
                               std::find(m_submitted.begin(), m_submitted.end(), o.token) !=
                                   m_submitted.end();
                    });
                if (!anyShared) {
                    // Cleared so the 423 answer carries none of the headers gathered so far.
                    m_extra.clear();
                    Refuse(status::locked, "The resource is locked: " + Href(l.root, false));
                }
            }
        }
    }
    // If-Match and If-None-Match against the resource as it is.
    void CheckPreconditions(const std::optional<Info>& info, bool reading) {
        // Runs after the resource is read. The entity tag is compared in its quoted form from
        // Info::ETag().
        const std::string etag = info ? info->ETag() : std::string();
        const std::string ifMatch = Header(http::field::if_match);
        if (!ifMatch.empty() && !EtagListMatches(ifMatch, etag, info.has_value())) {
            Refuse(status::precondition_failed, "If-Match does not hold.");
        }
        const std::string ifNone = Header(http::field::if_none_match);
        if (!ifNone.empty() && EtagListMatches(ifNone, etag, info.has_value())) {
            // A GET or HEAD whose tag matches If-None-Match gets a 304 with the ETag and no body.
            // For a change, the same match is a 412.
            if (reading) {
                Response r{status::not_modified, 11};
                r.set(http::field::etag, etag);
                Finish(r);
                // The 304 has already gone out. Throwing Handled skips the rest of the method, and
                // Dispatch swallows it.
                throw Handled{};
            }
            Refuse(status::precondition_failed, "If-None-Match does not hold.");
        }
    }
    // Thrown only after an answer is complete. It unwinds the method without Handle sending
    // anything more.
    struct Handled {};

    void Options();
    void Get(bool head);
    void Put();
    void Delete();
    void Mkcol();
    void CopyMove(bool move);
    void Propfind();
    void Proppatch();
    void Lock();
    void Unlock();
    void Listing(const Info& info, bool head);
    void AddProps(pugi::xml_node response, const Info& info, int mode,
                  const std::vector<WebDAVXml::Name>& wanted);
    void AddLockDiscovery(pugi::xml_node parent, const std::string& uri);
    static void AddActiveLock(pugi::xml_node parent, const WebDAVLock& lock,
                              const std::string& href);
    void PropfindInto(pugi::xml_node ms, const Info& info, int mode,
                      const std::vector<WebDAVXml::Name>& wanted);

    HttpExchange& m_ex;
    MountState& m_mount;
    const std::string m_uri;
    const HttpLimits& m_limits;
    // Filled by CheckIf only when an If header holds. It is empty otherwise, so any lock on the
    // target then refuses the change.
    std::vector<std::string> m_submitted;  // lock tokens of the If header
    // Headers added to each answer through Finish. Handle also adds them to an error answer built
    // from an Answer, which is how a 405 gets its Allow header.
    std::vector<std::pair<http::field, std::string>> m_extra;
    // Handle reads m_extra after Dispatch throws.
    friend class WebDAVHandler;
};

void WebDAVHandler::Request::Dispatch() {
    // OPTIONS, GET, HEAD and PROPFIND run without the If header being evaluated. Every other
    // method evaluates it first, so a malformed If (400) or one with no list holding (412) is
    // refused before the method looks at anything.
    const auto method = m_ex.Request().method();
    const std::string name(m_ex.Request().method_string());
    try {
        if (method == http::verb::options) {
            return Options();
        }
        if (method == http::verb::get || method == http::verb::head) {
            return Get(method == http::verb::head);
        }
        if (method == http::verb::propfind) {
            return Propfind();
        }
        CheckIf();
        switch (method) {
            case http::verb::put:
                return Put();
            case http::verb::delete_:
                return Delete();
            case http::verb::mkcol:
                return Mkcol();
            case http::verb::copy:
                return CopyMove(false);
            case http::verb::move:
                return CopyMove(true);
            case http::verb::proppatch:
                return Proppatch();
            case http::verb::lock:
                return Lock();
            case http::verb::unlock:
                return Unlock();
            default:
                // Put into m_extra so that the 405 error answer Handle builds lists the methods
                // served.
                m_extra.emplace_back(http::field::allow,
                                     "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, "
                                     "PROPFIND, PROPPATCH, LOCK, UNLOCK");
                Refuse(status::method_not_allowed, "The method " + name + " is not served.");
        }
    } catch (const Handled&) {
    }
}

void WebDAVHandler::Request::Options() {
    // Announces DAV classes 1 and 2 (class 2 is locking) and the methods served. The body is
    // empty.
    Response r{status::ok, 11};
    r.set("DAV", "1, 2");
    r.set("MS-Author-Via", "DAV");
    r.set(http::field::allow,
          "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, COPY, MOVE, PROPFIND, PROPPATCH, LOCK, "
          "UNLOCK");
    r.prepare_payload();
    Finish(r);
}

void WebDAVHandler::Request::Listing(const Info& info, bool head) {
    // An HTML page for a collection. `info` holds its children one level deep. Each child links by
    // an absolute href, files show their length in bytes, and a parent link is added everywhere
    // except at the root.
    std::string title = EscapeHtml(Href(m_uri, true));
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head>\n<body><h1>" + title + "</h1>\n<ul>\n";
    if (m_uri != "/") {
        html += "<li><a href=\"" + EscapeHtml(Href(Parent(m_uri), true)) + "\">../</a></li>\n";
    }
    for (const auto& child : info.children) {
        std::string name = LastSegment(child.uri);
        // Absolute links: the listing may be asked for without its trailing slash.
        const std::string link = Href(child.uri, child.folder);
        html += "<li><a href=\"" + EscapeHtml(link) + "\">" + EscapeHtml(name) +
                (child.folder ? "/" : "") + "</a>";
        if (!child.folder) {
            html += " " + std::to_string(child.Length()) + " bytes";
        }
        html += "</li>\n";
    }
    html += "</ul>\n</body></html>\n";
    Response r{status::ok, 11};
    r.set(http::field::content_type, "text/html; charset=utf-8");
    r.body() = std::move(html);
    r.prepare_payload();
    // HEAD builds the whole page only to learn its length. It sends that Content-Length without
    // the body, and without m_extra, since Finish is not used.
    if (head) {
        http::response<http::empty_body> h{status::ok, 11};
        h.set(http::field::content_type, "text/html; charset=utf-8");
        h.content_length(r.body().size());
        m_ex.SendHeader(h);
        return;
    }
    Finish(r);
}

void WebDAVHandler::Request::Get(bool head) {
    // Order: read (404), then If-Match and If-None-Match (412 or 304), then a collection's
    // listing, else the file's content.
    auto info = Stat(m_uri, 0);
    if (!info) {
        Refuse(status::not_found, "Nothing is at " + Href(m_uri, false) + ".");
    }
    CheckPreconditions(info, true);
    if (info->folder) {
        // Read again with one level of children, for the listing.
        return Listing(*Stat(m_uri, 1), head);
    }
    const std::int64_t size = info->Length();
    std::int64_t from = 0;
    std::int64_t count = size;
    bool partial = false;
    const std::string range = Header(http::field::range);
    const std::string ifRange = Header(http::field::if_range);
    // Only one "bytes=" range is honored, and only when If-Range is absent or equals the entity
    // tag. A list of ranges, another unit, or a stale If-Range gives the whole file with 200.
    if (!range.empty() && (ifRange.empty() || ifRange == info->ETag()) &&
        range.rfind("bytes=", 0) == 0 && range.find(',') == std::string::npos) {
        const std::string spec = range.substr(6);
        const auto dash = spec.find('-');
        if (dash != std::string::npos) {
            std::int64_t a = -1;
            std::int64_t b = -1;
            const std::string first = spec.substr(0, dash);
            const std::string last = spec.substr(dash + 1);
            // An empty side counts as absent and leaves its value at -1. A number with trailing
            // text or a sign is refused, and the range is then ignored.
            auto number = [](const std::string& s, std::int64_t& out) {
                if (s.empty()) {
                    return true;
                }
                auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
                return ec == std::errc() && p == s.data() + s.size() && out >= 0;
            };
            // "bytes=-" names no bytes and is ignored.
            if (number(first, a) && number(last, b) && !(first.empty() && last.empty())) {
                // A suffix range. With a 1000-byte file, "bytes=-200" gives 800 to 999, and
                // "bytes=-5000" gives 0 to 999.
                if (first.empty()) {  // the last b bytes
                    a = std::max<std::int64_t>(0, size - b);
                    b = size - 1;
                } else if (last.empty() || b >= size) {
                    b = size - 1;
                }
                if (a >= size || b < a) {
                    if (!(first.empty() && size == 0) &&
                        !(b < a && !first.empty() && b >= 0 && a < size)) {
                        Response r{status::range_not_satisfiable, 11};
                        r.set(http::field::content_range, "bytes */" + std::to_string(size));
                        r.prepare_payload();
                        Finish(r);
                        return;
                    }
                } else {
                    // For example, "bytes=100-199" of 1000 bytes sends 100 bytes with
                    // Content-Range "bytes 100-199/1000".
                    from = a;
                    count = b - a + 1;
                    partial = true;
                }
            }
        }
    }
    // The header is sent on its own and the body is written after it in chunks.
    http::response<http::empty_body> h{partial ? status::partial_content : status::ok, 11};
    const std::string type = info->Value(VXDAVPropertyTypes::ContentType);
    // A file without a content type is sent as application/octet-stream.
    h.set(http::field::content_type, type.empty() ? "application/octet-stream" : type);
    h.set(http::field::accept_ranges, "bytes");
    if (!info->ETag().empty()) {
        h.set(http::field::etag, info->ETag());
    }
    const std::string modified = info->Value(VXDAVPropertyTypes::LastModified);
    if (!modified.empty()) {
        h.set(http::field::last_modified, modified);
    }
    if (partial) {
        h.set(http::field::content_range, "bytes " + std::to_string(from) + "-" +
                                              std::to_string(from + count - 1) + "/" +
                                              std::to_string(size));
    }
    // The exact number of bytes that will follow. The loop below must write all of them or fail.
    h.content_length(static_cast<std::uint64_t>(count));
    if (head) {
        // HEAD sends the same header without opening the file.
        m_ex.SendHeader(h);
        return;
    }
    // Opened before the header goes, so that a failure still has its own status.
    auto stream = count > 0 ? Service().DownloadFile(Vx(m_uri), from, count) : nullptr;
    // An empty file or an empty range opens no stream. The header with length 0 is the whole
    // answer.
    m_ex.SendHeader(h);
    if (!stream) {
        return;
    }
    // One buffer per GET, no larger than what is sent, zeroed once: a stream that reports bytes
    // it did not write sends zeros, never memory of another request.
    const auto step = static_cast<std::int32_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(m_limits.downloadChunkBytes)));
    auto chunk = vxrt::Array<std::uint8_t>::New(step);
    std::int64_t left = count;
    try {
        // Each read asks for no more than is left. A read of zero or fewer bytes ends the loop
        // with bytes still owed.
        while (left > 0) {
            const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(left, step));
            const auto n = stream->Read(chunk, 0, want);
            if (n <= 0 || n > want) {
                break;  // the end, or a stream that claims more than it was asked for
            }
            m_ex.WriteBody(chunk.AddressOf(0), static_cast<std::size_t>(n));
            left -= n;
        }
    } catch (...) {
        stream->Close();
        throw HttpFailure{status::internal_server_error, "The download broke off."};
    }
    stream->Close();
    if (left > 0) {
        // The file shrank under the answer: the announced length cannot be kept.
        throw HttpFailure{status::internal_server_error, "The file ended early."};
    }
}

void WebDAVHandler::Request::Put() {
    // Order: the root and collections are refused (405), the parent must be an existing collection
    // (409), then preconditions (412) and locks (423). All of these come before any of the body is
    // read.
    if (m_uri == "/") {
        Refuse(status::method_not_allowed, "The root is a collection.");
    }
    auto info = Stat(m_uri);
    if (info && info->folder) {
        Refuse(status::method_not_allowed, "A collection is at " + Href(m_uri, true) + ".");
    }
    auto parent = Stat(Parent(m_uri));
    if (!parent || !parent->folder) {
        Refuse(status::conflict, "The parent collection does not exist.");
    }
    CheckPreconditions(info, false);
    RequireUnlocked(m_uri, false);
    // Offset and byte count of a partial upload taken from Content-Range.
    std::optional<std::pair<std::int64_t, std::int64_t>> part;
    const std::string range = Header(http::field::content_range);
    if (!range.empty()) {
        long long a = 0;
        long long b = 0;
        char tail[32] = {};
        // For example, "bytes 0-99/1000" gives offset 0 and count 100. The part after '/' must be
        // present but is not used. The end is kept below the type's maximum so that b - a + 1
        // cannot overflow.
        if (std::sscanf(range.c_str(), "bytes %lld-%lld/%31s", &a, &b, tail) != 3 || a < 0 ||
            b < a || b == std::numeric_limits<long long>::max()) {
            Refuse(status::bad_request, "Content-Range is malformed.");
        }
        part = std::make_pair(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b - a + 1));
    }
    // The service pulls the request body through this stream while it writes the file.
    auto body = vxrt::New<HttpBodyStream>(m_ex);
    try {
        if (part) {
            Service().UploadPartialFile(Vx(m_uri), body, part->first, part->second);
        } else {
            Service().UploadFile(Vx(m_uri), body);
        }
    } catch (...) {
        // When the body itself broke off, that failure is thrown instead of the service's, so the
        // answer reflects the broken transfer.
        body->Close();
        if (body->Broken()) {
            throw body->Failure();
        }
        throw;
    }
    body->Close();
    // Read again so the new entity tag goes out in the ETag header. No header is added when the
    // service gives no tag.
    const auto now = Stat(m_uri);
    if (now && !now->ETag().empty()) {
        m_extra.emplace_back(http::field::etag, now->ETag());
    }
    // 204 when a file was replaced, 201 when it was made.
    Send(info ? status::no_content : status::created);
}

void WebDAVHandler::Request::Delete() {
    // Order: 404, then the root (403), then preconditions, then locks on the target or anything
    // below it.
    auto info = Stat(m_uri);
    if (!info) {
        Refuse(status::not_found, "Nothing is at " + Href(m_uri, false) + ".");
    }
    if (m_uri == "/") {
        Refuse(status::forbidden, "The root of a file service stays.");
    }
    CheckPreconditions(info, false);
    RequireUnlocked(m_uri, true);
    Service().Delete(Vx(m_uri));
    // Locks at or below the deleted URI are dropped, so they no longer cover a later resource of
    // the same name.
    m_mount.locks.RemoveWithin(m_uri);
    Send(status::no_content);
}

void WebDAVHandler::Request::Mkcol() {
    // The body is read, up to xmlBodyBytes, before MKCOL answers 415.
    if (m_ex.HasBody()) {
        m_ex.ReadBody(m_limits.xmlBodyBytes);
        Refuse(status::unsupported_media_type, "MKCOL takes no body.");
    }
    if (Stat(m_uri)) {
        // The 405 message contains "already", so Refuse gives it the AlreadyExists code.
        Refuse(status::method_not_allowed, "Something is at " + Href(m_uri, false) + " already.");
    }
    auto parent = Stat(Parent(m_uri));
    if (!parent || !parent->folder) {
        Refuse(status::conflict, "The parent collection does not exist.");
    }
    // Only locks on the new URI and its ancestors are checked, since nothing is below it yet.
    RequireUnlocked(m_uri, false);
    Service().CreateDir(Vx(m_uri));
    Send(status::created);
}

void WebDAVHandler::Request::CopyMove(bool move) {
    // Order: source (404), Destination (400 or 502), Depth and Overwrite (400), overlap and the
    // root (403), destination parent (409), source preconditions (412), locks (423), existing
    // destination (412 when Overwrite is F).
    auto source = Stat(m_uri);
    if (!source) {
        Refuse(status::not_found, "Nothing is at " + Href(m_uri, false) + ".");
    }
    const std::string dest = DestinationUri();
    const std::string depth = Header(http::field::depth);
    bool shallow = false;
    if (!depth.empty()) {
        // COPY takes 0 or infinity. MOVE takes only infinity, so "0" is refused for it. An absent
        // Depth means infinity.
        if (depth == "0" && !move) {
            shallow = true;
        } else if (!boost::beast::iequals(depth, "infinity")) {
            Refuse(status::bad_request, "Depth must be 0 or infinity (MOVE: infinity).");
        }
    }
    const std::string overwriteText = Header(http::field::overwrite);
    if (!overwriteText.empty() && overwriteText != "T" && overwriteText != "F") {
        Refuse(status::bad_request, "Overwrite must be T or F.");
    }
    // Overwrite defaults to T when absent.
    const bool overwrite = overwriteText != "F";
    // A resource cannot be copied or moved onto itself, or into a collection below it. For
    // example, "/a" to "/a/b" is refused when "/a" is a collection.
    if (dest == m_uri || (source->folder && WebDAVLocks::IsWithin(dest, m_uri))) {
        Refuse(status::forbidden, "Source and destination overlap.");
    }
    if (dest == "/") {
        Refuse(status::forbidden, "The root of a file service stays.");
    }
    auto destParent = Stat(Parent(dest));
    if (!destParent || !destParent->folder) {
        Refuse(status::conflict, "The destination's parent collection does not exist.");
    }
    CheckPreconditions(source, false);
    if (move) {
        RequireUnlocked(m_uri, true);
    }
    auto existing = Stat(dest);
    // The destination and anything below it must be unlocked or have their tokens submitted, for
    // COPY as well as MOVE.
    RequireUnlocked(dest, true);
    if (existing) {
        if (!overwrite) {
            Refuse(status::precondition_failed, "The destination exists and Overwrite is F.");
        }
        // Overwriting replaces: what was there goes first, so that collections do not merge.
        Service().Delete(Vx(dest));
        // Locks under the replaced destination are dropped with it.
        m_mount.locks.RemoveWithin(dest);
    }
    if (move) {
        // The destination is already clear, so the service is told not to overwrite. The source's
        // locks are dropped, since they do not travel with it.
        Service().Move(Vx(m_uri), Vx(dest), false);
        m_mount.locks.RemoveWithin(m_uri);
    } else if (shallow && source->folder) {
        Service().CreateDir(Vx(dest));
        // A collection copied at depth 0 keeps its properties but not its members.
        std::vector<vxrt::Ref<Core::IVXDAVProperty>> props;
        for (const auto& p : source->props) {
            // Only custom properties are carried over. The others are the service's own and are
            // computed for the new collection.
            if (p.type == VXDAVPropertyTypes::Custom) {
                auto prop = Core::VXDAVPropertyFactory::CreateCustomProperty(Vx(p.name), Vx(p.ns));
                prop->set_Value(Vx(p.value));
                props.push_back(prop);
            }
        }
        if (!props.empty()) {
            auto array = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(
                static_cast<std::int32_t>(props.size()));
            for (std::size_t i = 0; i < props.size(); ++i) {
                array[static_cast<std::int32_t>(i)] = props[i];
            }
            Service().SetProperty(Vx(dest), array);
        }
    } else {
        Service().Copy(Vx(m_uri), Vx(dest), false);
    }
    // 204 when something was replaced, 201 otherwise.
    Send(existing ? status::no_content : status::created);
}

void WebDAVHandler::Request::AddActiveLock(pugi::xml_node parent, const WebDAVLock& lock,
                                           const std::string& href) {
    // Builds a DAV:activelock for one lock, including its timeout, token and root href.
    auto active = parent.append_child("D:activelock");
    active.append_child("D:locktype").append_child("D:write");
    active.append_child("D:lockscope").append_child(lock.exclusive ? "D:exclusive" : "D:shared");
    active.append_child("D:depth").text() = DepthText(lock.infinite).c_str();
    // The owner is stored as serialized XML and parsed again as a fragment. Its nodes are copied
    // in, and an owner that fails to parse is left out.
    if (!lock.ownerXml.empty()) {
        pugi::xml_document owner;
        if (owner.load_buffer(lock.ownerXml.data(), lock.ownerXml.size(),
                              pugi::parse_default | pugi::parse_fragment)) {
            for (auto c : owner.children()) {
                active.append_copy(c);
            }
        }
    }
    active.append_child("D:timeout").text() = ("Second-" + std::to_string(lock.seconds)).c_str();
    active.append_child("D:locktoken").append_child("D:href").text() = lock.token.c_str();
    active.append_child("D:lockroot").append_child("D:href").text() = href.c_str();
}

void WebDAVHandler::Request::AddLockDiscovery(pugi::xml_node parent, const std::string& uri) {
    // Lists every lock covering `uri`, each with the href of its own root.
    auto discovery = parent.append_child("D:lockdiscovery");
    for (const auto& lock : m_mount.locks.Covering(uri)) {
        AddActiveLock(discovery, lock, Href(lock.root, false));
    }
}

// mode: 0 allprop, 1 propname, 2 the properties named in `wanted`.
void WebDAVHandler::Request::AddProps(pugi::xml_node response, const Info& info, int mode,
                                      const std::vector<WebDAVXml::Name>& wanted) {
    // Builds at most two propstats, 200 for what is found and 404 for what was asked for and is
    // missing. Each is made only when it gets its first property, so an empty propstat never
    // appears.
    auto found = pugi::xml_node();
    auto foundProp = pugi::xml_node();
    auto missingProp = pugi::xml_node();
    pugi::xml_node missing;
    // Each element outside DAV: gets a fresh prefix (ns0, ns1, ...) declared on the element
    // itself. Prefixes therefore never clash within a response.
    int nsCount = 0;
    auto ensureFound = [&] {
        if (!found) {
            found = response.append_child("D:propstat");
            foundProp = found.append_child("D:prop");
        }
        return foundProp;
    };
    // Appends an element for (ns, name) to `parent`, declaring a prefix of its own as needed.
    auto element = [&](pugi::xml_node parent, const std::string& ns, const std::string& name) {
        // For example, ("urn:x", "color") becomes <ns0:color xmlns:ns0="urn:x"/>. An empty
        // namespace becomes <color xmlns=""/>; its prefix is still counted but not used.
        if (ns == kDav) {
            return parent.append_child(("D:" + name).c_str());
        }
        const std::string prefix = "ns" + std::to_string(nsCount++);
        auto e = parent.append_child((prefix + ":" + name).c_str());
        if (ns.empty()) {
            e.set_name(name.c_str());
            e.append_attribute("xmlns") = "";
        } else {
            e.append_attribute(("xmlns:" + prefix).c_str()) = ns.c_str();
        }
        return e;
    };
    // The live properties the server computes, then those the service gives.
    struct Live {
        // A live property's local name in DAV: and how to fill its element.
        const char* name;
        std::function<void(pugi::xml_node)> fill;
    };
    std::vector<Live> live = {{"resourcetype",
                               [&](pugi::xml_node e) {
                                   if (info.folder) {
                                       e.append_child("D:collection");
                                   }
                               }},
                              {"supportedlock",
                               [](pugi::xml_node e) {
                                   for (const char* scope : {"D:exclusive", "D:shared"}) {
                                       auto entry = e.append_child("D:lockentry");
                                       entry.append_child("D:lockscope").append_child(scope);
                                       entry.append_child("D:locktype").append_child("D:write");
                                   }
                               }},
                              {"lockdiscovery", [&](pugi::xml_node e) {
                                   for (const auto& lock : m_mount.locks.Covering(info.uri)) {
                                       AddActiveLock(e, lock, Href(lock.root, false));
                                   }
                               }}};
    if (!info.folder) {
        // Only files carry getetag, and only when the service gives a tag.
        const std::string etag = info.ETag();
        if (!etag.empty()) {
            live.push_back({"getetag", [etag](pugi::xml_node e) { e.text() = etag.c_str(); }});
        }
    }
    auto isLive = [&](const std::string& ns, const std::string& name) {
        return ns == kDav &&
               std::any_of(live.begin(), live.end(), [&](const Live& l) { return name == l.name; });
    };
    auto served = [&](const Prop& p) {
        // A service property with the name of a live one is left out, so the element does not
        // appear twice.
        if (isLive(p.ns, p.name)) {
            return false;
        }
        // Lengths and content types are the content's: a collection has none.
        return !(info.folder && p.ns == kDav &&
                 (p.name == "getcontentlength" || p.name == "getcontenttype"));
    };
    // allprop and propname list every live property and every served service property. propname
    // leaves the elements empty.
    if (mode == 0 || mode == 1) {
        for (const auto& l : live) {
            auto e = ensureFound().append_child((std::string("D:") + l.name).c_str());
            if (mode == 0) {
                l.fill(e);
            }
        }
        for (const auto& p : info.props) {
            if (served(p)) {
                auto e = element(ensureFound(), p.ns, p.name);
                if (mode == 0) {
                    WebDAVXml::AppendValue(e, p.value);
                }
            }
        }
    } else {
        // The first served property of each name: a body may name very many.
        std::map<std::pair<std::string, std::string>, const Prop*> servedByName;
        for (const auto& p : info.props) {
            if (served(p)) {
                // try_emplace keeps the first property of each name. Later ones are never served
                // in this mode.
                servedByName.try_emplace({p.ns, p.name}, &p);
            }
        }
        // Each wanted name is looked up among live properties first, then among the service's.
        // Otherwise it goes into the 404 propstat. A name asked for twice appears twice.
        for (const auto& w : wanted) {
            const Live* l = nullptr;
            for (const auto& candidate : live) {
                if (w.ns == kDav && w.local == candidate.name) {
                    l = &candidate;
                }
            }
            if (l) {
                l->fill(ensureFound().append_child((std::string("D:") + l->name).c_str()));
                continue;
            }
            const auto p = servedByName.find({w.ns, w.local});
            if (p != servedByName.end()) {
                WebDAVXml::AppendValue(element(ensureFound(), p->second->ns, p->second->name),
                                       p->second->value);
            } else {
                if (!missing) {
                    missing = response.append_child("D:propstat");
                    missingProp = missing.append_child("D:prop");
                }
                element(missingProp, w.ns, w.local);
            }
        }
    }
    if (found) {
        found.append_child("D:status").text() = StatusLine(status::ok).c_str();
    }
    // The 404 propstat may have been made first, when the first wanted name was missing. It is
    // then moved behind the 200 one.
    if (missing) {
        missing.append_child("D:status").text() = StatusLine(status::not_found).c_str();
        if (found) {
            // The 200 propstat first, as clients read them in order.
            response.insert_move_after(missing, found);
        }
    }
}

void WebDAVHandler::Request::PropfindInto(pugi::xml_node ms, const Info& info, int mode,
                                          const std::vector<WebDAVXml::Name>& wanted) {
    auto response = ms.append_child("D:response");
    response.append_child("D:href").text() = Href(info.uri, info.folder).c_str();
    AddProps(response, info, mode, wanted);
    for (const auto& child : info.children) {
        PropfindInto(ms, child, mode, wanted);
    }
}

void WebDAVHandler::Request::Propfind() {
    // Depth "0" and "1" are taken as numbers. An absent Depth or "infinity" (any case) is passed
    // as -1, and anything else gets a 400.
    const std::string depthText = Header(http::field::depth);
    int depth = -1;
    if (depthText == "0") {
        depth = 0;
    } else if (depthText == "1") {
        depth = 1;
    } else if (!depthText.empty() && !boost::beast::iequals(depthText, "infinity")) {
        Refuse(status::bad_request, "Depth must be 0, 1 or infinity.");
    }
    int mode = 0;
    std::vector<WebDAVXml::Name> wanted;
    // No body, or an empty one, means allprop.
    const std::string body = m_ex.HasBody() ? m_ex.ReadBody(m_limits.xmlBodyBytes) : "";
    if (!body.empty()) {
        pugi::xml_document doc;
        if (!WebDAVXml::Parse(body, doc, m_limits.xmlDepth)) {
            Refuse(status::bad_request, "The PROPFIND body is not acceptable XML.");
        }
        auto root = doc.document_element();
        if (!WebDAVXml::NameOf(root).Is(kDav, "propfind")) {
            Refuse(status::bad_request, "The body is no DAV:propfind.");
        }
        // When the body has both, prop takes precedence over propname.
        if (auto prop = WebDAVXml::Child(root, kDav, "prop")) {
            mode = 2;
            for (auto c : prop.children()) {
                if (c.type() == pugi::node_element) {
                    wanted.push_back(WebDAVXml::NameOf(c));
                }
            }
        } else if (WebDAVXml::Child(root, kDav, "propname")) {
            mode = 1;
        } else if (!WebDAVXml::Child(root, kDav, "allprop")) {
            Refuse(status::bad_request, "The body names no allprop, propname or prop.");
        }
    }
    // The resource is read only after the body is accepted, so a bad body gets a 400 even on a
    // missing resource.
    auto info = Stat(m_uri, depth);
    if (!info) {
        Refuse(status::not_found, "Nothing is at " + Href(m_uri, false) + ".");
    }
    pugi::xml_document doc;
    auto ms = doc.append_child("D:multistatus");
    ms.append_attribute("xmlns:D") = kDav;
    PropfindInto(ms, *info, mode, wanted);
    SendXml(status::multi_status, doc);
}

void WebDAVHandler::Request::Proppatch() {
    // The body is required. An empty one fails to parse and gets a 400.
    const std::string body = m_ex.ReadBody(m_limits.xmlBodyBytes);
    pugi::xml_document doc;
    if (!WebDAVXml::Parse(body, doc, m_limits.xmlDepth)) {
        Refuse(status::bad_request, "The PROPPATCH body is not acceptable XML.");
    }
    auto root = doc.document_element();
    if (!WebDAVXml::NameOf(root).Is(kDav, "propertyupdate")) {
        Refuse(status::bad_request, "The body is no DAV:propertyupdate.");
    }
    // Order: body (400), resource (404), preconditions (412), locks on the resource itself (423).
    auto info = Stat(m_uri);
    if (!info) {
        Refuse(status::not_found, "Nothing is at " + Href(m_uri, false) + ".");
    }
    CheckPreconditions(info, false);
    RequireUnlocked(m_uri, false);
    // The instructions in document order; the last one for a name decides its final state.
    struct Change {
        WebDAVXml::Name name;
        bool remove = false;
        std::string value;
    };
    std::vector<Change> changes;
    // Each name keeps the position of its first instruction but the content of its last. For
    // example, "set A, set B, remove A" gives [remove A, set B].
    std::map<std::pair<std::string, std::string>, std::size_t> changeOf;  // name -> its index
    for (auto op : root.children()) {
        if (op.type() != pugi::node_element) {
            continue;
        }
        const auto opName = WebDAVXml::NameOf(op);
        const bool remove = opName.Is(kDav, "remove");
        if (!remove && !opName.Is(kDav, "set")) {
            // Children other than DAV:set and DAV:remove are ignored.
            continue;
        }
        for (auto prop : op.children()) {
            if (prop.type() != pugi::node_element || !WebDAVXml::NameOf(prop).Is(kDav, "prop")) {
                continue;
            }
            for (auto p : prop.children()) {
                if (p.type() != pugi::node_element) {
                    continue;
                }
                // A removal carries no value. A set takes the element's content through ValueOf.
                Change c{WebDAVXml::NameOf(p), remove, remove ? "" : WebDAVXml::ValueOf(p)};
                const auto [at, added] =
                    changeOf.try_emplace({c.name.ns, c.name.local}, changes.size());
                if (added) {
                    changes.push_back(std::move(c));
                } else {
                    changes[at->second] = std::move(c);
                }
            }
        }
    }
    // Applied as a whole: a protected name fails (403) and every other one with it (424).
    const bool refused = std::any_of(changes.begin(), changes.end(), [](const Change& c) {
        return IsProtected(c.name.ns, c.name.local);
    });
    // One propstat per change, each holding only the name. statusOf gives its status.
    auto answer = [&](auto statusOf) {
        pugi::xml_document out;
        auto ms = out.append_child("D:multistatus");
        ms.append_attribute("xmlns:D") = kDav;
        auto response = ms.append_child("D:response");
        response.append_child("D:href").text() = Href(m_uri, info->folder).c_str();
        int n = 0;
        for (const auto& c : changes) {
            auto propstat = response.append_child("D:propstat");
            auto prop = propstat.append_child("D:prop");
            if (c.name.ns.empty()) {
                // A prefix cannot be bound to no namespace; the default namespace can.
                prop.append_child(c.name.local.c_str()).append_attribute("xmlns") = "";
            } else {
                // A fresh prefix per named namespace, counted across the whole response.
                const std::string prefix = "ns" + std::to_string(n++);
                auto e = prop.append_child((prefix + ":" + c.name.local).c_str());
                e.append_attribute(("xmlns:" + prefix).c_str()) = c.name.ns.c_str();
            }
            propstat.append_child("D:status").text() = StatusLine(statusOf(c)).c_str();
        }
        SendXml(status::multi_status, out);
    };
    if (refused) {
        return answer([](const Change& c) {
            return IsProtected(c.name.ns, c.name.local) ? status::forbidden
                                                        : status::failed_dependency;
        });
    }
    // Every property written is a custom one with the given name, namespace and value.
    auto make = [](const WebDAVXml::Name& name, const std::string& value) {
        auto p = Core::VXDAVPropertyFactory::CreateCustomProperty(Vx(name.local), Vx(name.ns));
        p->set_Value(Vx(value));
        return p;
    };
    auto toArray = [](const std::vector<vxrt::Ref<Core::IVXDAVProperty>>& v) {
        auto a =
            vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(static_cast<std::int32_t>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) {
            a[static_cast<std::int32_t>(i)] = v[i];
        }
        return a;
    };
    // The properties as they were, used to undo the sets if the removals fail.
    std::map<std::pair<std::string, std::string>, const Prop*> before;  // first of each name
    for (const auto& p : info->props) {
        before.try_emplace({p.ns, p.name}, &p);
    }
    std::vector<vxrt::Ref<Core::IVXDAVProperty>> sets;
    std::vector<vxrt::Ref<Core::IVXDAVProperty>> removes;
    std::vector<vxrt::Ref<Core::IVXDAVProperty>> restore;  // the old values of what is set
    std::vector<vxrt::Ref<Core::IVXDAVProperty>> unset;    // set now, absent before
    for (const auto& c : changes) {
        // Removing a property that is not there sends nothing to the service, and the name is
        // still answered with 200.
        const auto old = before.find({c.name.ns, c.name.local});
        if (c.remove) {
            if (old != before.end()) {
                removes.push_back(make(c.name, ""));
            }
            continue;
        }
        // Each set records how to undo it: restore the old value, or delete the property when it
        // did not exist.
        sets.push_back(make(c.name, c.value));
        if (old != before.end()) {
            restore.push_back(make(c.name, old->second->value));
        } else {
            unset.push_back(make(c.name, ""));
        }
    }
    try {
        // Sets go first. If they fail, every name gets the status of the core's code, and no
        // removal is tried.
        if (!sets.empty()) {
            Service().SetProperty(Vx(m_uri), toArray(sets));
        }
    } catch (const VXCoreException& e) {
        const auto s = WebDAVStatus::ForCode(e.get_Code());
        return answer([s](const Change&) { return s; });
    }
    try {
        if (!removes.empty()) {
            Service().DeleteProperty(Vx(m_uri), toArray(removes));
        }
    } catch (const VXCoreException& e) {
        // Undo the sets so that nothing of the update stays.
        try {
            if (!restore.empty()) {
                Service().SetProperty(Vx(m_uri), toArray(restore));
            }
            if (!unset.empty()) {
                Service().DeleteProperty(Vx(m_uri), toArray(unset));
            }
        } catch (...) {
        }
        const auto s = WebDAVStatus::ForCode(e.get_Code());
        return answer([s](const Change&) { return s; });
    }
    answer([](const Change&) { return status::ok; });
}

void WebDAVHandler::Request::Lock() {
    // Finds "Second-N" anywhere in the header, so "Infinite, Second-600" gives 600. An absent
    // header, "Infinite" alone, or N ≤ 0 gives kMaxSeconds.
    const std::string timeoutText = Header(http::field::timeout);
    std::int64_t seconds = WebDAVLocks::kMaxSeconds;
    if (auto at = timeoutText.find("Second-"); at != std::string::npos) {
        seconds = std::atoll(timeoutText.c_str() + at + 7);
        if (seconds <= 0) {
            seconds = WebDAVLocks::kMaxSeconds;
        }
    }
    const std::string body = m_ex.HasBody() ? m_ex.ReadBody(m_limits.xmlBodyBytes) : "";
    if (body.empty()) {
        // A refresh: the If header names the lock.
        if (m_submitted.empty()) {
            Refuse(status::bad_request, "A lock refresh needs the lock's token in If.");
        }
        for (const auto& token : m_submitted) {
            // The first submitted token that refreshes a lock on this URI answers 200 with that
            // lock.
            if (auto lock = m_mount.locks.Refresh(m_uri, token, seconds)) {
                pugi::xml_document doc;
                auto prop = doc.append_child("D:prop");
                prop.append_attribute("xmlns:D") = kDav;
                auto discovery = prop.append_child("D:lockdiscovery");
                AddActiveLock(discovery, *lock, Href(lock->root, false));
                return SendXml(status::ok, doc);
            }
        }
        // No token named a lock that Refresh accepts for this URI.
        Refuse(status::precondition_failed, "No lock of the If header covers the resource.");
    }
    pugi::xml_document doc;
    if (!WebDAVXml::Parse(body, doc, m_limits.xmlDepth)) {
        Refuse(status::bad_request, "The LOCK body is not acceptable XML.");
    }
    auto root = doc.document_element();
    if (!WebDAVXml::NameOf(root).Is(kDav, "lockinfo")) {
        Refuse(status::bad_request, "The body is no DAV:lockinfo.");
    }
    auto scope = WebDAVXml::Child(root, kDav, "lockscope");
    // A lockscope naming both exclusive and shared is taken as exclusive.
    const bool exclusive = scope && WebDAVXml::Child(scope, kDav, "exclusive");
    const bool shared = scope && WebDAVXml::Child(scope, kDav, "shared");
    auto type = WebDAVXml::Child(root, kDav, "locktype");
    if (!(exclusive || shared) || !type || !WebDAVXml::Child(type, kDav, "write")) {
        Refuse(status::bad_request, "Only exclusive or shared write locks are granted.");
    }
    auto owner = WebDAVXml::Child(root, kDav, "owner");
    const std::string depth = Header(http::field::depth);
    if (!depth.empty() && depth != "0" && !boost::beast::iequals(depth, "infinity")) {
        Refuse(status::bad_request, "A lock's depth is 0 or infinity.");
    }
    // An absent Depth means infinity.
    const bool infinite = depth != "0";
    auto info = Stat(m_uri);
    // Locking a URI with nothing there is allowed when its parent collection exists. An empty file
    // is made after the lock is granted.
    if (!info) {
        auto parent = Stat(Parent(m_uri));
        if (!parent || !parent->folder) {
            Refuse(status::conflict, "The parent collection does not exist.");
        }
    }
    auto lock = m_mount.locks.Acquire(m_uri, exclusive, infinite,
                                      owner ? WebDAVXml::Serialize(owner) : "", seconds);
    // Acquire gives no lock when it conflicts with one held, which gets a 423.
    if (!lock) {
        Refuse(status::locked, "A conflicting lock is held.");
    }
    if (!info) {
        // Locking an unmapped URL makes an empty resource there.
        try {
            vxrt::Ref<vxrt::Stream> empty = vxrt::New<vxrt::MemoryStream>();
            Service().UploadFile(Vx(m_uri), empty);
            empty->Close();
        } catch (...) {
            // When the empty file cannot be made, the lock is released so it does not cover a URI
            // with nothing there.
            m_mount.locks.Release(m_uri, lock->token);
            throw;
        }
    }
    // Carried in m_extra so Finish adds it to the answer, with the token in angle brackets.
    m_extra.emplace_back(http::field::lock_token, "<" + lock->token + ">");
    pugi::xml_document out;
    auto prop = out.append_child("D:prop");
    prop.append_attribute("xmlns:D") = kDav;
    AddActiveLock(prop.append_child("D:lockdiscovery"), *lock, Href(m_uri, info && info->folder));
    // 200 for an existing resource, 201 when the lock made an empty file.
    SendXml(info ? status::ok : status::created, out);
}

void WebDAVHandler::Request::Unlock() {
    // The token must be sent in angle brackets, as LOCK returned it. The brackets are stripped
    // before it is compared.
    std::string token = Header(http::field::lock_token);
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') {
        Refuse(status::bad_request, "Lock-Token is missing or malformed.");
    }
    token = token.substr(1, token.size() - 2);
    // A token that does not name a lock covering this URI gets a 409.
    if (!m_mount.locks.Release(m_uri, token)) {
        Refuse(status::conflict, "No lock with this token covers the resource.");
    }
    Send(status::no_content);
}

WebDAVHandler::WebDAVHandler(std::vector<Mount> mounts, const HttpLimits& limits,
                             Credentials credentials)
    : m_limits(limits), m_credentials(std::move(credentials)) {
    // Each mount gets a MountState of its own, held by pointer, and starts with an empty lock
    // table.
    for (auto& m : mounts) {
        auto state = std::make_unique<MountState>();
        state->prefix = std::move(m.prefix);
        state->service = std::move(m.service);
        state->requiresAuth = m.requiresAuth;
        state->requiresEncryption = m.requiresEncryption;
        m_mounts.push_back(std::move(state));
    }
}

WebDAVHandler::~WebDAVHandler() = default;

void WebDAVHandler::Handle(HttpExchange& exchange) {
    const auto& header = exchange.Request();
    // The query is cut off before decoding. Only the path chooses the mount and the resource.
    std::string_view target(header.target().data(), header.target().size());
    target = target.substr(0, target.find('?'));
    // Error answers carry WebDAVStatus's XML body with the core's code and message. HEAD gets the
    // same status and headers with no body.
    auto send = [&](status s, ErrorCode code, const std::string& message,
                    const std::vector<std::pair<http::field, std::string>>& extra) {
        http::response<http::string_body> r{s, 11};
        for (const auto& [name, value] : extra) {
            r.set(name, value);
        }
        if (header.method() != http::verb::head) {
            r.set(http::field::content_type, "application/xml; charset=utf-8");
            r.body() = WebDAVStatus::ErrorBody(code, message);
        }
        r.prepare_payload();
        exchange.Send(r);
    };
    auto path = UriPath::Decode(target);
    // A path that fails to decode, or that does not start with '/', gets a 400.
    if (!path || path->empty() || path->front() != '/') {
        return send(status::bad_request, ErrorCode::InvalidArgument, "The path is malformed.", {});
    }
    MountState* mount = nullptr;
    // For example, "/services/dav/0" matches "/services/dav/0" and "/services/dav/0/a" but not
    // "/services/dav/01". When several prefixes match, the one latest in the mount list wins.
    for (auto& m : m_mounts) {
        if (path->compare(0, m->prefix.size(), m->prefix) == 0 &&
            (path->size() == m->prefix.size() || (*path)[m->prefix.size()] == '/')) {
            mount = m.get();
        }
    }
    if (!mount) {
        // OPTIONS outside every mount gets a 200 that announces DAV but allows only OPTIONS,
        // without TLS or authentication checks.
        if (header.method() == http::verb::options) {
            http::response<http::string_body> r{status::ok, 11};
            r.set("DAV", "1, 2");
            r.set(http::field::allow, "OPTIONS");
            r.prepare_payload();
            return exchange.Send(r);
        }
        return send(status::not_found, ErrorCode::NotFound, "No file service is served here.", {});
    }
    if (mount->requiresEncryption && !exchange.Encrypted()) {
        // Before authentication: a client that sent credentials in the clear learns so at once.
        return send(status::forbidden, ErrorCode::AccessDenied,
                    "This service is served over TLS only: use an https:// URL.", {});
    }
    // Authenticate sends the 401 itself. Nothing more is answered here.
    if (mount->requiresAuth && !Authenticate(exchange)) {
        return;
    }
    // For example, "/services/dav/0/a/" becomes "/a", and the prefix alone becomes "/".
    std::string uri = path->substr(mount->prefix.size());
    while (uri.size() > 1 && uri.back() == '/') {
        uri.pop_back();
    }
    if (uri.empty()) {
        uri = "/";
    }
    // The path is already decoded, so "/.." segments are caught however they were encoded.
    // "/a/..b" is allowed.
    if (uri.find("/../") != std::string::npos || uri.ends_with("/..")) {
        return send(status::bad_request, ErrorCode::InvalidArgument, "The path leaves the share.",
                    {});
    }
    Request request(exchange, *mount, uri, m_limits);
    try {
        request.Dispatch();
    } catch (const Answer& a) {
        // Once a response has started, for example a GET streaming its body, no second answer can
        // be sent, and the failure is dropped here.
        if (!exchange.ResponseStarted()) {
            send(a.http, a.code, a.message, request.m_extra);
        }
    } catch (const VXCoreException& e) {
        if (!exchange.ResponseStarted()) {
            send(WebDAVStatus::ForCode(e.get_Code()), e.get_Code(), e.Message().ToUtf8(), {});
        }
    } catch (const HttpFailure&) {
        // Left to Handle's caller, which owns the connection.
        throw;
    } catch (const std::exception& e) {
        if (!exchange.ResponseStarted()) {
            send(status::internal_server_error, ErrorCode::Unknown, e.what(), {});
        } else {
            // A response already started can only be broken off, through an HttpFailure.
            throw HttpFailure{status::internal_server_error, e.what()};
        }
    }
}

namespace {

// Whether a Basic Authorization value carries exactly `user`:`password` (compared in constant
// time, so the answer's timing tells nothing about the password).
bool BasicMatches(const std::string& authorization, const std::string& user,
                  const std::string& password) {
    // The value must start with "Basic " in any case. Trailing spaces are trimmed, and the rest
    // must be base64 whose length is a multiple of 4 and at most 4096 characters.
    constexpr std::size_t kScheme = 6;  // "Basic "
    if (authorization.size() <= kScheme ||
        !boost::beast::iequals(authorization.substr(0, kScheme), "Basic ")) {
        return false;
    }
    std::string encoded = authorization.substr(kScheme);
    while (!encoded.empty() && encoded.back() == ' ') {
        encoded.pop_back();
    }
    if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) {
        return false;
    }
    // Three bytes for every four characters, padding included.
    std::string decoded(encoded.size() / 4 * 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(encoded.data()),
                                     static_cast<int>(encoded.size()));
    if (size < 0) {
        return false;
    }
    // The decoder counts the padding as bytes of zero.
    std::size_t length = static_cast<std::size_t>(size);
    // Each trailing '=' removes one zero byte from the count. For example, 8 characters ending in
    // "==" decode to 6 bytes, of which 4 are kept.
    for (auto it = encoded.rbegin(); it != encoded.rend() && *it == '=' && length > 0; ++it) {
        --length;
    }
    decoded.resize(length);
    const std::string expected = user + ":" + password;
    // The lengths are compared first. The bytes are then compared with CRYPTO_memcmp, which takes
    // the same time wherever they differ.
    return decoded.size() == expected.size() &&
           CRYPTO_memcmp(decoded.data(), expected.data(), expected.size()) == 0;
}

}  // namespace

bool WebDAVHandler::Authenticate(HttpExchange& exchange) {
    // The credentials are asked for on every request. Without them, no Authorization value can be
    // accepted.
    const auto& header = exchange.Request();
    const auto given = m_credentials ? m_credentials() : std::nullopt;
    const std::string authorization(header[http::field::authorization]);
    auto verdict = HttpDigest::Verdict::Missing;
    // substr stops at the string's end, so a short or empty header is safe here.
    const bool basic = boost::beast::iequals(authorization.substr(0, 6), "Basic ");
    if (basic) {
        // A password in the clear is taken only inside TLS; over plain HTTP it counts as refused.
        verdict = given && exchange.Encrypted() &&
                          BasicMatches(authorization, given->first, given->second)
                      ? HttpDigest::Verdict::Accepted
                      : HttpDigest::Verdict::Refused;
    } else if (given && !authorization.empty()) {
        verdict = m_digest.Verify(authorization, std::string(header.method_string()),
                                  std::string(header.target()), given->first, given->second);
    }
    if (verdict == HttpDigest::Verdict::Accepted) {
        return true;
    }
    // Every verdict other than Accepted is answered here with a 401, and the caller stops.
    http::response<http::string_body> r{status::unauthorized, 11};
    // Digest challenges are always offered. The stale flag is set when the client's nonce had
    // expired, so it can retry without asking for the password again.
    for (const auto& challenge : m_digest.Challenges(verdict == HttpDigest::Verdict::Stale)) {
        r.insert(http::field::www_authenticate, challenge);
    }
    // Basic is offered only over TLS, where it can be accepted.
    if (exchange.Encrypted()) {
        r.insert(http::field::www_authenticate, "Basic realm=\"VXCore\", charset=\"UTF-8\"");
    }
    if (header.method() != http::verb::head) {
        r.set(http::field::content_type, "application/xml; charset=utf-8");
        // The message tells a missing Authorization header apart from a refused one.
        r.body() =
            WebDAVStatus::ErrorBody(ErrorCode::AuthenticationFailed,
                                    authorization.empty() ? "This service requires credentials."
                                                          : "The credentials were refused.");
    }
    r.prepare_payload();
    exchange.Send(r);
    return false;
}

}  // namespace Vixora::RefCore
