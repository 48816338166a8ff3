// FolderFileService: a host's own DAV file service over a local folder, ready to serve.
#include "hostkit/FolderFileService.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "hostkit/DAVProperty.h"
#include "hostkit/FileDescriptor.h"
#include "hostkit/FileIStream.h"
#include "hostkit/HostKitError.h"

#if defined(_WIN32)
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Vixora::HostKit {

namespace fs = std::filesystem;

namespace {

// Uploads are written to the file in pieces of this size: the source's reads (often a socket's
// worth) are gathered first, so the file sees few large writes whose bytes are still in the cache.
constexpr std::size_t kChunk = 256u << 10;
constexpr char16_t kDavNamespace[] = u"DAV:";

// The standard properties this service computes, with their element names in "DAV:".
struct StandardRow {
    DAVPropertyTypes type;
    const char16_t* name;
};
constexpr StandardRow kStandard[] = {
    {DAVPropertyTypes::DisplayName, u"displayname"},
    {DAVPropertyTypes::ContentLength, u"getcontentlength"},
    {DAVPropertyTypes::LastModified, u"getlastmodified"},
    {DAVPropertyTypes::CreationDate, u"creationdate"},
    {DAVPropertyTypes::ResourceType, u"resourcetype"},
    {DAVPropertyTypes::ContentType, u"getcontenttype"},
    {DAVPropertyTypes::ETag, u"getetag"},
};

// Media types by file extension (lower case); anything else is application/octet-stream.
struct MediaRow {
    const char* extension;
    const char16_t* type;
};
constexpr MediaRow kMediaTypes[] = {
    {".txt", u"text/plain"},        {".html", u"text/html"},      {".htm", u"text/html"},
    {".css", u"text/css"},          {".csv", u"text/csv"},        {".xml", u"application/xml"},
    {".json", u"application/json"}, {".pdf", u"application/pdf"}, {".zip", u"application/zip"},
    {".png", u"image/png"},         {".jpg", u"image/jpeg"},      {".jpeg", u"image/jpeg"},
    {".gif", u"image/gif"},         {".svg", u"image/svg+xml"},   {".mp3", u"audio/mpeg"},
    {".mp4", u"video/mp4"},         {".wav", u"audio/wav"},       {".js", u"text/javascript"},
};

// Built piecewise: g++ 12 at -O2 warns (-Wrestrict) on a literal + string + literal chain.
std::string Quote(std::string_view text) {
    std::string out = "'";
    out += text;
    out += '\'';
    return out;
}

std::string Quote(const FolderPath& p) {
    return Quote(p.Uri());
}

std::string Utf8(const VXString& s) {
    std::string out;
    HostKitError::Utf8(DAVProperty::Text(s), out);
    return out;
}

// Adds context to a VXException from below, keeping its code.
[[noreturn]] void Rethrow(const VXException& e, const std::string& context) {
    std::string text;
    if (e.GetDescription() != nullptr) {
        HostKitError::Utf8(reinterpret_cast<const char16_t*>(e.GetDescription()), text);
    }
    HostKitError::Throw(e.GetCode(), context + ": " + text);
}

// The URI of `p` as Parse reads it back: '%' is the only character that needs escaping.
std::u16string EncodedUri(const FolderPath& p) {
    std::string out;
    for (char c : p.Uri()) {
        if (c == '%') {
            out += "%25";
        } else {
            out += c;
        }
    }
    return HostKitError::Utf16(out);
}

// Times as nanoseconds since 1970 (UTC).
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Worked example: 1970-01-01 gives y = 1969 (January and February count in the year before,
    // since the cycle starts in March), era 4, yoe 369, doy 306 and doe 135080; then 4 * 146097 +
    // 135080 = 719468, and subtracting 719468 gives day 0.
    y -= m <= 2;
    // Rounds the era toward negative infinity for years below 0; 146097 is the number of days in
    // 400 Gregorian years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Counts the day of the year from March 1, so a leap day falls last and needs no special case.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second, weekday;
};

// Splits nanoseconds into whole days and the second of the day, both floored toward negative
// infinity, then runs the inverse of DaysFromCivil.
Civil CivilFromNs(std::int64_t ns) {
    std::int64_t secs = ns / 1000000000;
    // C++ division truncates toward zero. For example, ns = -1 gives secs 0 and a remainder of -1,
    // so secs becomes -1, the last second of 1969.
    if (ns % 1000000000 < 0) {
        --secs;
    }
    std::int64_t days = secs / 86400;
    std::int64_t rem = secs % 86400;
    // Applies the same flooring to days: secs = -1 gives days 0 and rem -1, which becomes days -1
    // and rem 86399, that is 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    Civil c{};
    // Day 0 (1970-01-01) is a Thursday, index 4 in kWeekdays. The second branch keeps the result
    // in 0..6 for days below -4: days -5 gives 0 % 7 + 6 = 6, a Saturday.
    c.weekday = static_cast<unsigned>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // Months 1 and 2 belong to the next civil year because the computed year starts in March.
    c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2);
    c.hour = static_cast<unsigned>(rem / 3600);
    c.minute = static_cast<unsigned>(rem % 3600 / 60);
    c.second = static_cast<unsigned>(rem % 60);
    return c;
}

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends `v` in decimal with at least `width` digits, zeros in front.
void AppendDecimal(std::u16string& out, std::uint64_t v, int width) {
    // Twenty places hold the largest uint64, which has 20 decimal digits. Digits are collected
    // least significant first and appended in reverse. For example, v = 7 with width 2 gives "07",
    // and v = 0 gives "0" because the do-while always emits one digit.
    char16_t digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (; width > n; --width) {
        out += u'0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

// Widens each ASCII byte to one UTF-16 unit; only the fixed weekday and month names pass through
// here.
void AppendAscii(std::u16string& out, const char* text) {
    for (; *text != 0; ++text) {
        out += static_cast<char16_t>(*text);
    }
}

// A year as "%04lld" writes it: four digits at least, a sign before a negative one's digits.
void AppendYear(std::u16string& out, std::int64_t year) {
    if (year < 0) {
        out += u'-';
        // Computing -(year + 1) + 1 gives the magnitude without negating the smallest int64
        // directly. Width 3 plus the sign makes four characters, so -5 becomes "-005".
        AppendDecimal(out, static_cast<std::uint64_t>(-(year + 1)) + 1, 3);
    } else {
        AppendDecimal(out, static_cast<std::uint64_t>(year), 4);
    }
}

// Both time texts are written digit by digit: each file of a listing has two of them.
std::u16string Iso8601(std::int64_t ns) {
    // For example, 0 ns gives "1970-01-01T00:00:00Z"; fractions of a second are dropped.
    const Civil c = CivilFromNs(ns);
    std::u16string text;
    text.reserve(24);
    AppendYear(text, c.year);
    text += u'-';
    AppendDecimal(text, c.month, 2);
    text += u'-';
    AppendDecimal(text, c.day, 2);
    text += u'T';
    AppendDecimal(text, c.hour, 2);
    text += u':';
    AppendDecimal(text, c.minute, 2);
    text += u':';
    AppendDecimal(text, c.second, 2);
    text += u'Z';
    return text;
}

// For example, 0 ns gives "Thu, 01 Jan 1970 00:00:00 GMT", the form used for getlastmodified.
std::u16string Rfc1123(std::int64_t ns) {
    const Civil c = CivilFromNs(ns);
    std::u16string text;
    text.reserve(32);
    AppendAscii(text, kWeekdays[c.weekday]);
    text += u", ";
    AppendDecimal(text, c.day, 2);
    text += u' ';
    AppendAscii(text, kMonths[c.month - 1]);
    text += u' ';
    AppendYear(text, c.year);
    text += u' ';
    AppendDecimal(text, c.hour, 2);
    text += u':';
    AppendDecimal(text, c.minute, 2);
    text += u':';
    AppendDecimal(text, c.second, 2);
    text += u" GMT";
    return text;
}

// Reads "2026-12-12T16:00:00Z" (fractions and an offset allowed) or "Sat, 12 Dec 2026 16:00:00
// GMT" as nanoseconds since 1970.
std::optional<std::int64_t> ParseTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail[32] = {};
    // The ISO form matches once the six numbers are read. %31s then takes whatever follows the
    // seconds (a fraction, an offset or "Z"), and it may be empty.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%31s", &y, &mo, &d, &h, &mi, &s, tail) >=
        6) {
        std::string rest(tail);
        std::int64_t offset = 0;
        // Skips a fraction: erase removes the dot and its digits, or everything when nothing but
        // digits follows.
        if (!rest.empty() && rest[0] == '.') {
            rest.erase(0, rest.find_first_not_of("0123456789", 1));
        }
        // Reads only a "+hh:mm" or "-hh:mm" offset. For example, "+02:00" gives offset 7200, so
        // 16:00+02:00 becomes 14:00 UTC once it is subtracted below. A bare "Z" or nothing means
        // UTC; anything else rejects the text.
        if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
            const int oh = std::atoi(rest.substr(1, 2).c_str());
            const int om = std::atoi(rest.substr(4, 2).c_str());
            offset = (oh * 3600 + om * 60) * (rest[0] == '+' ? 1 : -1);
        } else if (!rest.empty() && rest != "Z") {
            return std::nullopt;
        }
        // Each field is range-checked on its own: day 31 passes in any month, and second 60 passes
        // as a leap second. DaysFromCivil then counts such a date on into the following days.
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
            return std::nullopt;
        }
        const std::int64_t secs =
            DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
            h * 3600 + mi * 60 + s - offset;
        return secs * 1000000000;
    }
    char wd[4] = {}, mon[4] = {}, zone[4] = {};
    // The second form needs all eight fields and the zone "GMT". The weekday name is read but
    // never compared with the date.
    if (std::sscanf(text.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d %3s", wd, &d, mon, &y, &h, &mi, &s,
                    zone) == 8 &&
        std::string(zone) == "GMT") {
        // The month name must equal one of kMonths exactly, case included; an unknown name falls
        // through to nullopt.
        for (unsigned m = 0; m < 12; ++m) {
            if (std::string(mon) == kMonths[m]) {
                if (d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
                    return std::nullopt;
                }
                return (DaysFromCivil(y, m + 1, static_cast<unsigned>(d)) * 86400 + h * 3600 +
                        mi * 60 + s) *
                       1000000000;
            }
        }
    }
    return std::nullopt;
}

