// Digest authentication: the parameters of challenges and answers, nonces, and the hashes.
#include "refcore/http/HttpDigest.h"

#include <charconv>
#include <cstdint>
#include <map>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Vixora::RefCore {

namespace {

// Gives lowercase hex, two characters per byte with the high nibble first; for example, byte 0xAB
// becomes "ab".
std::string Hex(const unsigned char* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// Produces twice `bytes` hex characters, so RandomHex(16) gives 32. It throws rather than return
// weaker bytes when OpenSSL's generator fails.
std::string RandomHex(std::size_t bytes) {
    std::vector<unsigned char> data(bytes);
    if (RAND_bytes(data.data(), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes for a Digest nonce");
    }
    return Hex(data.data(), bytes);
}

// Only space and tab count as whitespace in these headers.
bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// Lowercases ASCII letters only and does not depend on the locale.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The auth-params after the scheme: name=token or name="quoted string", separated by commas.
// nullopt when the scheme is not Digest or a parameter is malformed.
std::optional<std::map<std::string, std::string>> DigestParams(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    // The scheme is matched without regard to case and must end at whitespace or at the end of the
    // text, so "Digestx ..." and "Basic ..." both give nullopt.
    if (Lower(text.substr(i, 6)) != "digest" || (i + 6 < text.size() && !IsSpace(text[i + 6]))) {
        return std::nullopt;
    }
    i += 6;
    std::map<std::string, std::string> params;
    while (i < text.size()) {
        // Commas and whitespace between parameters are skipped, so empty list items such as ", ,"
        // are tolerated.
        while (i < text.size() && (IsSpace(text[i]) || text[i] == ',')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        const std::size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && !IsSpace(text[i]) && text[i] != ',') {
            ++i;
        }
        // Names are lowercased, so every lookup below uses lowercase keys.
        std::string name = Lower(text.substr(nameStart, i - nameStart));
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        // A name with no '=' after it rejects the whole header.
        if (name.empty() || i >= text.size() || text[i] != '=') {
            return std::nullopt;
        }
        ++i;
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;  // unterminated
                }
                // A backslash takes the next character literally. A backslash at the very end is
                // kept as itself, and the value is then unterminated.
                if (text[i] == '\\' && i + 1 < text.size()) {
                    value.push_back(text[++i]);
                } else if (text[i] == '"') {
                    ++i;
                    break;
                } else {
                    value.push_back(text[i]);
                }
            }
        } else {
            // An unquoted value runs to the next comma or whitespace and may be empty, as in
            // "a=,".
            const std::size_t start = i;
            while (i < text.size() && text[i] != ',' && !IsSpace(text[i])) {
                ++i;
            }
            value = std::string(text.substr(start, i - start));
        }
        // A repeated parameter replaces the earlier value.
        params[name] = value;
    }
    return params;
}

std::optional<HttpDigest::Algorithm> AlgorithmOf(const std::string& name) {
    const std::string n = Lower(name);
    // An absent algorithm arrives as an empty string (map operator[] inserts one) and means MD5;
    // any unknown name is refused.
    if (n.empty() || n == "md5") {
        return HttpDigest::Algorithm::MD5;
    }
    if (n == "sha-256") {
        return HttpDigest::Algorithm::SHA256;
    }
    return std::nullopt;
}

const char* NameOf(HttpDigest::Algorithm a) {
    return a == HttpDigest::Algorithm::SHA256 ? "SHA-256" : "MD5";
}

