// FolderPath: a URI of a folder file service, made into a path that cannot leave the folder.
#include "hostkit/FolderPath.h"

#include <cctype>

#include "hostkit/DAVProperty.h"
#include "hostkit/HostKitError.h"

namespace Vixora::HostKit {

namespace {

// Windows gives these names (with any extension) to devices, in every folder.
constexpr std::string_view kDeviceNames[] = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
};

// Lowercases each byte with std::tolower; the cast to unsigned char keeps bytes of multibyte UTF-8
// characters from reaching it as negative values, which would be undefined.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Gives the value 0 to 15 of one hex digit in either case, and -1 for anything else, so callers
// test for a broken escape with < 0.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Tells whether a '%' followed by two hex digits is left anywhere. Run on a decoded name, it
// catches double encoding: "%252e" decodes to "%2e" and is refused.
bool HoldsEscape(std::string_view s) {
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        if (s[i] == '%' && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            return true;
        }
    }
    return false;
}

// A character that no name may hold, before or after decoding.
bool Forbidden(unsigned char c) {
    // A backslash would be a separator on Windows, and a colon could name a drive or a stream
    // there.
    return c < 0x20 || c == 0x7F || c == '\\' || c == ':';
}

// Checks UTF-8 by a round trip. Utf16 turns every invalid sequence into U+FFFD, whose UTF-8 form
// differs from the bytes it replaced, so the re-encoded text no longer equals the input.
bool ValidUtf8(std::string_view s) {
    std::u16string ignored = HostKitError::Utf16(s);
    std::string back;
    return HostKitError::Utf8(ignored, back) && back == s;
}

// Every refusal of the text is InvalidArgument naming the shown URI; reserved names get
// AccessDenied instead, thrown directly.
[[noreturn]] void Refuse(const std::string& uri, const char* why) {
    HostKitError::Throw(VXErrorCode::InvalidArgument, "refused URI '" + uri + "': " + why);
}

}  // namespace

// A case-insensitive starts-with test: the whole name is lowercased and must hold kReservedPrefix
// at offset 0, so ".VxHostKit-properties" is reserved as well.
bool FolderPath::IsReserved(std::string_view name) {
    return Lower(name).rfind(kReservedPrefix, 0) == 0;
}

FolderPath FolderPath::Parse(const VXString& uri) {
    return Parse(DAVProperty::Text(uri));
}

