// A host's own file service over files in memory, as a host application would write it.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/VXCoreInterop.h"
#include "hostkit/MemoryIStream.h"
#include "tests/dav_host/HostDAVProperty.h"
#include "tests/dav_host/HostDAVResource.h"

namespace Vixora::RefCoreTesting {

// Files by URI ("/a.txt"; "/" is the root folder, the only folder besides those made), each with
// custom properties. Deleting "/locked" fails with VXException InternalError (13). Registered
// listeners hear Report. Thread-safe; the test owns it as a plain object.
class NativeFileService final : public IDAVFileService {
public:
    // Test-side setup that replaces any earlier content with the text's bytes.
    void Put(const std::u16string& uri, const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_files[uri] = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    std::string Content(const std::u16string& uri) {
        std::lock_guard lock(m_mutex);
        auto it = m_files.find(uri);
        return it == m_files.end() ? "<none>" : std::string(it->second.begin(), it->second.end());
    }
    std::size_t ListenerCount() {
        std::lock_guard lock(m_mutex);
        return m_listeners.size();
    }
    // Tells every registered listener that `uri` changed; each gets a resource of its own.
    void Report(const std::u16string& uri) {
        // Copied under the lock and called outside it, so a listener may unregister from within
        // `OnObjectsChanged`.
        std::vector<IDAVChangeListener*> listeners;
        {
            std::lock_guard lock(m_mutex);
            listeners = m_listeners;
        }
        for (auto* l : listeners) {
            auto* r = new Testing::HostDAVResource();
            r->uri = VXString(Testing::T(uri.c_str()));
            l->OnObjectsChanged(VXString(Testing::T(u"host-a")), r);
        }
    }

    void VX_STDCALL Dispose() override {}
    IStream* VX_STDCALL DownloadFile(const VXString& uri, long long pos, long long len) override {
        std::lock_guard lock(m_mutex);
        // The reference points into `m_files` and stays valid only while the lock is held. The
        // slice is copied into a new vector before returning, with the same clamping: pos past the
        // end gives empty, and `len` < 0 reads to the end.
        const auto& bytes = FileLocked(uri);
        const auto from = std::min<std::size_t>(static_cast<std::size_t>(pos), bytes.size());
        const auto to =
            len < 0 ? bytes.size() : std::min(bytes.size(), from + static_cast<std::size_t>(len));
        return HostKit::MemoryIStream::Create(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(to)));
    }
    void VX_STDCALL UploadPartialFile(const VXString& uri, IStream* data, long long pos,
                                      long long) override {
        // Read outside the lock; a failing `Read` throws IOError before `m_files` is touched.
        auto bytes = ReadAll(data);
        std::lock_guard lock(m_mutex);
        auto& file = m_files[Key(uri)];
        // Grows with zero bytes when needed. For "abc", pos 5 and "xy" the file becomes 7 bytes; a
        // new URI starts as an empty file.
        file.resize(std::max(file.size(), static_cast<std::size_t>(pos) + bytes.size()));
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    void VX_STDCALL UploadFile(const VXString& uri, IStream* data) override {
        auto bytes = ReadAll(data);
        std::lock_guard lock(m_mutex);
        m_files[Key(uri)] = std::move(bytes);
    }
    void VX_STDCALL Delete(const VXString& uri) override {
        // Checked before the lock and before the existence check, so "/locked" fails with
        // InternalError even when no such file exists.
        if (Key(uri) == u"/locked") {
            throw VXException(VXErrorCode::InternalError, Testing::T(u"the file is locked"));
        }
        std::lock_guard lock(m_mutex);
        // Called only to throw NotFound for an unknown URI; the returned reference is not used.
        FileLocked(uri);
        m_files.erase(Key(uri));
    }
    void VX_STDCALL CreateDir(const VXString& uri) override {
        std::lock_guard lock(m_mutex);
        m_folders.push_back(Key(uri));
    }
    void VX_STDCALL Move(const VXString& src, const VXString& dest, bool) override {
        std::lock_guard lock(m_mutex);
        // The copy matters: `FileLocked` returns a reference into the entry that the next line
        // erases.
        auto bytes = FileLocked(src);
        m_files.erase(Key(src));
        m_files[Key(dest)] = std::move(bytes);
    }
    void VX_STDCALL Copy(const VXString& src, const VXString& dest, bool) override {
        std::lock_guard lock(m_mutex);
        // The right side is evaluated first, so an unknown `src` throws before `dest` is created.
        // Map insertion keeps the returned reference valid during the assignment.
        m_files[Key(dest)] = FileLocked(src);
    }
    void VX_STDCALL CopyRemote(const VXString&, const VXString&, const VXString&, bool) override {
        // Always refuses, whatever the arguments.
        throw VXException(VXErrorCode::NotSupported, Testing::T(u"not here"));
    }
    IDAVResource* VX_STDCALL Browse(const VXString& uri, int depth) override {
        // Positive depth gives one level of children; otherwise the resource alone.
        return Describe(Key(uri), depth > 0);
    }
    IDAVResource* VX_STDCALL Browse(const VXString& uri, const VXString&, int depth,
                                    const DAVPropertyTypes*, int) override {
        return Describe(Key(uri), depth > 0);
    }
    VXArray<IDAVProperty*> VX_STDCALL GetAdvPropertyNames(const VXString& uri) override {
        return Properties(Key(uri));
    }
    IDAVResource* VX_STDCALL QueryAdvProperties(const VXString& uri, DAVPropertyTypes*,
                                                int) override {
        return Describe(Key(uri), false);
    }
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty** props, int n) override {
        for (int i = 0; i < n; ++i) {
            SetProperty(uri, props[i]);
        }
    }
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty* prop) override {
        // The property is read before locking. `Key` turns a null name, namespace or value into an
        // empty text. A stored property with the same name is replaced.
        std::array<std::u16string, 3> p = {Key(prop->GetName()), Key(prop->GetXmlNamespace()),
                                           Key(prop->GetValue())};
        std::lock_guard lock(m_mutex);
        auto& stored = m_properties[Key(uri)];
        std::erase_if(stored, [&](const auto& s) { return s[0] == p[0]; });
        stored.push_back(p);
    }
    void VX_STDCALL DeleteProperty(const VXString& uri, IDAVProperty** props, int n) override {
        for (int i = 0; i < n; ++i) {
            // The lock is taken per property, so a concurrent reader may see part of the
            // deletions. An unknown URI gets an empty list.
            const auto name = Key(props[i]->GetName());
            std::lock_guard lock(m_mutex);
            std::erase_if(m_properties[Key(uri)], [&](const auto& s) { return s[0] == name; });
        }
    }
    void VX_STDCALL RegisterDAVChangeListener(IDAVChangeListener* listener) override {
        std::lock_guard lock(m_mutex);
        // Stored as a raw pointer with no reference taken here; `Report` calls it until it is
        // unregistered.
        m_listeners.push_back(listener);
    }
    void VX_STDCALL UnregisterDAVChangeListener(IDAVChangeListener* listener) override {
        std::lock_guard lock(m_mutex);
        // Removes every entry equal to this pointer, so a doubly registered listener goes away in
        // one call.
        std::erase(m_listeners, listener);
    }
    void VX_STDCALL CancelPendingOperations(DAVFileServiceMethodType) override {}

private:
    static std::u16string Key(const VXString& s) {
        // A null `VXString` becomes an empty key. Otherwise the text is read up to its terminating
        // zero character.
        return s.get() == nullptr ? std::u16string()
                                  : std::u16string(reinterpret_cast<const char16_t*>(s.get()));
    }
    // The reference stays valid only while the caller holds `m_mutex` and the entry is not erased.
    const std::vector<std::uint8_t>& FileLocked(const VXString& uri) {
        auto it = m_files.find(Key(uri));
        if (it == m_files.end()) {
            throw VXException(VXErrorCode::NotFound, Testing::T(u"no such file"));
        }
        return it->second;
    }
    static std::vector<std::uint8_t> ReadAll(IStream* data) {
        std::vector<std::uint8_t> bytes;
        // With five bytes per read, any upload longer than five bytes takes several calls; a read
        // of 0 bytes ends the loop.
        std::uint8_t chunk[5];  // small, so that reads loop
        while (true) {
            ULONG n = 0;
            if (FAILED(data->Read(chunk, sizeof chunk, &n))) {
                throw VXException(VXErrorCode::IOError, Testing::T(u"the upload broke"));
            }
            if (n == 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    VXArray<IDAVProperty*> Properties(const std::u16string& uri) {
        std::vector<std::array<std::u16string, 3>> stored;
        {
            std::lock_guard lock(m_mutex);
            // `operator[]` inserts an empty list for an unknown URI. The copy lets the objects be
            // built outside the lock.
            stored = m_properties[uri];
        }
        std::vector<IDAVProperty*> list;
        for (const auto& s : stored) {
            auto* p = new Testing::HostDAVProperty();
            p->name = VXString(Testing::T(s[0].c_str()));
            p->xmlNamespace = VXString(Testing::T(s[1].c_str()));
            p->value = VXString(Testing::T(s[2].c_str()));
            list.push_back(p);
        }
        return Testing::HostArray(list);
    }
    IDAVResource* Describe(const std::u16string& uri, bool withChildren) {
        std::vector<std::u16string> children;
        bool folder = false;
        {
            std::lock_guard lock(m_mutex);
            // The root counts as a folder by its URI alone, without an entry in `m_folders`.
            folder = uri == u"/" ||
                     std::find(m_folders.begin(), m_folders.end(), uri) != m_folders.end();
            if (!folder && !m_files.contains(uri)) {
                throw VXException(VXErrorCode::NotFound, Testing::T(u"no such file"));
            }
            // Direct files only: "/a" scans with "/a/", matching "/a/b.txt" but not "/a/c/d.txt";
            // the root keeps "/".
            const auto prefix = uri == u"/" ? uri : uri + u"/";
            for (const auto& [path, bytes] : m_files) {
                if (path.starts_with(prefix) &&
                    path.find(u'/', prefix.size()) == std::u16string::npos) {
                    children.push_back(path);
                }
            }
        }
        auto* r = new Testing::HostDAVResource();
        r->folder = folder;
        r->uri = VXString(Testing::T(uri.c_str()));
        r->responseTime = VXString(Testing::T(u"2026-12-12T16:00:00Z"));
        // Properties are read when the resource asks for them, not now, so they reflect later
        // `SetProperty` calls. The lambda captures `this`, so the resource must not outlive the
        // service.
        r->properties = [this, uri] { return Properties(uri); };
        if (withChildren && folder) {
            // The child paths are fixed now, but each child is described only when asked. A child
            // deleted in between makes that call throw NotFound.
            r->children = [this, children] {
                std::vector<IDAVResource*> nodes;
                for (const auto& c : children) {
                    nodes.push_back(Describe(c, false));
                }
                return Testing::HostArray(nodes);
            };
        }
        return r;
    }

    std::mutex m_mutex;
    std::map<std::u16string, std::vector<std::uint8_t>> m_files;
    std::vector<std::u16string> m_folders;
    std::map<std::u16string, std::vector<std::array<std::u16string, 3>>> m_properties;
    std::vector<IDAVChangeListener*> m_listeners;
};

}  // namespace Vixora::RefCoreTesting
