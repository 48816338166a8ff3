// FolderPath: a URI of a folder file service, made into a path that cannot leave the folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api/VXString.h"

namespace Vixora::HostKit {

// A URI names a resource by '/'-separated segments below the folder ("/a/b.txt"; "/" and ""
// are the folder itself). Parse decodes percent escapes exactly once and refuses, with
// VXException InvalidArgument naming the URI, anything that could name a place outside the
// folder or an alias of one inside: "." and ".." segments (also encoded or double-encoded),
// backslashes, colons, control characters and NUL (also %00), a decoded '/', a name that still
// holds a percent escape after decoding, names ending in '.' or ' ', device names (CON, NUL,
// COM1, ...), invalid UTF-16 or UTF-8, a segment over 255 bytes or a path over kMaxBytes bytes.
// Names that begin with kReservedPrefix belong to the host kit (its property store and temporary
// files) and are refused with AccessDenied. Empty segments are dropped ("//a" is "/a").
// Symbolic links are not a matter of the text; FolderFileService checks them on disk.
//
// A value type: immutable after Parse, safe to share between threads.
class FolderPath {
public:
    static constexpr std::size_t kMaxSegmentBytes = 255;
    static constexpr std::size_t kMaxBytes = 2048;
    static constexpr std::string_view kReservedPrefix = ".vxhostkit";

    static FolderPath Parse(const VXString& uri);
    static FolderPath Parse(std::u16string_view uri);
    static FolderPath Root() { return FolderPath(); }

    // Whether `name` (one decoded segment, UTF-8) is the host kit's own.
    static bool IsReserved(std::string_view name);

    bool IsRoot() const { return m_segments.empty(); }
    const std::vector<std::string>& Segments() const { return m_segments; }
    // The last segment; empty for the root.
    std::string Name() const { return IsRoot() ? std::string() : m_segments.back(); }
    FolderPath Parent() const;
    // A child named `name`, which must be a name that Parse accepts (taken from a listing).
    FolderPath Child(const std::string& name) const;
    // Whether this is `other` or lies below it.
    bool IsWithin(const FolderPath& other) const;
    // The path relative to the folder, in the system's form.
    std::filesystem::path Relative() const;
    // The canonical URI: "/" or "/a/b", not encoded, UTF-8; also the key of the property store.
    std::string Uri() const;
    std::u16string Uri16() const;

    bool operator==(const FolderPath& r) const { return m_segments == r.m_segments; }

private:
    std::vector<std::string> m_segments;
};

}  // namespace Vixora::HostKit
