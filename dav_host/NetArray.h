// Builds the core arrays of element proxies over the arrays that native objects return.
#pragma once

#include "api/VXArray.h"
#include "runtime/Array.h"
#include "runtime/Ref.h"

namespace Vixora::DAVHost {

class NetArray {
public:
    // A core array with one new Proxy(element, elements) per element, in the native order; never
    // null, and empty for an array without container. Each proxy keeps its own copy of the
    // handle, so the elements stay valid while the core holds any of them, whether or not the
    // native side keeps the array.
    template <class CoreI, class Proxy, class NativeI>
    static vxrt::Array<vxrt::Ref<CoreI>> Of(const VXArray<NativeI*>& elements) {
        const int n = elements.GetCount();
        auto result = vxrt::Array<vxrt::Ref<CoreI>>::New(n);
        for (int i = 0; i < n; ++i) {
            result[i] = vxrt::New<Proxy>(elements.Get(i), elements);
        }
        return result;
    }
};

}  // namespace Vixora::DAVHost