// What the file system says of one entry, without following a link.
struct EntryInfo {
    bool folder = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t createdNs = 0;
};

// Fills info for one entry and returns false when the entry cannot be read, for example because it
// is gone; callers treat that as missing.
bool Stat(const fs::path& path, EntryInfo& info) {
#if defined(_WIN32)
    struct _stat64 st {};
    if (::_wstat64(path.c_str(), &st) != 0) {
        return false;
    }
    // On Windows st_ctime holds the creation time, in whole seconds only.
    info.folder = (st.st_mode & _S_IFMT) == _S_IFDIR;
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modifiedNs = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
    info.createdNs = static_cast<std::int64_t>(st.st_ctime) * 1000000000;  // creation on Windows
#else
    struct stat st {};
    // lstat describes a link itself rather than its target, so a link never shows as a folder
    // here.
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    info.folder = S_ISDIR(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // POSIX keeps no creation time; the last status change is the nearest it records.
    info.createdNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // A status change can come after the last write (a permission change, for instance). Capping
    // keeps creationdate from ever lying after getlastmodified.
    info.createdNs = std::min(info.createdNs, info.modifiedNs);
#endif
    return true;
}

// The extension runs from the last dot, so "a.tar.GZ" looks up ".gz". A name without a dot, or
// with an unlisted extension, gets application/octet-stream.
std::u16string MediaType(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot);
        for (char& c : ext) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        for (const MediaRow& row : kMediaTypes) {
            if (ext == row.extension) {
                return row.type;
            }
        }
    }
    return u"application/octet-stream";
}

