// HTTP Digest access authentication (RFC 7616): challenges and their answers, both sides.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vixora::RefCore {

// The client side is static: parse a challenge, compute the Authorization that answers it. The
// server side is an object with a random secret of its own: it issues nonces that carry their
// issue time and a keyed hash of it (so the server keeps no table of nonces), and verifies
// answers against a user and password. SHA-256 and MD5, qop "auth"; hashes from OpenSSL's
// libcrypto. A nonce older than its lifetime is answered as stale, so a client retries with a
// fresh one without asking its user again. Replays of an answer within the lifetime are not
// detected (no nonce counts are kept). Immutable after construction: safe on any thread.
class HttpDigest {
public:
    enum class Algorithm { MD5, SHA256 };
    struct Challenge {
        Algorithm algorithm = Algorithm::MD5;
        std::string realm;
        std::string nonce;
        std::string opaque;
        bool stale = false;
    };

    // One WWW-Authenticate value; nullopt when it is not a Digest challenge with qop "auth" and
    // an algorithm of ours.
    static std::optional<Challenge> ParseChallenge(std::string_view header);
    // Of several challenges, the strongest (SHA-256 before MD5).
    static std::optional<Challenge> Pick(const std::vector<std::string>& headers);
    // The Authorization value that answers `challenge` for `method` on `uri` (the request
    // target), with request count `nc` and a fresh client nonce.
    static std::string Authorization(const Challenge& challenge, std::string_view method,
                                     std::string_view uri, std::string_view user,
                                     std::string_view password, unsigned nc);
    // The lowercase hex digest of `data`.
    static std::string Hash(Algorithm algorithm, std::string_view data);

    enum class Verdict { Missing, Accepted, Refused, Stale };
    HttpDigest(std::string realm, std::chrono::seconds nonceLifetime = std::chrono::seconds(300));
    // The WWW-Authenticate values of a 401: SHA-256 first, then MD5.
    std::vector<std::string> Challenges(bool stale) const;
    // Checks an Authorization value of a `method` request for `target` against the user and
    // password.
    Verdict Verify(std::string_view authorization, std::string_view method, std::string_view target,
                   std::string_view user, std::string_view password) const;

private:
    std::string NonceAt(std::int64_t issued) const;

    std::string m_realm;
    std::chrono::seconds m_lifetime;
    std::string m_secret;  // random, per server
};

}  // namespace Vixora::RefCore
