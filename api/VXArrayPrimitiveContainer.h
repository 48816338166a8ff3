// A container of value elements (records, enumerations).
#pragma once

#include <atomic>
#include <cstdint>

#include "api/VXArrayDataContainer.h"

namespace Vixora {

// Owns `m_items`, allocated with new[]; the last Release runs every element's destructor with
// delete[] and deletes the container. The count changes atomically, so handles sharing one
// container may be copied and destroyed on different threads.
template <class T>
class VXArrayPrimitiveContainer : public VXArrayDataContainer<T> {
public:
    // Takes over `p`, an array of `size` elements from new[]; the count starts at 1.
    VXArrayPrimitiveContainer(T* p, int size) : m_refCount(1), m_size(size), m_items(p) {}

    long VX_STDCALL AddRef() override { return m_refCount.fetch_add(1) + 1; }

    long VX_STDCALL Release() override {
        const long count = m_refCount.fetch_sub(1) - 1;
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
    std::atomic<std::int32_t> m_refCount;
    int m_size;
    T* m_items;
};

}  // namespace Vixora