// Appends `v` in lower-case hexadecimal, without leading zeros ("0" for zero).
void AppendHex(std::u16string& out, std::uint64_t v) {
    // Sixteen places hold the 16 hex digits of a uint64. For example, 1024 gives "400".
    char16_t digits[16];
    int n = 0;
    do {
        digits[n++] = u"0123456789abcdef"[v & 15];
        v >>= 4;
    } while (v != 0);
    while (n > 0) {
        out += digits[--n];
    }
}

// Opens a file below the root for the service. On POSIX the last component is never followed
// if it is a link (the components before were checked by Inspect); Windows opens through
// FileIStream, whose files others may rename and delete (an upload replacing a file being read).
FileIStream* OpenInside(const fs::path& full, const std::u16string& name, bool write, long long pos,
                        long long len) {
#if defined(_WIN32)
    (void)name;
    return write ? FileIStream::Open(full, FileIStream::Access::OpenAlways)
                 : FileIStream::OpenRange(full, pos, len);
#else
    // O_NOFOLLOW makes open fail when the last component is a link. O_CLOEXEC closes the
    // descriptor in any program started through exec. A write opens read-write and creates a
    // missing file with mode 0666, less the umask.
    const int flags = O_CLOEXEC | O_NOFOLLOW | (write ? (O_RDWR | O_CREAT) : O_RDONLY);
    FileDescriptor fd(::open(full.c_str(), flags, 0666));
    if (!fd.IsOpen()) {
        // errno is read straight after the failed open. The error goes into the VXException, and
        // callers rethrow it with their own context.
        HostKitError::Throw(std::error_code(errno, std::generic_category()), "cannot open");
    }
    // The descriptor passes into the stream. The caller gets one IStream reference and must
    // release it.
    return FileIStream::Adopt(std::move(fd), name,
                              write ? FileIStream::Access::ReadWrite : FileIStream::Access::Read,
                              pos, len);
#endif
}

// Releases a COM reference when it goes out of scope.
struct StreamRef {
    // Holds the one reference handed over by the opening call and releases it once, on scope exit;
    // a null pointer releases nothing.
    IStream* stream;
    ~StreamRef() {
        if (stream != nullptr) {
            stream->Release();
        }
    }
};

// Moves up to `limit` bytes (-1: all) from `from` to `to`, written in chunks of kChunk (the last
// one shorter); returns how many. A failing read or write throws VXException IOError with
// `context`.
std::uint64_t Pump(IStream* from, IStream* to, long long limit, const std::string& context) {
    // One buffer is allocated per call and reused for every chunk.
    std::vector<unsigned char> buffer(kChunk);
    std::uint64_t moved = 0;
    bool ended = false;
    // Example: limit 614400 (600 KiB) gives wants of 262144, 262144 and 90112, after which moved
    // equals limit and the loop stops.
    while (!ended && (limit < 0 || moved < static_cast<std::uint64_t>(limit))) {
        std::size_t want = kChunk;
        if (limit >= 0) {
            want = static_cast<std::size_t>(
                std::min<std::uint64_t>(kChunk, static_cast<std::uint64_t>(limit) - moved));
        }
        // Gather a whole chunk, or what is left before the source's end.
        std::size_t filled = 0;
        while (filled < want) {
            ULONG got = 0;
            if (FAILED(
                    from->Read(buffer.data() + filled, static_cast<ULONG>(want - filled), &got))) {
                HostKitError::Throw(VXErrorCode::IOError, context + ": reading the data failed");
            }
            // A read that returns no bytes marks the end of the source; whatever this chunk has
            // gathered so far is still written.
            if (got == 0) {
                ended = true;
                break;
            }
            // The min keeps filled at or below want even if a source reports more bytes than were
            // asked for.
            filled += std::min<std::size_t>(got, want - filled);
        }
        // Nothing gathered means the source ended exactly on a chunk boundary, so nothing more is
        // written.
        if (filled == 0) {
            break;
        }
        ULONG put = 0;
        // A short write counts as a failure, so moved only ever includes bytes the destination
        // fully accepted.
        if (FAILED(to->Write(buffer.data(), static_cast<ULONG>(filled), &put)) || put != filled) {
            HostKitError::Throw(VXErrorCode::IOError, context + ": writing the file failed");
        }
        moved += filled;
    }
    return moved;
}

}  // namespace

// Which properties a description carries, and which descendants a filtered listing keeps.
struct FolderFileService::Selection {
    // allStandard and custom both default to true, so a default Selection, as Report uses, carries
    // every standard property and the custom ones.
    bool allStandard = true;
    bool custom = true;
    std::vector<DAVPropertyTypes> standard;
    // Only Browse sets this, from a readable time. Left empty, it means no filter, and every
    // descendant is kept.
    std::optional<std::int64_t> changedAfterNs;

    // With allStandard set, the list is never consulted.
    bool Wants(DAVPropertyTypes t) const {
        return allStandard || std::find(standard.begin(), standard.end(), t) != standard.end();
    }
    // A null list or n <= 0 keeps the defaults (everything). Otherwise only the listed standard
    // types are kept, plus custom properties only when Custom itself is listed. Duplicates do no
    // harm, since Wants only searches the list.
    static Selection Of(const DAVPropertyTypes* types, int n) {
        Selection s;
        if (types != nullptr && n > 0) {
            s.allStandard = false;
            s.custom = false;
            for (int i = 0; i < n; ++i) {
                if (types[i] == DAVPropertyTypes::Custom) {
                    s.custom = true;
                } else {
                    s.standard.push_back(types[i]);
                }
            }
        }
        return s;
    }
};

// The custom property store sits inside the root under the reserved prefix; CopyTree skips
// reserved names, so the store is never copied along with a tree.
FolderFileService::FolderFileService(fs::path root)
    : m_root(std::move(root)),
      m_store(m_root / (std::string(FolderPath::kReservedPrefix) + "-properties")) {}

