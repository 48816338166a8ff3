// PropertyStore: the custom DAV properties of a folder's resources, kept in one sidecar file.
#include "hostkit/PropertyStore.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "hostkit/FileIStream.h"
#include "hostkit/HostKitError.h"

namespace Vixora::HostKit {

namespace {

// The first line of every store file; Load ignores a file whose first line differs, so a change of
// record format must change this line too.
constexpr std::string_view kHeader = "vxhostkit-properties 1";

// Fields are separated by tabs and records by newlines; both, '\r' and '%' are escaped.
std::string Escape(const std::u16string& text) {
    std::string utf8;
    if (!HostKitError::Utf8(text, utf8)) {
        utf8 = "";  // a lone surrogate cannot be stored; Parse of the names refused them before
    }
    // Escaping works on the UTF-8 bytes, so multi-byte characters pass unchanged and only the four
    // bytes named above become three characters each: a tab becomes "%09" and '%' becomes "%25".
    std::string out;
    for (char c : utf8) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses Escape: a '%' followed by at least two characters is read as two hex digits, so "a%09b"
// gives "a", tab, "b". A '%' among the last two characters is kept as it stands. std::stoi throws
// on a pair with no hex digit, which Load catches.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Always returns at least one part and keeps empty ones: "a\t\tb" gives "a", "", "b", and an empty
// line gives one empty part, so Load can count exactly four fields.
std::vector<std::string_view> Split(std::string_view line, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(sep, start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// Releases a COM stream reference when it goes out of scope.
struct StreamRef {
    FileIStream* stream;
    ~StreamRef() {
        if (stream != nullptr) {
            stream->Release();
        }
    }
};

}  // namespace

// The file is read once, here; later calls work on m_entries and touch the file only to rewrite
// it.
PropertyStore::PropertyStore(std::filesystem::path file) : m_file(std::move(file)) {
    Load();
}

// With root "/a", the keys "/a" and "/a/b" are in the tree and "/ab" is not, because the character
// after the root must be '/'.
bool PropertyStore::InTree(const std::string& key, const std::string& root) {
    if (root == "/") {
        return true;
    }
    return key == root || (key.size() > root.size() && key.compare(0, root.size(), root) == 0 &&
                           key[root.size()] == '/');
}

void PropertyStore::Load() {
    std::error_code ec;
    // symlink_status does not follow links, so a link, a directory and a missing file all leave
    // the store empty.
    if (std::filesystem::symlink_status(m_file, ec).type() != std::filesystem::file_type::regular) {
        return;
    }
    std::string text;
    try {
        StreamRef s{FileIStream::Open(m_file, FileIStream::Access::Read)};
        char buffer[64 * 1024];
        while (true) {
            ULONG got = 0;
            // Reads 64 KiB at a time until a read fails or returns no bytes.
            if (FAILED(s.stream->Read(buffer, sizeof buffer, &got)) || got == 0) {
                break;
            }
            text.append(buffer, got);
        }
    } catch (const VXException&) {
        return;  // unreadable: no properties
    }
    // The newline that Commit writes after the last record leaves an empty last part, which has
    // one field and is skipped below.
    const auto lines = Split(text, '\n');
    if (lines.empty() || lines[0] != kHeader) {
        return;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = Split(lines[i], '\t');
        if (fields.size() != 4) {
            continue;
        }
        try {
            DAVPropertyValue p;
            p.type = DAVPropertyTypes::Custom;
            p.xmlNamespace = HostKitError::Utf16(Unescape(fields[1]));
            p.name = HostKitError::Utf16(Unescape(fields[2]));
            p.value = HostKitError::Utf16(Unescape(fields[3]));
            // Keys stay UTF-8 while the other fields become UTF-16. A key on several lines
            // collects its properties in file order.
            m_entries[Unescape(fields[0])].push_back(std::move(p));
        } catch (const std::exception&) {
            continue;  // a malformed escape
        }
    }
}

void PropertyStore::Commit(Entries entries) {
    // The whole file is built in memory first: the header, then one line per property, with keys
    // in map order.
    std::string text(kHeader);
    text += '\n';
    for (const auto& [key, props] : entries) {
        for (const auto& p : props) {
            // The key goes through UTF-16 so that the same Escape handles it as the other fields.
            text += Escape(HostKitError::Utf16(key)) + '\t' + Escape(p.xmlNamespace) + '\t' +
                    Escape(p.name) + '\t' + Escape(p.value) + '\n';
        }
    }
    std::filesystem::path temp = m_file;
    temp += ".tmp";
    std::error_code ec;
    std::filesystem::remove(temp, ec);  // a leftover of a crash (a link is removed, not followed)
    try {
        // StreamRef releases the stream when this block ends, so the file is closed before the
        // rename below.
        StreamRef s{FileIStream::Open(temp, FileIStream::Access::CreateNew)};
        ULONG put = 0;
        if (FAILED(s.stream->Write(text.data(), static_cast<ULONG>(text.size()), &put)) ||
            FAILED(s.stream->Commit(0))) {
            HostKitError::Throw(VXErrorCode::IOError, "cannot write the property store");
        }
    } catch (const VXException&) {
        std::filesystem::remove(temp, ec);
        throw;
    }
    // The rename replaces the store in one step; on failure the temporary file is removed and the
    // old store stays.
    std::filesystem::rename(temp, m_file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        HostKitError::Throw(VXErrorCode::IOError, "cannot replace the property store");
    }
    // m_entries changes only once the file is in place, so any throw above leaves the store as it
    // was.
    m_entries = std::move(entries);
}

std::vector<DAVPropertyValue> PropertyStore::Get(const std::string& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? std::vector<DAVPropertyValue>() : it->second;
}

void PropertyStore::Set(const std::string& key, const std::vector<DAVPropertyValue>& values) {
    // Set works on a copy so that a failed Commit changes nothing.
    Entries next = m_entries;
    auto& list = next[key];
    // Where each name stands in the list, so that many properties at once stay linear.
    std::map<std::pair<std::u16string, std::u16string>, std::size_t> at;
    for (std::size_t i = 0; i < list.size(); ++i) {
        at.emplace(std::make_pair(list[i].name, list[i].xmlNamespace), i);
    }
    for (const auto& p : values) {
        // For a new name the index is the end of the list, where push_back puts it. A later
        // duplicate in `values` then overwrites it: [x=1, x=2] leaves one x=2.
        const auto [it, added] = at.emplace(std::make_pair(p.name, p.xmlNamespace), list.size());
        if (added) {
            list.push_back(p);
        } else {
            list[it->second] = p;  // a property keeps its place
        }
    }
    Commit(std::move(next));
}

// Nothing is written when the key has no properties or none of the names match.
void PropertyStore::Remove(const std::string& key, const std::vector<DAVPropertyValue>& names) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return;
    }
    std::set<std::pair<std::u16string, std::u16string>> gone;
    for (const auto& n : names) {
        gone.emplace(n.name, n.xmlNamespace);
    }
    Entries next = m_entries;
    auto& list = next[key];
    const auto before = list.size();
    std::erase_if(list, [&](const DAVPropertyValue& q) {
        return gone.count({q.name, q.xmlNamespace});
    });
    if (list.size() == before) {
        return;
    }
    // A key left with no property is dropped rather than stored with an empty list.
    if (list.empty()) {
        next.erase(key);
    }
    Commit(std::move(next));
}

void PropertyStore::RemoveTree(const std::string& key) {
    Entries next = m_entries;
    // With no key in the tree the file is not rewritten.
    const auto removed = std::erase_if(next, [&](const auto& e) { return InTree(e.first, key); });
    if (removed > 0) {
        Commit(std::move(next));
    }
}

// Keys in the target tree are dropped, and keys under `from` get the prefix `to` instead: moving
// "/a" to "/c" turns "/a/b" into "/c/b".
void PropertyStore::MoveTree(const std::string& from, const std::string& to) {
    Entries next;
    bool changed = false;
    for (const auto& [key, props] : m_entries) {
        if (InTree(key, to)) {
            changed = true;  // what was at the target is gone
        } else if (InTree(key, from)) {
            next[to + key.substr(from.size())] = props;
            changed = true;
        } else {
            next[key] = props;
        }
    }
    if (changed) {
        Commit(std::move(next));
    }
}

// The first pass keeps every key outside the target tree. The second adds copies of the source
// tree under `to`, so the copies replace whatever the target held.
void PropertyStore::CopyTree(const std::string& from, const std::string& to) {
    Entries next;
    bool changed = false;
    for (const auto& [key, props] : m_entries) {
        if (InTree(key, to)) {
            changed = true;
            continue;
        }
        next[key] = props;
    }
    for (const auto& [key, props] : m_entries) {
        if (InTree(key, from)) {
            next[to + key.substr(from.size())] = props;
            changed = true;
        }
    }
    if (changed) {
        Commit(std::move(next));
    }
}

}  // namespace Vixora::HostKit
