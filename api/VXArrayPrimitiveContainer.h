// A container of value elements (records, enumerations).
#pragma once

#include "api/VXArrayDataContainer.h"
#include "platform/RefCount.h"

namespace Vixora {

// Owns `m_items`, allocated with new[]; the last Release runs every element's destructor with
// delete[] and deletes the container. The count changes atomically, so handles sharing one
// container may be copied and destroyed on different threads.
template <class T>
class VXArrayPrimitiveContainer : public VXArrayDataContainer<T> {
public:
    // Takes over `p`, an array of `size` elements from new[]; the count starts at 1.
    VXArrayPrimitiveContainer(T* p, int size) : m_refCount(1), m_size(size), m_items(p) {}

    long VX_STDCALL AddRef() override { return m_refCount.Increment(); }

    long VX_STDCALL Release() override {
        const long count = m_refCount.Decrement();
        if (count <= 0) {
            delete[] m_items;
            m_items = nullptr;
            delete this;
        }
        return count;
    }

    T* VX_STDCALL get() const override { return m_items; }
    int VX_STDCALL size() const override { return m_size; }

    // Frees nothing: all freeing happens in Release.
    virtual ~VXArrayPrimitiveContainer() = default;

private:
    Platform::RefCount m_refCount;
    int m_size;
    T* m_items;
};

}  // namespace Vixora