// Decodes and checks each segment before storing it; any failure throws, so a returned path holds
// only accepted names.
FolderPath FolderPath::Parse(std::u16string_view uri) {
    // Bound the work before converting anything: every byte of the path takes at most three
    // characters of the URI ("%41").
    if (uri.size() > 3 * kMaxBytes) {
        // The message gives only the length, which keeps a huge URI out of the exception text.
        Refuse("(" + std::to_string(uri.size()) + " characters)", "too long");
    }
    std::string raw;
    if (!HostKitError::Utf8(uri, raw)) {
        Refuse("(invalid UTF-16)", "not valid UTF-16");
    }
    // A message shows the URI as given; control characters would garble it.
    std::string shown;
    for (char c : raw) {
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    FolderPath path;
    std::size_t total = 0;
    std::size_t start = 0;
    // With <= a last segment that has no trailing '/' is still read; once end reaches raw.size(),
    // start becomes size + 1 and the loop stops. An empty URI yields one empty segment, so the
    // result is the root.
    while (start <= raw.size()) {
        std::size_t end = raw.find('/', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        const std::string_view encoded(raw.data() + start, end - start);
        start = end + 1;
        // Skips the empty segments made by "//" or by a leading or trailing '/', so "/a/" and "a"
        // both give the one segment "a".
        if (encoded.empty()) {
            continue;
        }
        std::string name;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            auto c = static_cast<unsigned char>(encoded[i]);
            // The raw byte is checked here and the decoded byte below, so neither "\" nor "%5C"
            // gets through.
            if (Forbidden(c)) {
                Refuse(shown, "holds a backslash, colon or control character");
            }
            if (c == '%') {
                // An escape needs two more characters in this segment: in "a%4" the '%' is at 1
                // and i + 2 equals the size, so it is refused.
                if (i + 2 >= encoded.size()) {
                    Refuse(shown, "holds a broken percent escape");
                }
                const int h = HexValue(encoded[i + 1]);
                const int l = HexValue(encoded[i + 2]);
                if (h < 0 || l < 0) {
                    Refuse(shown, "holds a broken percent escape");
                }
                c = static_cast<unsigned char>(h * 16 + l);
                if (Forbidden(c) || c == '/') {
                    Refuse(shown, "encodes a separator, colon or control character");
                }
                i += 2;
            }
            name.push_back(static_cast<char>(c));
        }
        // Checked after decoding, so "%2e%2E" is refused like "..".
        if (name == "." || name == "..") {
            Refuse(shown, "holds a '.' or '..' segment");
        }
        if (HoldsEscape(name)) {
            Refuse(shown, "is encoded twice");
        }
        // The name is never empty here, because every nonempty segment adds at least one byte.
        // Windows drops trailing dots and spaces, so "a." would alias "a".
        if (name.back() == '.' || name.back() == ' ') {
            Refuse(shown, "holds a name ending in '.' or ' '");
        }
        if (name.size() > kMaxSegmentBytes) {
            Refuse(shown, "holds a name that is too long");
        }
        // Only the part before the first dot is compared, so "Con.txt" and "nul" are refused while
        // "com10" and "acon" pass.
        const std::string lower = Lower(name.substr(0, name.find('.')));
        for (std::string_view device : kDeviceNames) {
            if (lower == device) {
                Refuse(shown, "names a device");
            }
        }
        if (!ValidUtf8(name)) {
            Refuse(shown, "is not valid UTF-8 once decoded");
        }
        if (IsReserved(name)) {
            HostKitError::Throw(VXErrorCode::AccessDenied,
                                "refused URI '" + shown + "': the name is reserved");
        }
        // Each segment counts together with one separator: "/ab/c" totals 5 bytes against
        // kMaxBytes.
        total += name.size() + 1;
        if (total > kMaxBytes) {
            Refuse(shown, "too long");
        }
        path.m_segments.push_back(std::move(name));
    }
    return path;
}

FolderPath FolderPath::Parent() const {
    FolderPath p = *this;
    if (!p.m_segments.empty()) {
        p.m_segments.pop_back();
    }
    return p;
}

FolderPath FolderPath::Child(const std::string& name) const {
    FolderPath p = *this;
    p.m_segments.push_back(name);
    return p;
}

// Compares whole segments as a prefix, so "/a/b" is within "/a" and "/a" is within itself, but
// "/ab" is not within "/a".
bool FolderPath::IsWithin(const FolderPath& other) const {
    if (other.m_segments.size() > m_segments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < other.m_segments.size(); ++i) {
        if (m_segments[i] != other.m_segments[i]) {
            return false;
        }
    }
    return true;
}

// Going through std::u8string makes std::filesystem read each segment as UTF-8 and convert it to
// the system's native encoding.
std::filesystem::path FolderPath::Relative() const {
    std::filesystem::path p;
    for (const auto& s : m_segments) {
        p /= std::filesystem::path(std::u8string(s.begin(), s.end()));
    }
    return p;
}

// Segments are joined raw, so a segment "a b" gives "/a b", not "/a%20b".
std::string FolderPath::Uri() const {
    if (m_segments.empty()) {
        return "/";
    }
    std::string out;
    for (const auto& s : m_segments) {
        out += '/';
        out += s;
    }
    return out;
}

std::u16string FolderPath::Uri16() const {
    return HostKitError::Utf16(Uri());
}

}  // namespace Vixora::HostKit
