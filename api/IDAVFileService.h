// IDAVFileService: a DAV file service (a client of another device's files, or a host's own
// service that the core serves); and the factories CreateDACClient and CreateDAVService.
#pragma once

#include "api/DAVFileServiceMethodType.h"
#include "api/DAVPropertyTypes.h"
#include "api/IDAVChangeListener.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/IDisposable.h"
#include "api/IVXCore.h"
#include "api/IVXService.h"
#include "api/VXArray.h"
#include "api/VXChar.h"
#include "api/VXString.h"
#include "platform/CallingConvention.h"
#include "platform/Com.h"

namespace Vixora {

// No virtual destructor: an object is ended only through Dispose(). The slot order is part of
// the ABI (the array form of SetProperty before the single form). A client of the library
// reports every failure as VXException and returns nothing then. Byte ranges (pos, len) are
// signed 64-bit; URIs, depths and time texts are in the core's formats.
//
// What crosses: the caller owns the IStream from DownloadFile (one reference, ended with
// Release) and the resources from Browse and QueryAdvProperties (Dispose). The elements of the
// array from GetAdvPropertyNames belong to the array. Properties passed in stay the caller's.
// UploadFile releases the caller's stream reference once after a successful upload and never
// after a failed one; after UploadPartialFile the caller still holds its reference and releases it
// itself. Registered listeners stay the caller's.
//
// A host's own service (served through CreateDAVService) receives each upload stream lent for
// the call: it reads it and does not release it (AddRef keeps it beyond the call).
class IDAVFileService : public IDisposable {
public:
    virtual IStream* VX_STDCALL DownloadFile(const VXString& uri, long long pos, long long len) = 0;
    virtual void VX_STDCALL UploadPartialFile(const VXString& uri, IStream* data, long long pos,
                                              long long len) = 0;
    virtual void VX_STDCALL UploadFile(const VXString& uri, IStream* data) = 0;
    virtual void VX_STDCALL Delete(const VXString& uri) = 0;
    virtual void VX_STDCALL CreateDir(const VXString& uri) = 0;
    virtual void VX_STDCALL Move(const VXString& srcUri, const VXString& destUri,
                                 bool bOverwrite) = 0;
    virtual void VX_STDCALL Copy(const VXString& srcUri, const VXString& destUri,
                                 bool bOverwrite) = 0;
    virtual void VX_STDCALL CopyRemote(const VXString& srcUri, const VXString& destUri,
                                       const VXString& destDeviceID, bool bOverwrite) = 0;
    // The second Browse lists only resources changed since `lastModificationSince`, with the
    // listed properties; a count of 0 reads no list.
    VX_VIRTUAL_OVERLOADS(
        (virtual IDAVResource * VX_STDCALL Browse(const VXString& uri, int depth) = 0),
        (virtual IDAVResource * VX_STDCALL Browse(const VXString& uri,
                                                  const VXString& lastModificationSince, int depth,
                                                  const DAVPropertyTypes* inlcudedProperties,
                                                  int nProperties) = 0));
    virtual VXArray<IDAVProperty*> VX_STDCALL GetAdvPropertyNames(const VXString& uri) = 0;
    virtual IDAVResource* VX_STDCALL QueryAdvProperties(const VXString& uri,
                                                        DAVPropertyTypes* props, int nProps) = 0;
    VX_VIRTUAL_OVERLOADS(
        (virtual void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty** props,
                                             int nProperties) = 0),
        (virtual void VX_STDCALL SetProperty(const VXString& uri, IDAVProperty* prop) = 0));
    virtual void VX_STDCALL DeleteProperty(const VXString& uri, IDAVProperty** removeProps,
                                           int nProperties) = 0;
    virtual void VX_STDCALL RegisterDAVChangeListener(IDAVChangeListener* listener) = 0;
    virtual void VX_STDCALL UnregisterDAVChangeListener(IDAVChangeListener* listener) = 0;
    virtual void VX_STDCALL CancelPendingOperations(DAVFileServiceMethodType methodType) = 0;

protected:
    ~IDAVFileService() = default;
};

}  // namespace Vixora

// A DAV client of the file service of device `deviceid` (null is the empty id) in `partition`
// (null is the empty partition), reached through `core`. Returns null, without asking the core,
// when `core` is null or was not made by CreateVXCore. The caller owns the result. Failures
// arrive as VXException.
VX_API Vixora::IDAVFileService* VX_CDECL CreateDACClient(const Vixora::VXChar* deviceid,
                                                         Vixora::IVXCore* core,
                                                         const Vixora::VXChar* partition);

// A core service that serves the host's file service `p` to peers, to be handed to the core in
// StartupParams::services. `p` stays the host's and must outlive the service; the caller owns
// the result. Failures, a null `p` among them, arrive as VXException.
VX_API Vixora::IVXService* VX_CDECL CreateDAVService(Vixora::IDAVFileService* p);