// Creates the service for an existing folder. The caller owns the result and ends it with Dispose.
FolderFileService* FolderFileService::Create(const fs::path& root) {
    std::error_code ec;
    // ec is not checked here. A failed status has a type that exists() reports as missing, which
    // leads to NotFound.
    const auto status = fs::status(root, ec);
    const std::string shown = Quote(reinterpret_cast<const char*>(root.u8string().c_str()));
    if (!fs::exists(status)) {
        HostKitError::Throw(VXErrorCode::NotFound, "no folder at " + shown);
    }
    if (!fs::is_directory(status)) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, shown + " is not a folder");
    }
    // The root is stored in canonical form because Inspect compares fully resolved paths against
    // it with lexically_relative.
    fs::path canonical = fs::canonical(root, ec);
    if (ec) {
        HostKitError::Throw(ec, "cannot resolve " + shown);
    }
    return new FolderFileService(std::move(canonical));
}

// Pairs with the new in Create; the object must not be used afterwards.
void FolderFileService::Dispose() {
    delete this;
}

// Walks p under the root one segment at a time and returns the type of the last entry: directory
// for the root itself, not_found when a segment is missing or a non-folder lies on the way. It
// throws AccessDenied for a symbolic link at any level or for a resolved path outside the root,
// and passes other file-system errors on.
fs::file_type FolderFileService::Inspect(const FolderPath& p, const std::string& op) const {
    fs::path at = m_root;
    fs::file_type type = fs::file_type::directory;
    const auto& segments = p.Segments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Checked before descending, so a file followed by more segments, as in "/a.txt/b", counts
        // as missing rather than as an error.
        if (type != fs::file_type::directory) {
            return fs::file_type::not_found;  // a file or nothing on the way
        }
        at /= fs::path(std::u8string(segments[i].begin(), segments[i].end()));
        std::error_code ec;
        type = fs::symlink_status(at, ec).type();
        // symlink_status sets ec for a missing entry too, so only other errors are thrown.
        if (ec && type != fs::file_type::not_found) {
            HostKitError::Throw(ec, op + " " + Quote(p));
        }
        if (type == fs::file_type::not_found) {
            return type;
        }
        if (type == fs::file_type::symlink) {
            HostKitError::Throw(VXErrorCode::AccessDenied,
                                op + " " + Quote(p) + ": the path passes through a symbolic link");
        }
    }
    // Whatever the platform calls a link (a junction, a mount point), the resolved path must
    // still lie inside the root.
    std::error_code ec;
    // weakly_canonical follows whatever indirections remain. For the root itself, at equals m_root
    // and rel is ".", which passes the check below.
    const fs::path resolved = fs::weakly_canonical(at, ec);
    if (ec) {
        HostKitError::Throw(ec, op + " " + Quote(p));
    }
    const auto rel = resolved.lexically_relative(m_root);
    // A path that resolves next to the root yields a relative path starting with "..": root
    // /srv/share with resolved /srv/other gives "../other".
    if (rel.empty() || *rel.begin() == "..") {
        HostKitError::Throw(VXErrorCode::AccessDenied,
                            op + " " + Quote(p) + ": the path resolves outside the folder");
    }
    return type;
}

// Opens a read stream over a byte range of a regular file; the caller receives the IStream
// reference.
IStream* FolderFileService::DownloadFile(const VXString& uri, long long pos, long long len) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "DownloadFile";
    // pos must be at least 0 and len at least -1; -1 is the only negative length accepted, and it
    // is handed on to the stream unchanged.
    if (pos < 0 || len < -1) {
        HostKitError::Throw(VXErrorCode::InvalidArgument,
                            op + " " + Quote(p) + ": invalid byte range " + std::to_string(pos) +
                                "+" + std::to_string(len));
    }
    const auto type = Inspect(p, op);
    if (type == fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::NotFound, op + " " + Quote(p) + ": no such file");
    }
    // Only a regular file can be downloaded; a folder or any other type that Inspect reports is
    // refused.
    if (type != fs::file_type::regular) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + " " + Quote(p) + ": not a file");
    }
    try {
        return OpenInside(Full(p), HostKitError::Utf16(p.Name()), false, pos, len);
    } catch (const VXException& e) {
        // Rethrow never returns, so no value is needed after the catch.
        Rethrow(e, op + " " + Quote(p));
    }
}

// Names a temporary entry in the target's own folder, so the later rename stays within one
// directory.
fs::path FolderFileService::TempBeside(const fs::path& target) const {
    // Each thread gets its own generator, seeded once, so threads never share its state. The
    // atomic counter differs on every call in this process, and the random part adds 64 more bits
    // to the name.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const unsigned n = m_tempCounter.fetch_add(1);
    char name[64];
    // The name starts with the reserved prefix, so CopyTree never copies a temporary entry along
    // with a tree.
    std::snprintf(name, sizeof name, "%s-tmp-%u-%llx", FolderPath::kReservedPrefix.data(), n,
                  static_cast<unsigned long long>(rng()));
    return target.parent_path() / name;
}