// qop is a comma list, and any item equal to "auth" in any case matches. "auth-int, auth" is true,
// "auth-int" alone is false, and an empty string is false.
bool HasAuthQop(const std::string& qop) {
    std::size_t start = 0;
    while (start <= qop.size()) {
        std::size_t end = qop.find(',', start);
        if (end == std::string::npos) {
            end = qop.size();
        }
        std::string_view item(qop.data() + start, end - start);
        while (!item.empty() && IsSpace(item.front())) {
            item.remove_prefix(1);
        }
        while (!item.empty() && IsSpace(item.back())) {
            item.remove_suffix(1);
        }
        if (Lower(item) == "auth") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Escapes quotes and backslashes, which is the inverse of the unescaping in DigestParams.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

// Gives wall-clock Unix seconds; nonce times and their ages are measured with it.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The answer a user with `password` gives to `nonce` (RFC 7616 §3.4.1, qop auth).
std::string Response(HttpDigest::Algorithm a, std::string_view user, std::string_view realm,
                     std::string_view password, std::string_view method, std::string_view uri,
                     std::string_view nonce, std::string_view nc, std::string_view cnonce) {
    // HA1 = H(user:realm:password), HA2 = H(method:uri), and the answer is
    // H(HA1:nonce:nc:cnonce:auth:HA2), all as lowercase hex.
    const std::string ha1 = HttpDigest::Hash(
        a, std::string(user) + ":" + std::string(realm) + ":" + std::string(password));
    const std::string ha2 = HttpDigest::Hash(a, std::string(method) + ":" + std::string(uri));
    return HttpDigest::Hash(a, ha1 + ":" + std::string(nonce) + ":" + std::string(nc) + ":" +
                                   std::string(cnonce) + ":auth:" + ha2);
}

}  // namespace

std::string HttpDigest::Hash(Algorithm algorithm, std::string_view data) {
    // EVP_MAX_MD_SIZE fits either digest: MD5 gives 16 bytes (32 hex characters) and SHA-256 gives
    // 32 (64 hex characters).
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size,
                   algorithm == Algorithm::SHA256 ? EVP_sha256() : EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("libcrypto could not hash");
    }
    return Hex(digest, size);
}

std::optional<HttpDigest::Challenge> HttpDigest::ParseChallenge(std::string_view header) {
    auto params = DigestParams(header);
    // operator[] inserts an empty qop when it is absent, and HasAuthQop rejects that, so a
    // challenge without qop auth is never chosen.
    if (!params || !params->contains("nonce") || !params->contains("realm") ||
        !HasAuthQop((*params)["qop"])) {
        return std::nullopt;
    }
    auto algorithm = AlgorithmOf((*params)["algorithm"]);
    if (!algorithm) {
        return std::nullopt;
    }
    Challenge c;
    c.algorithm = *algorithm;
    c.realm = (*params)["realm"];
    c.nonce = (*params)["nonce"];
    c.opaque = (*params)["opaque"];
    // Stale is set only for the value "true", in any case.
    c.stale = Lower((*params)["stale"]) == "true";
    return c;
}

std::optional<HttpDigest::Challenge> HttpDigest::Pick(const std::vector<std::string>& headers) {
    std::optional<Challenge> best;
    for (const auto& h : headers) {
        auto c = ParseChallenge(h);
        // The first usable challenge is kept unless a later one is SHA-256 and the kept one is
        // not. The first SHA-256 challenge wins, and MD5 is used only when there is no SHA-256
        // challenge.
        if (c && (!best ||
                  (c->algorithm == Algorithm::SHA256 && best->algorithm != Algorithm::SHA256))) {
            best = std::move(c);
        }
    }
    return best;
}

std::string HttpDigest::Authorization(const Challenge& c, std::string_view method,
                                      std::string_view uri, std::string_view user,
                                      std::string_view password, unsigned nc) {
    // nc becomes 8 lowercase hex digits (nc 1 gives "00000001"); the ninth byte holds the
    // terminator.
    char count[9];
    std::snprintf(count, sizeof count, "%08x", nc);
    // Each header gets a fresh client nonce.
    const std::string cnonce = RandomHex(16);
    std::string value =
        "Digest username=" + Quote(user) + ", realm=" + Quote(c.realm) +
        ", nonce=" + Quote(c.nonce) + ", uri=" + Quote(uri) + ", algorithm=" + NameOf(c.algorithm) +
        ", qop=auth, nc=" + count + ", cnonce=" + Quote(cnonce) + ", response=" +
        Quote(Response(c.algorithm, user, c.realm, password, method, uri, c.nonce, count, cnonce));
    // opaque is echoed only when the challenge had one; an empty opaque counts as absent.
    if (!c.opaque.empty()) {
        value += ", opaque=" + Quote(c.opaque);
    }
    return value;
}

