// ProxyArray: arrays of element proxies, core to native and native to core.
#pragma once

#include "api/VXArray.h"
#include "foundation/NativeArray.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"

namespace Vixora::Foundation {

// The one helper that wraps each element of an array in a proxy, for both directions. Elements
// keep their order.
class ProxyArray {
public:
    // A native array with one new Proxy(element) per element of a core array, which the native
    // array's container owns; a null or empty core array gives an array without container. The
    // array is filled by NativeArray::OfInterfaces, so a failure part-way disposes exactly the
    // proxies already made.
    template <class NativeI, class Proxy, class CoreElement>
    static VXArray<NativeI*> ToNative(const vxrt::Array<CoreElement>& elements) {
        if (elements.IsNull()) {
            return VXArray<NativeI*>();
        }
        return NativeArray::OfInterfaces<NativeI>(
            elements.Length(), [&](int i) -> NativeI* { return new Proxy(elements[i]); });
    }

    // A core array with one new Proxy(element, elements) per element of a native array; never
    // null, and empty for an array without container. Each proxy keeps its own copy of the
    // native array's handle and never disposes its element, so the elements stay valid while the
    // core holds any of them, whether or not the native side keeps the array; a failure part-way
    // drops the proxies already made and disposes nothing.
    template <class CoreI, class Proxy, class NativeI>
    static vxrt::Array<vxrt::Ref<CoreI>> ToCore(const VXArray<NativeI*>& elements) {
        const int n = elements.GetCount();
        auto result = vxrt::Array<vxrt::Ref<CoreI>>::New(n);
        for (int i = 0; i < n; ++i) {
            result[i] = vxrt::New<Proxy>(elements.Get(i), elements);
        }
        return result;
    }
};

}  // namespace Vixora::Foundation