// Creates or replaces a whole file in three steps: early checks, writing a temporary file outside
// the lock, then a locked recheck and a rename.
void FolderFileService::UploadFile(const VXString& uri, IStream* data) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "UploadFile " + Quote(p);
    if (data == nullptr) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": no data stream");
    }
    if (p.IsRoot()) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": the root is a folder");
    }
    // The parent is checked first, so a missing folder reports NotFound before any temporary file
    // is made.
    if (Inspect(p.Parent(), "UploadFile") != fs::file_type::directory) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": the parent folder does not exist");
    }
    // A folder at the target is refused before any bytes are read; the check is repeated under the
    // lock below.
    const auto before = Inspect(p, "UploadFile");
    if (before != fs::file_type::not_found && before != fs::file_type::regular) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": a folder is there");
    }
    // The bytes go to a new file beside the target (O_EXCL: never through a link), which
    // replaces the target only once complete.
    const fs::path target = Full(p);
    const fs::path temp = TempBeside(target);
    std::error_code ec;
    try {
        // CreateNew fails if the name already exists. The StreamRef closes the temporary file at
        // the end of this try block, before the rename.
        StreamRef out{FileIStream::Open(temp, FileIStream::Access::CreateNew)};
        Pump(data, out.stream, -1, op);
        // Commit flushes the written bytes. If it fails, the catch below removes the temporary
        // file as well.
        if (FAILED(out.stream->Commit(0))) {
            HostKitError::Throw(VXErrorCode::IOError, op + ": flushing the file failed");
        }
    } catch (const VXException& e) {
        fs::remove(temp, ec);
        throw;
    } catch (const std::exception& e) {
        fs::remove(temp, ec);
        HostKitError::Throw(VXErrorCode::IOError, op + ": " + e.what());
    }
    {
        // Under the lock, no other locked operation can put a folder at the target between the
        // recheck and the rename.
        std::lock_guard lock(m_Mutex);
        try {
            const auto now = Inspect(p, "UploadFile");
            if (now != fs::file_type::not_found && now != fs::file_type::regular) {
                HostKitError::Throw(VXErrorCode::AccessDenied, op + ": a folder is there");
            }
            // rename replaces an existing regular file in one step, so a new reader sees either
            // the old content or the new.
            fs::rename(temp, target, ec);
            if (ec) {
                HostKitError::Throw(ec, op);
            }
        } catch (...) {
            fs::remove(temp, ec);
            throw;
        }
    }
    // Listeners hear of the change only after the lock is released; Report reads the entry afresh.
    Report(p);
}

// Writes data into the file in place from pos onward, creating the file if needed. It uses no
// temporary file and does not take m_Mutex.
void FolderFileService::UploadPartialFile(const VXString& uri, IStream* data, long long pos,
                                          long long len) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "UploadPartialFile " + Quote(p);
    if (data == nullptr) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": no data stream");
    }
    if (pos < 0 || len < -1) {
        HostKitError::Throw(
            VXErrorCode::InvalidArgument,
            op + ": invalid byte range " + std::to_string(pos) + "+" + std::to_string(len));
    }
    if (p.IsRoot()) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": the root is a folder");
    }
    if (Inspect(p.Parent(), "UploadPartialFile") != fs::file_type::directory) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": the parent folder does not exist");
    }
    const auto type = Inspect(p, "UploadPartialFile");
    if (type != fs::file_type::not_found && type != fs::file_type::regular) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": not a file");
    }
    IStream* opened = nullptr;
    try {
        // Opens read-write with creation, so a missing target is created empty before the seek.
        // The range 0, -1 passes the whole file.
        opened = OpenInside(Full(p), HostKitError::Utf16(p.Name()), true, 0, -1);
    } catch (const VXException& e) {
        Rethrow(e, op);
    }
    StreamRef out{opened};
    LARGE_INTEGER at{};
    at.QuadPart = pos;
    // The seek is absolute, from the start of the file; a failing seek is reported as a bad
    // position.
    if (FAILED(out.stream->Seek(at, STREAM_SEEK_SET, nullptr))) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": position out of range");
    }
    // len -1 copies all of the source's data; otherwise at most len bytes.
    const std::uint64_t moved = Pump(data, out.stream, len, op);
    if (len >= 0 && moved < static_cast<std::uint64_t>(len)) {
        // Bytes already written have changed the file, so listeners are told before the error is
        // thrown. Example: len 50 with a source that ends after 30 bytes gives "the data ended
        // after 30 of 50 bytes".
        Report(p);
        HostKitError::Throw(VXErrorCode::IOError, op + ": the data ended after " +
                                                      std::to_string(moved) + " of " +
                                                      std::to_string(len) + " bytes");
    }
    Report(p);
}

// Removes a file or a whole folder tree along with its stored custom properties, all under the
// lock.
void FolderFileService::Delete(const VXString& uri) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "Delete " + Quote(p);
    if (p.IsRoot()) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": the root folder stays");
    }
    bool folder = false;
    {
        std::lock_guard lock(m_Mutex);
        const auto type = Inspect(p, "Delete");
        if (type == fs::file_type::not_found) {
            HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
        }
        // Recorded before the removal so Report can say whether a folder or a file went away.
        folder = type == fs::file_type::directory;
        std::error_code ec;
        fs::remove_all(Full(p), ec);  // removes links inside, never what they point to
        if (ec) {
            HostKitError::Throw(ec, op);
        }
        // Custom properties of the resource and of everything below it are dropped together.
        m_store.RemoveTree(p.Uri());
    }
    // DescribeInto no longer finds the entry, so Report sends a bare value with the URI and this
    // folder flag.
    Report(p, folder);
}

// Creates one folder whose parent must already exist.
void FolderFileService::CreateDir(const VXString& uri) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "CreateDir " + Quote(p);
    {
        std::lock_guard lock(m_Mutex);
        // Checked first, so CreateDir on the root reports AlreadyExists before its parent is ever
        // looked at.
        if (Inspect(p, "CreateDir") != fs::file_type::not_found) {
            HostKitError::Throw(VXErrorCode::AlreadyExists, op + ": something is there already");
        }
        if (Inspect(p.Parent(), "CreateDir") != fs::file_type::directory) {
            HostKitError::Throw(VXErrorCode::NotFound, op + ": the parent folder does not exist");
        }
        std::error_code ec;
        fs::create_directory(Full(p), ec);
        if (ec) {
            HostKitError::Throw(ec, op);
        }
    }
    Report(p);
}

