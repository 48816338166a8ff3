// A file service of the core's own kind over files in memory, for the DAV tests through core/.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/IDAVFileService.h"
#include "core/VXCoreException.h"
#include "core/VXDAVPropertyFactory.h"
#include "runtime/IDisposable.h"
#include "runtime/MemoryStream.h"

namespace Vixora::RefCoreTesting {

// Counts how often the core ended what it received.
struct Ends {
    std::atomic<int> closedStreams{0};
    std::atomic<int> disposedResources{0};
    std::atomic<int> disposedServices{0};
};

class CountingStream final : public vxrt::MemoryStream {
public:
    CountingStream(std::vector<std::uint8_t> bytes, Ends& ends)
        : vxrt::MemoryStream(std::move(bytes)), m_ends(ends) {}
    void Close() override {
        ++m_ends.closedStreams;
        vxrt::MemoryStream::Close();
    }

private:
    Ends& m_ends;
};

// A resource handed to the core; it counts its disposals.
class CountingResource final : public Core::IDAVResource, public vxrt::IDisposable {
public:
    explicit CountingResource(Ends& ends) : m_ends(ends) {}
    bool get_IsFolder() override { return isFolder; }
    void set_IsFolder(bool v) override { isFolder = v; }
    vxrt::String get_URI() override { return uri; }
    void set_URI(vxrt::String v) override { uri = v; }
    vxrt::String get_UTCResponseTime() override { return time; }
    void set_UTCResponseTime(vxrt::String v) override { time = v; }
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> get_Properties() override { return properties; }
    void set_Properties(vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> v) override { properties = v; }
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> get_ChildNodes() override { return children; }
    void set_ChildNodes(vxrt::Array<vxrt::Ref<Core::IDAVResource>> v) override { children = v; }
    void Dispose() override { ++m_ends.disposedResources; }

    bool isFolder = false;
    vxrt::String uri;
    vxrt::String time;
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> properties;
    vxrt::Array<vxrt::Ref<Core::IDAVResource>> children;

private:
    Ends& m_ends;
};

// Files and folders by URI ("/a/b.txt"; folders without a trailing slash, "/" the root), each
// with its custom properties. Every call is logged as "Name(args)"; `onCall` runs first and may
// throw or block. Thread-safe.
class MemoryFileService final : public Core::IDAVFileService, public vxrt::IDisposable {
public:
    explicit MemoryFileService(Ends& ends) : m_ends(ends) { m_folders.push_back(u"/"); }

