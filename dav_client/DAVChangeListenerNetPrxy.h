// DAVChangeListenerNetPrxy: a host's DAV change listener as the core sees it.
#pragma once

#include "api/IDAVChangeListener.h"
#include "core/IDAVChangeListener.h"
#include "facade/DetachableListener.h"
#include "runtime/IDisposable.h"

namespace Vixora::DAVClient {

// Registered with a core DAV client for one native listener, which it never owns. Each change
// with a resource is delivered under the proxy's mutex (DetachableListener) on the core's
// thread, with a new resource wrapper that the listener then owns; a change without resource
// reaches nobody and takes no lock. The listener's own failure passes to the core untranslated.
// The client proxy resets it after unregistering it; the core's disposal cuts it off as well,
// without waiting for a delivery under way.
class DAVChangeListenerNetPrxy final
    : public Core::IDAVChangeListener,
      public vxrt::IDisposable,
      public Facade::DetachableListener<Vixora::IDAVChangeListener> {
public:
    explicit DAVChangeListenerNetPrxy(Vixora::IDAVChangeListener* listener) noexcept;
    ~DAVChangeListenerNetPrxy() override;

    void OnObjectsChanged(vxrt::String deviceId, vxrt::Ref<Core::IDAVResource> resource) override;

    void Dispose() override;
};

}  // namespace Vixora::DAVClient