// Copies a file or a folder tree without following links. It throws on the first failure and
// leaves whatever was already copied for the caller to remove.
void FolderFileService::CopyTree(const fs::path& from, const fs::path& to) const {
    std::error_code ec;
    const auto status = fs::symlink_status(from, ec);
    if (ec) {
        HostKitError::Throw(ec, "copying");
    }
    if (fs::is_regular_file(status)) {
        // copy_options::none fails when the target exists, so an existing entry is never
        // overwritten.
        fs::copy_file(from, to, fs::copy_options::none, ec);
        if (ec) {
            HostKitError::Throw(ec, "copying a file");
        }
        return;
    }
    if (!fs::is_directory(status)) {
        return;  // links and special files are not part of the served tree
    }
    fs::create_directory(to, ec);
    if (ec) {
        HostKitError::Throw(ec, "copying a folder");
    }
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const auto u8 = it->path().filename().u8string();
        const std::string name(u8.begin(), u8.end());
        // Reserved entries, such as the property store and temporary files, are left behind.
        if (FolderPath::IsReserved(name)) {
            continue;
        }
        CopyTree(it->path(), to / it->path().filename());
    }
    if (ec) {
        HostKitError::Throw(ec, "listing a folder to copy");
    }
}

// Shared body of Move and Copy. Checks outside the lock give early errors; a copy is staged first;
// then, under the lock, the checks are repeated and one rename puts the result in place.
void FolderFileService::MoveOrCopy(const VXString& srcUri, const VXString& destUri, bool bOverwrite,
                                   bool move) {
    const FolderPath src = FolderPath::Parse(srcUri);
    const FolderPath dest = FolderPath::Parse(destUri);
    const std::string name = move ? "Move" : "Copy";
    const std::string op = name + " " + Quote(src) + " to " + Quote(dest);
    if (src.IsRoot() || dest.IsRoot()) {
        HostKitError::Throw(VXErrorCode::AccessDenied, op + ": the root folder stays where it is");
    }
    // Refuses to move or copy anything into its own subtree, where a copy would never finish.
    if (dest.IsWithin(src)) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": the target lies in the source");
    }
    const auto srcType = Inspect(src, name);
    if (srcType == fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
    }
    if (Inspect(dest.Parent(), name) != fs::file_type::directory) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": the target's folder does not exist");
    }
    // This is only an early check; the locked block repeats it, because the target may appear in
    // the meantime.
    if (!bOverwrite && Inspect(dest, name) != fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::AlreadyExists, op + ": the target exists");
    }
    std::error_code ec;
    // A copy is made beside the target first, outside the lock; it then takes the target's
    // place as a move does.
    fs::path staged;
    if (!move) {
        staged = TempBeside(Full(dest));
        try {
            // The copy runs without the lock, so a large tree does not hold up other operations.
            // On failure the partial copy is removed.
            CopyTree(Full(src), staged);
        } catch (const VXException& e) {
            fs::remove_all(staged, ec);
            Rethrow(e, op);
        }
    }
    {
        std::lock_guard lock(m_Mutex);
        try {
            // Both types are read again under the lock, because other calls may have changed them
            // since the early checks.
            const auto s = Inspect(src, name);
            const auto d = Inspect(dest, name);
            if (s == fs::file_type::not_found) {
                HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
            }
            // On a file system that ignores case, "/a" and "/A" are one resource: a move renames
            // it in place, a copy has nothing to copy onto.
            const bool same =
                d != fs::file_type::not_found && fs::equivalent(Full(src), Full(dest), ec);
            // If equivalent fails it returns false and sets ec, so the two paths are then treated
            // as different resources.
            if (same && !move) {
                HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": the same resource");
            }
            if (d != fs::file_type::not_found && !same) {
                if (!bOverwrite) {
                    HostKitError::Throw(VXErrorCode::AlreadyExists, op + ": the target exists");
                }
                // A file replaces a file in one rename; anything else goes first.
                const bool fileOverFile =
                    d == fs::file_type::regular && (move ? s : srcType) == fs::file_type::regular;
                // A copy uses srcType, the source's type when it was staged, because the staged
                // entry is what gets renamed; a move uses s, read just now. In every case other
                // than file over file, the target is removed first so the rename has a free name.
                if (!fileOverFile) {
                    fs::remove_all(Full(dest), ec);
                    if (ec) {
                        HostKitError::Throw(ec, op);
                    }
                }
            }
            // When same is true on a move, this rename changes only the name's spelling in place.
            fs::rename(move ? Full(src) : staged, Full(dest), ec);
            if (ec) {
                HostKitError::Throw(ec, op);
            }
        } catch (...) {
            if (!move) {
                // The staged copy is removed on any failure; a move has nothing staged.
                fs::remove_all(staged, ec);
            }
            throw;
        }
        // The property store follows the file system only once the rename has succeeded.
        if (move) {
            m_store.MoveTree(src.Uri(), dest.Uri());
        } else {
            m_store.CopyTree(src.Uri(), dest.Uri());
        }
    }
    if (move) {
        // A move reports the source as gone, with its folder flag; both operations then report the
        // target.
        Report(src, srcType == fs::file_type::directory);
    }
    Report(dest);
}

void FolderFileService::Move(const VXString& srcUri, const VXString& destUri, bool bOverwrite) {
    MoveOrCopy(srcUri, destUri, bOverwrite, true);
}

void FolderFileService::Copy(const VXString& srcUri, const VXString& destUri, bool bOverwrite) {
    MoveOrCopy(srcUri, destUri, bOverwrite, false);
}

// Always throws NotSupported; the arguments are only quoted into the message.
void FolderFileService::CopyRemote(const VXString& srcUri, const VXString& destUri,
                                   const VXString& destDeviceID, bool) {
    HostKitError::Throw(VXErrorCode::NotSupported,
                        "CopyRemote '" + Utf8(srcUri) + "' to '" + Utf8(destUri) + "' on device '" +
                            Utf8(destDeviceID) +
                            "': a local folder cannot copy to another device; use a DAV client "
                            "of that device");
}

