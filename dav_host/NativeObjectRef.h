// NativeObjectRef: the native object behind a core-side DAV proxy, and who ends it.
#pragma once

#include <utility>

#include "api/VXArray.h"
#include "runtime/Exception.h"
#include "runtime/Throw.h"

namespace Vixora::DAVHost {

// I is a native interface whose slot 0 is Dispose(). Either the proxy owns the object (it is
// disposed with the proxy when `takeOwnership` says so), or the object is an element of a native
// array: then a copy of the array's handle keeps the element alive for as long as the proxy holds
// it, and only the array's container disposes the element. Dispose() ends the link once; later
// use raises ObjectDisposedException, use of a null object NullReferenceException, never a crash.
// No lock: Dispose must not race with other calls on the same proxy.
template <class I>
class NativeObjectRef {
public:
    NativeObjectRef(I* p, bool takeOwnership) : m_p(p), m_takeOwnership(takeOwnership) {}
    NativeObjectRef(I* element, const VXArray<I*>& array)
        : m_p(element), m_takeOwnership(false), m_array(array) {}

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
        if (m_takeOwnership && p != nullptr) {
            p->Dispose();
        }
    }

private:
    I* m_p;
    bool m_takeOwnership;
    bool m_disposed = false;
    VXArray<I*> m_array;  // the element's array; empty for a proxy over a single object
};

}  // namespace Vixora::DAVHost
