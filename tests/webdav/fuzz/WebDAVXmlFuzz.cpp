// libFuzzer target: bytes as the XML bodies of PROPFIND, PROPPATCH and LOCK.
//
// The first byte picks the method, its target and its Depth; the rest is the body. The request
// goes to the WebDAV handler over a host kit folder (FuzzShare) through an exchange in memory, no
// socket: it must be answered exactly once, and nothing but the HTTP-level failure of an exchange
// may escape the handler. The body also goes through the XML helpers the handler uses: whatever
// parses must serialize, element by element, into XML that parses again with the same names.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/beast/http.hpp>
#include <pugixml.hpp>

#include "refcore/http/HttpExchange.h"
#include "refcore/http/WebDAVXml.h"
#include "tests/webdav/fuzz/FuzzShare.h"

namespace {

namespace http = boost::beast::http;
using Vixora::RefCore::HttpFailure;
using Vixora::RefCore::WebDAVXml;
using Vixora::WebDAVFuzzing::FuzzLimits;
using Vixora::WebDAVFuzzing::FuzzShare;

void Fail(const char* what) {
    std::fprintf(stderr, "webdav xml fuzz: %s\n", what);
    std::abort();
}

// One request held in memory: its header and body in, its one response out.
class MemoryExchange final : public Vixora::RefCore::HttpExchange {
public:
    MemoryExchange(http::request_header<> header, std::string body)
        : m_header(std::move(header)), m_body(std::move(body)) {}

    const http::request_header<>& Request() const override { return m_header; }
    bool HasBody() const override { return !m_body.empty(); }
    std::string ReadBody(std::size_t limit) override {
        if (m_body.size() - m_read > limit) {
            throw HttpFailure{http::status::payload_too_large, "too large"};
        }
        std::string rest = m_body.substr(m_read);
        m_read = m_body.size();
        return rest;
    }
    std::size_t ReadBodySome(std::uint8_t* data, std::size_t size) override {
        const std::size_t n = std::min(size, m_body.size() - m_read);
        std::copy_n(m_body.data() + m_read, n, data);
        m_read += n;
        return n;
    }
    void Send(http::response<http::string_body>&) override { Answer(); }
    void SendHeader(http::response<http::empty_body>&) override { Answer(); }
    void WriteBody(const std::uint8_t*, std::size_t) override {
        if (m_answers == 0) {
            Fail("a body was written before its header");
        }
    }
    bool ResponseStarted() const override { return m_answers > 0; }
    int Answers() const { return m_answers; }

private:
    void Answer() {
        if (++m_answers > 1) {
            Fail("a request was answered twice");
        }
    }
    http::request_header<> m_header;
    std::string m_body;
    std::size_t m_read = 0;
    int m_answers = 0;
};

// Every element of a parsed body serializes with its namespaces into XML that parses again, to
// an element of the same name.
void CheckRoundTrips(const std::string& body) {
    pugi::xml_document doc;
    if (!WebDAVXml::Parse(body, doc, FuzzLimits().xmlDepth)) {
        return;
    }
    struct Walker : pugi::xml_tree_walker {
        bool for_each(pugi::xml_node& n) override {
            if (n.type() != pugi::node_element) {
                return true;
            }
            const auto name = WebDAVXml::NameOf(n);
            const std::string text = WebDAVXml::Serialize(n);
            pugi::xml_document again;
            if (!WebDAVXml::Parse(text, again, FuzzLimits().xmlDepth + 1)) {
                Fail("a serialized element does not parse");
            }
            const auto back = WebDAVXml::NameOf(again.document_element());
            if (back.ns != name.ns || back.local != name.local) {
                Fail("a serialized element changed its name");
            }
            // A value as the server keeps it and gives it back.
            pugi::xml_document out;
            WebDAVXml::AppendValue(out.append_child("v"), WebDAVXml::ValueOf(n));
            WebDAVXml::Save(out);
            return true;
        }
    } walker;
    doc.traverse(walker);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const char* const kTargets[] = {"/dav/a.txt", "/dav/d", "/dav/", "/dav/new.txt"};
    static const char* const kDepths[] = {"0", "1", "infinity", ""};
    const std::uint8_t pick = data[0];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    http::request_header<> header;
    header.method(pick % 3 == 0   ? http::verb::propfind
                  : pick % 3 == 1 ? http::verb::proppatch
                                  : http::verb::lock);
    header.target(kTargets[(pick / 3) % 4]);
    header.version(11);
    if (const char* depth = kDepths[(pick / 12) % 4]; *depth != '\0') {
        header.set(http::field::depth, depth);
    }
    MemoryExchange exchange(std::move(header), body);
    auto& handler = FuzzShare::Get().Reset();
    try {
        handler.Handle(exchange);
    } catch (const HttpFailure&) {
        // The session answers these itself when nothing was sent yet.
        return 0;
    }
    if (exchange.Answers() != 1) {
        Fail("a request was not answered");
    }
    CheckRoundTrips(body);
    return 0;
}