// Fills out with the properties of p and, for a folder when levels != 0, its children recursively:
// a negative levels means no limit, otherwise each step goes one level fewer. It returns false
// when p is gone; otherwise true without a filter, or, with one, whether p or a listed descendant
// changed after that time.
bool FolderFileService::DescribeInto(const FolderPath& p, int levels, const Selection& selection,
                                     DAVResourceValue& out) const {
    EntryInfo info;
    if (!Stat(Full(p), info)) {
        return false;  // gone meanwhile
    }
    out.folder = info.folder;
    if (out.uri.empty()) {  // a listing sets its children's URIs, made for their check
        out.uri = EncodedUri(p);
    }
    // The lambda drops any type the selection does not want, then takes the element name from
    // kStandard.
    const auto add = [&](DAVPropertyTypes type, std::u16string value) {
        if (!selection.Wants(type)) {
            return;
        }
        for (const StandardRow& row : kStandard) {
            if (row.type == type) {
                out.properties.push_back({type, row.name, kDavNamespace, std::move(value)});
            }
        }
    };
    add(DAVPropertyTypes::DisplayName, HostKitError::Utf16(p.Name()));
    // Content length and content type are given for files only; a folder carries neither.
    if (!info.folder) {
        std::u16string length;
        AppendDecimal(length, info.size, 1);
        add(DAVPropertyTypes::ContentLength, std::move(length));
        add(DAVPropertyTypes::ContentType, MediaType(p.Name()));
    }
    add(DAVPropertyTypes::LastModified, Rfc1123(info.modifiedNs));
    add(DAVPropertyTypes::CreationDate, Iso8601(info.createdNs));
    // resourcetype is "collection" for a folder and empty for a file.
    add(DAVPropertyTypes::ResourceType, info.folder ? u"collection" : u"");
    // The ETag joins size and modification time in hex. For example, size 1024 and 1000000000 ns
    // give "400-3b9aca00" in quotes, and a change to either value makes a new tag.
    std::u16string etag = u"\"";
    AppendHex(etag, info.size);
    etag += u'-';
    AppendHex(etag, static_cast<std::uint64_t>(info.modifiedNs));
    etag += u'"';
    add(DAVPropertyTypes::ETag, std::move(etag));
    if (selection.custom) {
        std::vector<DAVPropertyValue> custom;
        {
            // The store is read under the lock, so the caller must not already hold m_Mutex;
            // Describe and Report are both called outside it.
            std::lock_guard lock(m_Mutex);
            custom = m_store.Get(p.Uri());
        }
        out.properties.insert(out.properties.end(), custom.begin(), custom.end());
    }
    // Without a filter, everything counts as changed; with one, only a modification time strictly
    // after the limit does.
    bool changed =
        !selection.changedAfterNs.has_value() || info.modifiedNs > *selection.changedAfterNs;
    if (info.folder && levels != 0) {
        std::error_code ec;
        std::vector<std::string> names;
        // An error while reading the folder ends the loop, keeping the names read so far.
        for (fs::directory_iterator it(Full(p), ec), end; !ec && it != end; it.increment(ec)) {
            const auto u8 = it->path().filename().u8string();
            names.emplace_back(u8.begin(), u8.end());
        }
        // Sorting by the UTF-8 bytes of each name gives children in the same order on every call.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // Only what a URI reaches is listed: no reserved names, no links, no names that
            // parse as something else.
            const FolderPath child = p.Child(name);
            std::u16string uri = EncodedUri(child);
            try {
                // A name that Parse rejects, or that parses back to a different path, cannot be
                // reached by URI and is skipped.
                if (!(FolderPath::Parse(uri) == child)) {
                    continue;
                }
            } catch (const VXException&) {
                continue;
            }
            std::error_code sec;
            // Links are left out of a listing even though Stat could describe them.
            if (fs::symlink_status(Full(child), sec).type() == fs::file_type::symlink) {
                continue;
            }
            DAVResourceValue c;
            c.uri = std::move(uri);
            // Children share their parent's response time.
            c.responseTime = out.responseTime;
            // levels -1 stays -1 (unlimited), while 1 becomes 0, so a child at the last level is
            // listed without children of its own.
            if (DescribeInto(child, levels < 0 ? levels : levels - 1, selection, c)) {
                // Under a filter, a child that did not change and has no changed descendant is
                // left out. Keeping any child marks this entry as changed too, so the path down to
                // it stays listed.
                out.children.push_back(std::move(c));
                changed = true;
            }
        }
    }
    // A filtered listing keeps a descendant that changed, or one that leads to such.
    return changed;
}

// Describes p with a fresh response time, whether or not DescribeInto still finds it.
DAVResourceValue FolderFileService::Describe(const FolderPath& p, int levels,
                                             const Selection& selection) const {
    DAVResourceValue v;
    v.responseTime = Iso8601(NowNs());
    DescribeInto(p, levels, selection, v);
    return v;
}

// No time filter and no property list: every standard and custom property, down to the given
// depth.
IDAVResource* FolderFileService::Browse(const VXString& uri, int depth) {
    return Browse(uri, VXString(), depth, nullptr, 0);
}

IDAVResource* FolderFileService::Browse(const VXString& uri, const VXString& lastModificationSince,
                                        int depth, const DAVPropertyTypes* inlcudedProperties,
                                        int nProperties) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "Browse " + Quote(p);
    // A null property list or a zero count selects everything.
    Selection selection = Selection::Of(inlcudedProperties, nProperties);
    const std::string since = Utf8(lastModificationSince);
    // An empty time means no filter; an unreadable one is rejected before the file system is
    // touched.
    if (!since.empty()) {
        selection.changedAfterNs = ParseTime(since);
        if (!selection.changedAfterNs) {
            HostKitError::Throw(VXErrorCode::InvalidArgument,
                                op + ": unreadable time '" + since + "'");
        }
    }
    // Inspect checks links and containment; Stat then confirms the entry can still be read.
    if (Inspect(p, "Browse") == fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
    }
    EntryInfo info;
    if (!Stat(Full(p), info)) {
        HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
    }
    // The browsed resource itself always answers; the filter picks among its descendants.
    DAVResourceValue v;
    v.responseTime = Iso8601(NowNs());
    // The result of DescribeInto is ignored here, because a filter only prunes descendants.
    DescribeInto(p, depth, selection, v);
    return DAVResource::Create(std::move(v));
}

