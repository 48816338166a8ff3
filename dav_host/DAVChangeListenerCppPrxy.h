// DAVChangeListenerCppPrxy: a core DAV change listener as a native IDAVChangeListener.
#pragma once

#include "api/IDAVChangeListener.h"
#include "api/IDAVResource.h"
#include "api/VXString.h"
#include "core/IDAVChangeListener.h"
#include "platform/CallingConvention.h"
#include "runtime/Ref.h"

namespace Vixora::DAVHost {

// What a host's file service calls to report changes to a listener that the core registered with
// it. Keeps the core listener alive through a strong handle and never disposes it. The change
// registry (DAVChangeListenerRegistry) makes, owns and destroys these objects; a host never ends
// one, it only stops calling it once its own unregistration has returned. No lock: deliveries may
// come on any thread, concurrently.
//
// Virtual slots: OnObjectsChanged, the destructor (two entries on the Itanium ABI), Dispose.
class DAVChangeListenerCppPrxy final : public IDAVChangeListener {
public:
    explicit DAVChangeListenerCppPrxy(vxrt::Ref<Core::IDAVChangeListener> coreListener) noexcept;

    DAVChangeListenerCppPrxy(const DAVChangeListenerCppPrxy&) = delete;
    DAVChangeListenerCppPrxy& operator=(const DAVChangeListenerCppPrxy&) = delete;

    // Hands the change to the core listener in the bridged-call frame: the device id as its text
    // (the empty text for a string without one) and a new resource proxy that owns `pResource`
    // (a null resource gives a proxy whose members raise NullReferenceException). The proxy is
    // the core's once the core listener has returned normally; when the core listener fails, or
    // the change cannot be handed over, it is disposed here, so the native resource is ended
    // either way. A core failure reaches the caller as VXException.
    void VX_STDCALL OnObjectsChanged(const VXString& deviceId, IDAVResource* pResource) override;

    // Releases the handle on the core listener only.
    virtual ~DAVChangeListenerCppPrxy();
    // Deletes the object. The registry never calls it; it is the class's own slot, behind the
    // destructor, out of reach through IDAVChangeListener.
    virtual void VX_STDCALL Dispose();

    const vxrt::Ref<Core::IDAVChangeListener>& CoreListener() const noexcept {
        return m_coreListener;
    }

private:
    vxrt::Ref<Core::IDAVChangeListener> m_coreListener;
};

}  // namespace Vixora::DAVHost
