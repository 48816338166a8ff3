// DAVFileServiceCppPrxy: a core DAV client as a native IDAVFileService; and CreateDACClient.
#pragma once

#include <map>

#include "api/IDAVChangeListener.h"
#include "api/IDAVFileService.h"
#include "api/VXChar.h"
#include "api/VXString.h"
#include "core/IDAVFileService.h"
#include "dav_client/DAVChangeListenerNetPrxy.h"
#include "platform/CallingConvention.h"
#include "platform/RecursiveMutex.h"
#include "runtime/Ref.h"

namespace Vixora::DAVClient {

// Forwards every operation to one core DAV client, which it keeps alive through a strong handle
// and never disposes, converting on the way; every operation runs in the bridged-call frame and
// returns nothing when it fails. Streams, resources and property arrays obtained from it hold
// their own core handles and outlive it.
//
// Bad input is refused with VXException (InvalidArgument) before the core is called: a negative
// count, a null list with a count above 0, a null property.
//
// Locking: m_Mutex guards m_listeners and is held across the core's register and unregister
// calls, never together with a listener proxy's mutex: an unregistered proxy is reset after
// m_Mutex is released. No other operation takes a lock. Destruction drops the map without
// unregistering or resetting the proxies in it; hosts unregister their listeners first.
//
// Virtual slots: the nineteen of IDAVFileService, the destructor, then GetManagedInstance.
class DAVFileServiceCppPrxy final : public IDAVFileService {
public:
    // Over `srv`, for the device `deviceid` (null: no device id, and downloads carry no name).
    DAVFileServiceCppPrxy(const VXChar* deviceid, vxrt::Ref<Core::IDAVFileService> srv);

    DAVFileServiceCppPrxy(const DAVFileServiceCppPrxy&) = delete;
    DAVFileServiceCppPrxy& operator=(const DAVFileServiceCppPrxy&) = delete;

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
    void VX_STDCALL RegisterDAVChangeListener(Vixora::IDAVChangeListener* listener) override;
    void VX_STDCALL UnregisterDAVChangeListener(Vixora::IDAVChangeListener* listener) override;
    void VX_STDCALL CancelPendingOperations(DAVFileServiceMethodType methodType) override;

    // After the interface's last slot. Releases the map, the device id and the core handle.
    virtual ~DAVFileServiceCppPrxy();

    // The core client behind this proxy, for the core object's active-client calls.
    virtual vxrt::Ref<Core::IDAVFileService> VX_STDCALL GetManagedInstance();

    // `service` as this library's own client, or null when it is null or another implementation.
    static DAVFileServiceCppPrxy* FromInterface(IDAVFileService* service) noexcept;

private:
    vxrt::Ref<Core::IDAVFileService> m_coreService;
    VXString m_deviceId;  // may hold no text
    std::map<Vixora::IDAVChangeListener*, vxrt::Ref<DAVChangeListenerNetPrxy>> m_listeners;
    Platform::RecursiveMutex m_Mutex;  // guards m_listeners; see the class comment
};

}  // namespace Vixora::DAVClient