// Lists the names of a resource's custom properties, with their values cleared.
VXArray<IDAVProperty*> FolderFileService::GetAdvPropertyNames(const VXString& uri) {
    const FolderPath p = FolderPath::Parse(uri);
    if (Inspect(p, "GetAdvPropertyNames") == fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::NotFound,
                            "GetAdvPropertyNames " + Quote(p) + ": no such resource");
    }
    // The properties are copied out under the lock, so the property objects are built without
    // holding it.
    std::vector<DAVPropertyValue> stored;
    {
        std::lock_guard lock(m_Mutex);
        stored = m_store.Get(p.Uri());
    }
    std::vector<IDAVProperty*> items;
    try {
        for (auto& s : stored) {
            s.value.clear();  // names only
            items.push_back(DAVProperty::Create(std::move(s)));
        }
        return DAVResource::MakeArray(items);
    } catch (...) {
        for (auto* i : items) {
            i->Dispose();
        }
        throw;
    }
}

// Describes only the resource itself (levels 0) with the properties asked for; a null list or a
// zero count selects all.
IDAVResource* FolderFileService::QueryAdvProperties(const VXString& uri, DAVPropertyTypes* props,
                                                    int nProps) {
    const FolderPath p = FolderPath::Parse(uri);
    if (Inspect(p, "QueryAdvProperties") == fs::file_type::not_found) {
        HostKitError::Throw(VXErrorCode::NotFound,
                            "QueryAdvProperties " + Quote(p) + ": no such resource");
    }
    return DAVResource::Create(Describe(p, 0, Selection::Of(props, nProps)));
}

// Stores custom properties for a resource. Every entry is checked before anything is stored, so a
// single bad entry stores nothing.
void FolderFileService::SetProperty(const VXString& uri, IDAVProperty** props, int nProperties) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "SetProperty " + Quote(p);
    // A count of 0 with a null list is accepted and stores an empty list.
    if (nProperties < 0 || (props == nullptr && nProperties > 0)) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": no property list");
    }
    std::vector<DAVPropertyValue> values;
    for (int i = 0; i < nProperties; ++i) {
        if (props[i] == nullptr) {
            HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": a property is missing");
        }
        DAVPropertyValue v = DAVProperty::ValueOf(*props[i]);
        // Standard properties come from the file system and cannot be set.
        if (v.type != DAVPropertyTypes::Custom) {
            HostKitError::Throw(VXErrorCode::AccessDenied,
                                op + ": standard properties follow the file system");
        }
        if (v.name.empty()) {
            HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": a property has no name");
        }
        values.push_back(std::move(v));
    }
    {
        std::lock_guard lock(m_Mutex);
        // Existence is checked under the same lock as the store write, so a locked Delete cannot
        // remove the resource in between.
        if (Inspect(p, "SetProperty") == fs::file_type::not_found) {
            HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
        }
        m_store.Set(p.Uri(), values);
    }
    Report(p);
}

void FolderFileService::SetProperty(const VXString& uri, IDAVProperty* prop) {
    SetProperty(uri, &prop, 1);
}

// Removes the named custom properties of a resource, with the same list and type checks as
// SetProperty.
void FolderFileService::DeleteProperty(const VXString& uri, IDAVProperty** removeProps,
                                       int nProperties) {
    const FolderPath p = FolderPath::Parse(uri);
    const std::string op = "DeleteProperty " + Quote(p);
    if (nProperties < 0 || (removeProps == nullptr && nProperties > 0)) {
        HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": no property list");
    }
    std::vector<DAVPropertyValue> values;
    for (int i = 0; i < nProperties; ++i) {
        if (removeProps[i] == nullptr) {
            HostKitError::Throw(VXErrorCode::InvalidArgument, op + ": a property is missing");
        }
        DAVPropertyValue v = DAVProperty::ValueOf(*removeProps[i]);
        if (v.type != DAVPropertyTypes::Custom) {
            HostKitError::Throw(VXErrorCode::AccessDenied,
                                op + ": standard properties follow the file system");
        }
        values.push_back(std::move(v));
    }
    {
        std::lock_guard lock(m_Mutex);
        // Checked under the lock that also guards the store, as in SetProperty.
        if (Inspect(p, "DeleteProperty") == fs::file_type::not_found) {
            HostKitError::Throw(VXErrorCode::NotFound, op + ": no such resource");
        }
        m_store.Remove(p.Uri(), values);
    }
    Report(p);
}

// Registered listeners receive every notification Report sends until they are unregistered.
void FolderFileService::RegisterDAVChangeListener(IDAVChangeListener* listener) {
    m_listeners.Add(listener);
}

void FolderFileService::UnregisterDAVChangeListener(IDAVChangeListener* listener) {
    m_listeners.Remove(listener);
}

void FolderFileService::CancelPendingOperations(DAVFileServiceMethodType) {
    // Nothing is ever pending: see the class comment.
}

// Notifies listeners about p, described as it is now with all properties. If p is gone, a bare
// value with only the URI, the folder flag and a time is sent instead. Every caller calls this
// after releasing m_Mutex, because DescribeInto locks it to read custom properties.
void FolderFileService::Report(const FolderPath& p, bool folderIfGone) {
    m_listeners.Deliver([&]() -> IDAVResource* {
        DAVResourceValue v;
        v.responseTime = Iso8601(NowNs());
        if (!DescribeInto(p, 0, Selection{}, v)) {
            v = DAVResourceValue{};
            v.folder = folderIfGone;
            v.uri = EncodedUri(p);
            v.responseTime = Iso8601(NowNs());
        }
        return DAVResource::Create(std::move(v));
    });
}

}  // namespace Vixora::HostKit
