// NativeObjectRef: the native object behind a core-side proxy, and who ends it.
#pragma once

#include <utility>

#include "api/VXArray.h"
#include "runtime/Exception.h"
#include "runtime/Throw.h"

namespace Vixora::Foundation {

// The one holder of a native object that may be null or disposed. Get() answers the object, or
// raises ObjectDisposedException once the proxy is disposed and NullReferenceException over no
// object: a core-side proxy never dereferences a null native pointer, and never crashes.
//
// Who ends the object: a borrowed object (listeners, credentials, a host's file service) stays
// its owner's and is never disposed here. A disposable object (slot 0 Dispose()) is either owned
// (disposed with the proxy when `takeOwnership` says so) or an element of a native array: then a
// copy of the array's handle keeps the element alive for as long as the proxy holds it, and only
// the array's container disposes the element. Dispose() ends the link once.
//
// No lock: Dispose must not race with other calls on the same proxy.
template <class I>
class NativeObjectRef {
    static constexpr bool kDisposable = requires(I * p) { p->Dispose(); };

public:
    // A borrowed object.
    explicit NativeObjectRef(I* p) noexcept : m_p(p) {}
    // A disposable object, owned or not.
    NativeObjectRef(I* p, bool takeOwnership) noexcept requires kDisposable
        : m_p(p),
          m_takeOwnership(takeOwnership) {}
    // One element of a native array, kept alive by a copy of the array's handle.
    NativeObjectRef(I* element, const VXArray<I*>& array) requires kDisposable : m_p(element),
                                                                                 m_array(array) {}

    NativeObjectRef(const NativeObjectRef&) = delete;
    NativeObjectRef& operator=(const NativeObjectRef&) = delete;

    // The object to call.
    I* Get() const {
        if (m_disposed) {
            throw vxrt::ObjectDisposedException();
        }
        if (m_p == nullptr) {
            vxrt::ThrowNullReference();
        }
        return m_p;
    }

    // Disposes an owned object, or drops the copy of the array's handle, which may end the
    // element. A second call does nothing.
    void Dispose() {
        if (m_disposed) {
            return;
        }
        m_disposed = true;
        I* const p = std::exchange(m_p, nullptr);
        m_array = VXArray<I*>();
        if constexpr (kDisposable) {
            if (m_takeOwnership && p != nullptr) {
                p->Dispose();
            }
        }
    }

private:
    I* m_p;
    bool m_takeOwnership = false;
    bool m_disposed = false;
    VXArray<I*> m_array;  // the element's array; empty for a proxy over a single object
};

}  // namespace Vixora::Foundation