// Each instance has its own secret of 64 hex characters, so a nonce issued by one instance never
// verifies in another.
HttpDigest::HttpDigest(std::string realm, std::chrono::seconds nonceLifetime)
    : m_realm(std::move(realm)), m_lifetime(nonceLifetime), m_secret(RandomHex(32)) {}

// A nonce is "<seconds>-<SHA-256 of secret:seconds>"; for example, issued 1000 gives "1000-"
// followed by 64 hex digits.
std::string HttpDigest::NonceAt(std::int64_t issued) const {
    const std::string time = std::to_string(issued);
    return time + "-" + Hash(Algorithm::SHA256, m_secret + ":" + time);
}

// Both challenges share one nonce, and SHA-256 comes first, so a client that takes the first one
// offered gets the stronger hash.
std::vector<std::string> HttpDigest::Challenges(bool stale) const {
    const std::string nonce = NonceAt(Now());
    std::vector<std::string> values;
    for (Algorithm a : {Algorithm::SHA256, Algorithm::MD5}) {
        values.push_back("Digest realm=" + Quote(m_realm) + ", qop=\"auth\", algorithm=" +
                         NameOf(a) + ", nonce=" + Quote(nonce) + (stale ? ", stale=true" : ""));
    }
    return values;
}

HttpDigest::Verdict HttpDigest::Verify(std::string_view authorization, std::string_view method,
                                       std::string_view target, std::string_view user,
                                       std::string_view password) const {
    // A missing header or one that is not Digest answers Missing, which calls for a fresh
    // challenge; a malformed Digest header is treated the same way.
    if (authorization.empty()) {
        return Verdict::Missing;
    }
    auto params = DigestParams(authorization);
    if (!params) {
        return Verdict::Missing;
    }
    auto& p = *params;
    auto algorithm = AlgorithmOf(p["algorithm"]);
    // Refused when realm, user or uri differ from this request, when nc or cnonce is empty, or
    // when qop is not exactly auth.
    if (!algorithm || p["realm"] != m_realm || Lower(p["qop"]) != "auth" || p["nc"].empty() ||
        p["cnonce"].empty() || p["username"] != user || p["uri"] != target) {
        return Verdict::Refused;
    }
    // The nonce must be one of ours: its time and the keyed hash of that time.
    const std::string& nonce = p["nonce"];
    const auto dash = nonce.find('-');
    std::int64_t issued = 0;
    // The digits before the dash must parse completely, and recomputing the nonce with the secret
    // must match. An altered time or a nonce from elsewhere fails; for example, "1000-..." is
    // checked against NonceAt(1000).
    if (dash == std::string::npos ||
        std::from_chars(nonce.data(), nonce.data() + dash, issued).ptr != nonce.data() + dash ||
        nonce != NonceAt(issued)) {
        return Verdict::Refused;
    }
    // The expected answer uses the stored password together with the client's own nc and cnonce.
    const std::string expected = Response(*algorithm, user, m_realm, password, method, p["uri"],
                                          nonce, p["nc"], p["cnonce"]);
    const std::string& given = p["response"];
    // Lengths are compared first, then CRYPTO_memcmp compares the bytes in time that does not
    // depend on where they differ.
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return Verdict::Refused;
    }
    // Age is checked only after the answer proved right, so Stale means a genuine client should
    // retry with a fresh nonce. A nonce dated after the current clock, for example after the clock
    // was set back, is also Stale.
    const std::int64_t age = Now() - issued;
    return age < 0 || age > m_lifetime.count() ? Verdict::Stale : Verdict::Accepted;
}

}  // namespace Vixora::RefCore
