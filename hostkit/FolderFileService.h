// FolderFileService: a host's own DAV file service over a local folder, ready to serve.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "api/DAVFileServiceMethodType.h"
#include "api/DAVPropertyTypes.h"
#include "api/IDAVChangeListener.h"
#include "api/IDAVFileService.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/VXArray.h"
#include "api/VXString.h"
#include "hostkit/ChangeListenerSet.h"
#include "hostkit/DAVResource.h"
#include "hostkit/FolderPath.h"
#include "hostkit/PropertyStore.h"
#include "platform/CallingConvention.h"
#include "platform/Com.h"

namespace Vixora::HostKit {

// Serves the files and folders below one folder (the root). URIs are '/'-separated paths below
// it, confined as FolderPath describes; a symbolic link anywhere on the way is refused with
// AccessDenied (links are never followed, listed or copied), and so is a path whose resolved
// form leaves the root (a junction or mount point). The check and the use are separate system
// calls: a local process that swaps a checked folder for a link in between is not caught, except
// that on POSIX a file the service opens is never itself a link (O_NOFOLLOW), and temporary files
// are made with O_EXCL semantics, which never follow one. Every failure is a VXException
// with a code of docs/CoreMeanings.md and a message naming the URI.
//
// - DownloadFile(uri, pos, len): a read-only FileIStream over bytes [pos, pos + len) of the file,
//   len -1 meaning to the end; the bytes stay in the file.
// - UploadFile writes a temporary file beside the target and renames it over the target once all
//   bytes arrived, so a failed upload leaves the old file whole. The upload stream is lent for
//   the call: the service reads it and never releases it (the DAV service that serves this one
//   releases its own reference afterwards). UploadPartialFile writes `len` bytes of the stream (-1:
//   all of it) at `pos` into the file, making the file if missing and extending it past its end.
// - Browse depth: 0 the resource alone, 1 with its children, n with n levels, any negative
//   number (-1) every level. The resource carries the standard properties (display name, content
//   length, last modified, creation date, resource type, content type, etag; length and type for
//   files only) and its custom ones. The filtered Browse lists only descendants changed after
//   `lastModificationSince` (ISO 8601 "2026-12-12T16:00:00Z" or RFC 1123 "Sat, 12 Dec 2026
//   16:00:00 GMT"; empty: no filter), keeping the folders that lead to them, with only the
//   listed property types (Custom: the custom ones; none listed: all).
// - Custom properties live in a sidecar file (FolderPath::kReservedPrefix + "-properties") in the
//   root, which no URI reaches and no listing shows; they follow moves and copies, go with
//   deletes and survive a new service on the same folder. Standard properties are computed from
//   the file system and refused for setting or deleting with AccessDenied.
// - CopyRemote throws NotSupported: a folder on this machine cannot put files on another
//   device; the core's DAV client of that device can.
// - CancelPendingOperations does nothing: every operation runs to its end on the caller's
//   thread, so none is pending when another call could name it; streams handed out are the
//   caller's to release.
// - Every change (upload, partial upload, delete, new folder, move: source and target, copy:
//   target, property set or deleted) is reported to every registered listener with the resource
//   as it is afterwards (a deleted one: its URI only), the device id without text. Listeners are
//   called with no lock held (ChangeListenerSet).
//
// Ownership: the host owns it; Dispose() deletes it. It must outlive every DAV service made from
// it and every call into it. Streams it hands out keep their own file handles and may outlive it.
// Thread-safe: m_Mutex serialises the changes of the tree and guards the property store; it is
// never held while a caller's stream is read or a listener is called.
class FolderFileService final : public IDAVFileService {
public:
    // A service over `root`, which must be an existing folder (VXException NotFound when it is
    // missing, InvalidArgument when it is not a folder).
    static FolderFileService* Create(const std::filesystem::path& root);

    // The folder served, as a canonical path.
    const std::filesystem::path& Root() const { return m_root; }

    void VX_STDCALL Dispose() override;
    IStream* VX_STDCALL DownloadFile(const VXString& uri, long long pos, long long len) override;
    void VX_STDCALL UploadPartialFile(const VXString& uri, IStream* data, long long pos,
                                      long long len) override;
    void VX_STDCALL UploadFile(const VXString& uri, IStream* data) override;
    void VX_STDCALL Delete(const VXString& uri) override;
    void VX_STDCALL CreateDir(const VXString& uri) override;
    void VX_STDCALL Move(const VXString& srcUri, const VXString& destUri, bool bOverwrite) override;
    void VX_STDCALL Copy(const VXString& srcUri, const VXString& destUri, bool bOverwrite) override;
    void VX_STDCALL CopyRemote(const VXString& srcUri, const VXString& destUri,
                               const VXString& destDeviceID, bool bOverwrite) override;
    IDAVResource* VX_STDCALL Browse(const VXString& uri, int depth) override;
    IDAVResource* VX_STDCALL Browse(const VXString& uri, const VXString& lastModificationSince,
                                    int depth, const DAVPropertyTypes* inlcudedProperties,
                                    int nProperties) override;
    VXArray<IDAVProperty*> VX_STDCALL GetAdvPropertyNames(const VXString& uri) override;
    IDAVResource* VX_STDCALL QueryAdvProperties(const VXString& uri, DAVPropertyTypes* props,
                                                int nProps) override;
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty** props,
                                int nProperties) override;
    void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty* prop) override;
    void VX_STDCALL DeleteProperty(const VXString& uri, IDAVProperty** removeProps,
                                   int nProperties) override;
    void VX_STDCALL RegisterDAVChangeListener(IDAVChangeListener* listener) override;
    void VX_STDCALL UnregisterDAVChangeListener(IDAVChangeListener* listener) override;
    void VX_STDCALL CancelPendingOperations(DAVFileServiceMethodType methodType) override;

private:
    struct Selection;  // which properties a description carries, and the change filter

    explicit FolderFileService(std::filesystem::path root);
    ~FolderFileService() = default;

    // The path of `p` on disk; the root without a trailing separator, which Windows' stat refuses.
    std::filesystem::path Full(const FolderPath& p) const {
        return p.IsRoot() ? m_root : m_root / p.Relative();
    }
    // What is at `p` (not_found when nothing): refuses, with AccessDenied, a path that passes
    // through a symbolic link or resolves outside the root.
    std::filesystem::file_type Inspect(const FolderPath& p, const std::string& op) const;
    // The resource at `p` (which exists) with `levels` levels of children (negative: all).
    DAVResourceValue Describe(const FolderPath& p, int levels, const Selection& selection) const;
    // The same into `out`; a URI already set in `out` (a listing's child) is kept. False when
    // `p` went meanwhile, or when a filtered listing finds nothing changed there.
    bool DescribeInto(const FolderPath& p, int levels, const Selection& selection,
                      DAVResourceValue& out) const;
    // Copies the tree at `from` to `to` (nothing there yet), leaving out links and reserved names.
    void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) const;
    // A free reserved name for a temporary file or folder beside `target`.
    std::filesystem::path TempBeside(const std::filesystem::path& target) const;
    void MoveOrCopy(const VXString& srcUri, const VXString& destUri, bool bOverwrite, bool move);
    // Tells the listeners about `p`: its resource now, or its URI alone when it is gone.
    void Report(const FolderPath& p, bool folderIfGone = false);

    const std::filesystem::path m_root;
    mutable std::mutex m_Mutex;  // serialises tree changes; guards m_store
    PropertyStore m_store;
    ChangeListenerSet m_listeners;
    mutable std::atomic<unsigned> m_tempCounter{0};  // numbers temporary names
};

}  // namespace Vixora::HostKit
