// Builds the VXArrays that the bridge hands to native callers.
#pragma once

#include <memory>

#include "api/VXArray.h"

namespace Vixora::Foundation {

// Every array the bridge returns is made here: an empty source gives an array without container;
// otherwise the storage is filled on the calling thread and the caller receives the only reference.
class NativeArray {
public:
    // n default-constructed records in a primitive container; fill(i, slot) sets slot i.
    template <class T, class Fill>
    static VXArray<T> OfRecords(int n, Fill&& fill) {
        if (n <= 0) {
            return VXArray<T>();
        }
        std::unique_ptr<T[]> items(new T[static_cast<unsigned>(n)]);
        VXArray<T> local(new VXArrayPrimitiveContainer<T>(items.get(), n));
        items.release();
        for (int i = 0; i < n; ++i) {
            fill(i, local[i]);
        }
        return local;
    }

    // n interface pointers in an interface container; make(i) returns a new object for slot i,
    // which the container then owns. Slots start empty, so a failure part-way through disposes
    // exactly the objects already stored.
    template <class I, class Make>
    static VXArray<I*> OfInterfaces(int n, Make&& make) {
        if (n <= 0) {
            return VXArray<I*>();
        }
        std::unique_ptr<I*[]> items(new I*[static_cast<unsigned>(n)]());
        VXArray<I*> local(new VXArrayInterfaceContainer<I*>(items.get(), n));
        items.release();
        for (int i = 0; i < n; ++i) {
            local[i] = make(i);
        }
        return local;
    }
};

}  // namespace Vixora::Foundation