    // Test-side setup: unlike the interface methods below, it logs nothing and skips `onCall`. It
    // replaces any earlier content and stores the text's bytes as they are.
    void Put(const std::u16string& uri, std::string text) {
        std::lock_guard lock(m_Mutex);
        m_files[uri] = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    std::string Content(const std::u16string& uri) {
        std::lock_guard lock(m_Mutex);
        auto it = m_files.find(uri);
        return it == m_files.end() ? "<none>" : std::string(it->second.begin(), it->second.end());
    }
    // Returns a copy taken under the lock, so a test can read it while the core keeps calling in.
    std::vector<std::string> Log() {
        std::lock_guard lock(m_Mutex);
        return m_log;
    }
    std::vector<vxrt::Ref<Core::IDAVChangeListener>> Listeners() {
        std::lock_guard lock(m_Mutex);
        return m_listeners;
    }
    // Reports a change of `uri` to every registered listener, as a service does.
    void Report(const std::u16string& uri) {
        // `Listeners()` copies the list under the lock and releases the lock before any callback.
        // A listener may therefore register or unregister from inside `OnObjectsChanged` without
        // deadlock.
        for (auto& l : Listeners()) {
            // Each listener gets a resource of its own, so each disposal shows up separately in
            // `disposedResources`.
            auto r = vxrt::New<CountingResource>(m_ends);
            r->uri = vxrt::String(uri);
            l->OnObjectsChanged(vxrt::String(u"reported-id"), r);
        }
    }

    // `Enter` calls this after logging and before any work. A throw ends the interface call with
    // files and properties unchanged but the log entry kept. Blocking holds up only the calling
    // thread, since no lock is held then.
    std::function<void(const std::string& call)> onCall;

    vxrt::Ref<vxrt::Stream> DownloadFile(vxrt::String uri, std::int64_t pos,
                                         std::int64_t len) override {
        Enter("DownloadFile(" + uri.ToUtf8() + "," + std::to_string(pos) + "," +
              std::to_string(len) + ")");
        std::lock_guard lock(m_Mutex);
        // `FileLocked` throws NotFound for an unknown URI and returns a copy of the bytes. For
        // "hello" with pos 1 and len 3 the stream holds "ell". With pos 3 and len 10 it holds
        // "lo", and a pos past the end gives an empty stream.
        auto bytes = FileLocked(uri);
        const auto from = std::min<std::size_t>(static_cast<std::size_t>(pos), bytes.size());
        // A negative `len` means "to the end of the file"; otherwise the end is clamped to the
        // file size.
        const auto to =
            len < 0 ? bytes.size() : std::min(bytes.size(), from + static_cast<std::size_t>(len));
        return vxrt::New<CountingStream>(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(to)),
            m_ends);
    }
    void UploadFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data) override {
        Enter("UploadFile(" + uri.ToUtf8() + ")");
        // The stream is read before the lock is taken, so a slow or throwing stream never holds
        // the mutex, and a throw leaves `m_files` untouched.
        auto bytes = ReadAll(data);
        std::lock_guard lock(m_Mutex);
        m_files[std::u16string(uri.View())] = std::move(bytes);
    }
    void UploadPartialFile(vxrt::String uri, vxrt::Ref<vxrt::Stream> data, std::int64_t pos,
                           std::int64_t len) override {
        Enter("UploadPartialFile(" + uri.ToUtf8() + "," + std::to_string(pos) + "," +
              std::to_string(len) + ")");
        auto bytes = ReadAll(data);
        std::lock_guard lock(m_Mutex);
        // `operator[]` creates an empty file when the URI is new, so a partial upload can start a
        // file.
        auto& file = m_files[std::u16string(uri.View())];
        // The file grows with zero bytes to cover the write. For "abc", pos 5 and data "xy" it
        // becomes 7 bytes, with bytes 3 and 4 zero. A write inside the existing size keeps the
        // tail after it.
        if (file.size() < static_cast<std::size_t>(pos) + bytes.size()) {
            file.resize(static_cast<std::size_t>(pos) + bytes.size());
        }
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    void Delete(vxrt::String uri) override {
        Enter("Delete(" + uri.ToUtf8() + ")");
        std::lock_guard lock(m_Mutex);
        // Only `m_files` is searched: deleting a folder URI throws NotFound, and `m_folders` never
        // shrinks.
        if (m_files.erase(std::u16string(uri.View())) == 0) {
            NotFound();
        }
    }
    void CreateDir(vxrt::String uri) override {
        Enter("CreateDir(" + uri.ToUtf8() + ")");
        std::lock_guard lock(m_Mutex);
        // No parent or duplicate check: a folder URI may appear several times, and it gets no
        // entry in `m_files`.
        m_folders.push_back(std::u16string(uri.View()));
    }
    void Move(vxrt::String src, vxrt::String dest, bool overwrite) override {
        Enter("Move(" + src.ToUtf8() + "," + dest.ToUtf8() + "," + std::to_string(overwrite) + ")");
        std::lock_guard lock(m_Mutex);
        // `FileLocked` copies before the erase, so the bytes survive, and a move onto the same URI
        // leaves the file in place. An unknown `src` throws before anything is erased.
        auto bytes = FileLocked(src);
        m_files.erase(std::u16string(src.View()));
        m_files[std::u16string(dest.View())] = bytes;
    }
    void Copy(vxrt::String src, vxrt::String dest, bool overwrite) override {
        Enter("Copy(" + src.ToUtf8() + "," + dest.ToUtf8() + "," + std::to_string(overwrite) + ")");
        std::lock_guard lock(m_Mutex);
        // Since C++17 the right side of an assignment is evaluated first, so an unknown `src`
        // throws before `operator[]` could create an empty `dest`.
        m_files[std::u16string(dest.View())] = FileLocked(src);
    }
    void CopyRemote(vxrt::String, vxrt::String, vxrt::String, bool) override {
        Enter("CopyRemote");  // the core copies between devices itself; never called
    }
    vxrt::Ref<Core::IDAVResource> Browse(vxrt::String uri, std::int32_t depth) override {
        Enter("Browse(" + uri.ToUtf8() + "," + std::to_string(depth) + ")");
        // Any positive depth gives exactly one level of children; zero or a negative depth gives
        // the resource alone.
        return Describe(std::u16string(uri.View()), depth > 0);
    }
    vxrt::Ref<Core::IDAVResource> Browse(vxrt::String uri, vxrt::String since, std::int32_t depth,
                                         vxrt::Array<Core::VXDAVPropertyTypes> types) override {
        Enter("Browse(" + uri.ToUtf8() + "," + since.ToUtf8() + "," + std::to_string(depth) + "," +
              (types.IsNull() ? "null" : std::to_string(types.Length())) + ")");
        return Describe(std::u16string(uri.View()), depth > 0);
    }
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> GetAdvPropertyNames(vxrt::String uri) override {
        Enter("GetAdvPropertyNames(" + uri.ToUtf8() + ")");
        return Properties(std::u16string(uri.View()));
    }
    vxrt::Ref<Core::IDAVResource> QueryAdvProperties(
        vxrt::String uri, vxrt::Array<Core::VXDAVPropertyTypes> props) override {
        Enter("QueryAdvProperties(" + uri.ToUtf8() + "," + std::to_string(props.Length()) + ")");
        // The requested types are only counted in the log; the answer is always the resource
        // without children.
        return Describe(std::u16string(uri.View()), false);
    }
    void SetProperty(vxrt::String uri,
                     vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) override {
        Enter("SetProperty(" + uri.ToUtf8() + ",[" + std::to_string(props.Length()) + "])");
        // Each `Store` takes the lock on its own, so another thread may see part of a batch
        // applied.
        for (std::int32_t i = 0; i < props.Length(); ++i) {
            Store(uri, *props[i]);
        }
    }
    void SetProperty(vxrt::String uri, vxrt::Ref<Core::IVXDAVProperty> prop) override {
        Enter("SetProperty(" + uri.ToUtf8() + ")");
        Store(uri, *prop);
    }
    void DeleteProperty(vxrt::String uri,
                        vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> props) override {
        Enter("DeleteProperty(" + uri.ToUtf8() + ",[" + std::to_string(props.Length()) + "])");
        std::lock_guard lock(m_Mutex);
        // `operator[]` creates an empty list for an unknown URI, so deleting there succeeds
        // silently. Matching is by XML name alone.
        auto& stored = m_properties[std::u16string(uri.View())];
        for (std::int32_t i = 0; i < props.Length(); ++i) {
            const auto name = props[i]->get_XmlName().ToUtf8();
            std::erase_if(stored, [&](const auto& p) { return p[0] == name; });
        }
    }
    void RegisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override {
        Enter("RegisterDAVChangeListener");
        std::lock_guard lock(m_Mutex);
        // No duplicate check: a listener registered twice hears each `Report` twice.
        m_listeners.push_back(listener);
    }
    void UnregisterDAVChangeListener(vxrt::Ref<Core::IDAVChangeListener> listener) override {
        Enter("UnregisterDAVChangeListener");
        std::lock_guard lock(m_Mutex);
        // Matches by object identity and removes every entry for that listener.
        std::erase_if(m_listeners, [&](const auto& l) { return l.SameObject(listener); });
    }
    void CancelPendingOperations(Core::DAVFileServiceMethodType) override {
        Enter("CancelPendingOperations");
    }
    void Dispose() override { ++m_ends.disposedServices; }

private:
    // The log entry is written under the lock, but `onCall` runs after the lock is released. It
    // may therefore call `Log`, `Content` or `Put` without deadlocking on the non-recursive
    // `std::mutex`.
    void Enter(const std::string& call) {
        {
            std::lock_guard lock(m_Mutex);
            m_log.push_back(call);
        }
        if (onCall) {
            onCall(call);
        }
    }
    [[noreturn]] static void NotFound() {
        throw Core::VXCoreException(Core::ErrorCode::NotFound, vxrt::String(u"no such file"));
    }
    std::vector<std::uint8_t> FileLocked(const vxrt::String& uri) {
        auto it = m_files.find(std::u16string(uri.View()));
        if (it == m_files.end()) {
            NotFound();
        }
        return it->second;
    }
    static std::vector<std::uint8_t> ReadAll(const vxrt::Ref<vxrt::Stream>& data) {
        std::vector<std::uint8_t> bytes;
        // Any upload longer than seven bytes takes several `Read` calls. The loop ends when `Read`
        // returns 0.
        auto buffer = vxrt::Array<std::uint8_t>::New(7);  // small, so that reads loop
        while (std::int32_t n = data->Read(buffer, 0, 7)) {
            for (std::int32_t i = 0; i < n; ++i) {
                bytes.push_back(buffer[i]);
            }
        }
        return bytes;
    }
    // Replaces a stored property with the same XML name, whatever its namespace. The new one goes
    // to the end, so the list is in order of last set.
    void Store(const vxrt::String& uri, Core::IVXDAVProperty& p) {
        std::lock_guard lock(m_Mutex);
        auto& stored = m_properties[std::u16string(uri.View())];
        const auto name = p.get_XmlName().ToUtf8();
        std::erase_if(stored, [&](const auto& s) { return s[0] == name; });
        stored.push_back({name, p.get_XmlNamespace().ToUtf8(), p.get_Value().ToUtf8()});
    }
    // The stored entries are copied under the lock and the objects built outside it. Each call
    // makes fresh property objects, so changing them never alters what is stored. For an unknown
    // URI, `operator[]` inserts an empty list.
    vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>> Properties(const std::u16string& uri) {
        std::vector<std::array<std::string, 3>> stored;
        {
            std::lock_guard lock(m_Mutex);
            stored = m_properties[uri];
        }
        auto list = vxrt::Array<vxrt::Ref<Core::IVXDAVProperty>>::New(
            static_cast<std::int32_t>(stored.size()));
        for (std::int32_t i = 0; i < list.Length(); ++i) {
            const auto& s = stored[static_cast<std::size_t>(i)];
            list[i] = Core::VXDAVPropertyFactory::CreateCustomProperty(
                vxrt::String::FromUtf8(s[0]), vxrt::String::FromUtf8(s[1]));
            list[i]->set_Value(vxrt::String::FromUtf8(s[2]));
        }
        return list;
    }
    // The resource at `uri` with its properties; a folder with its children when asked.
    vxrt::Ref<Core::IDAVResource> Describe(const std::u16string& uri, bool withChildren) {
        auto r = vxrt::New<CountingResource>(m_ends);
        r->uri = vxrt::String(uri);
        r->time = vxrt::String(u"2026-12-12T16:00:00Z");
        std::vector<std::u16string> children;
        {
            std::lock_guard lock(m_Mutex);
            r->isFolder = std::find(m_folders.begin(), m_folders.end(), uri) != m_folders.end();
            if (!r->isFolder && !m_files.contains(uri)) {
                NotFound();
            }
            // For "/a" the prefix is "/a/", which matches "/a/b.txt" but not "/a/c/d.txt" or
            // "/ab.txt". The root keeps "/", so "/x.txt" matches. Only `m_files` is scanned, so
            // subfolders never appear among the children.
            const auto prefix = uri == u"/" ? uri : uri + u"/";
            for (const auto& [path, bytes] : m_files) {
                if (path.starts_with(prefix) &&
                    path.find(u'/', prefix.size()) == std::u16string::npos) {
                    children.push_back(path);
                }
            }
        }
        // `Properties` and the child `Describe` calls lock on their own, so they must run after
        // the scoped block above. A file removed in between makes its child `Describe` throw
        // NotFound.
        r->properties = Properties(uri);
        if (withChildren && r->isFolder) {
            r->children = vxrt::Array<vxrt::Ref<Core::IDAVResource>>::New(
                static_cast<std::int32_t>(children.size()));
            for (std::int32_t i = 0; i < r->children.Length(); ++i) {
                r->children[i] = Describe(children[static_cast<std::size_t>(i)], false);
            }
        }
        return r;
    }

    Ends& m_ends;
    std::mutex m_Mutex;
    std::vector<std::string> m_log;
    // Keyed by full URI; the map's ordering makes children come out sorted by path.
    std::map<std::u16string, std::vector<std::uint8_t>> m_files;
    std::vector<std::u16string> m_folders;
    // Each entry holds {XML name, namespace, value} as UTF-8, in the order `Store` appended them.
    std::map<std::u16string, std::vector<std::array<std::string, 3>>> m_properties;
    std::vector<vxrt::Ref<Core::IDAVChangeListener>> m_listeners;
};

}  // namespace Vixora::RefCoreTesting
