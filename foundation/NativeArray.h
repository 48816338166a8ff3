// Builds the VXArrays that the bridge hands to native callers.
#pragma once

#include <memory>
#include <new>

#include "api/VXArray.h"
#include "foundation/RecordArrayContainer.h"

namespace Vixora::Foundation {

// Every array the bridge returns is made here: an empty source gives an array without container;
// otherwise the storage is filled on the calling thread and the caller receives the only reference.
class NativeArray {
public:
    // n default-constructed records in one block with their container; fill(i, slot) sets
    // slot i in place. A fill that throws releases the array and every record in it.
    template <class T, class Fill>
    static VXArray<T> OfRecords(int n, Fill&& fill) {
        if (n <= 0) {
            return VXArray<T>();
        }
        VXArray<T> local(RecordArrayContainer<T>::New(n));
        T* const items = &local[0];
        for (int i = 0; i < n; ++i) {
            fill(i, items[i]);
        }
        return local;
    }

    // The same into `slot` (a record's member): what it held is released and the new array is
    // made in its place, so no second handle is counted and released. A fill that throws leaves
    // the records made so far in `slot`, for its owner to release; n <= 0 leaves it as it was.
    template <class T, class Fill>
    static void OfRecordsInto(VXArray<T>& slot, int n, Fill&& fill) {
        if (n <= 0) {
            return;
        }
        RecordArrayContainer<T>* const container = RecordArrayContainer<T>::New(n);
        slot.~VXArray<T>();
        ::new (static_cast<void*>(&slot)) VXArray<T>(container);
        T* const items = container->get();
        for (int i = 0; i < n; ++i) {
            fill(i, items[i]);
        }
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
