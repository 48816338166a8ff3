// A container of interface pointers whose elements it disposes.
#pragma once

#include "api/VXArrayDataContainer.h"
#include "platform/RefCount.h"

namespace Vixora {

// T is a pointer to an interface whose slot 0 is Dispose(). The container holds the right to
// dispose every element: the last Release disposes each stored element once, in index order,
// then frees the pointer array and itself. Empty (null) slots are skipped, so an array whose
// filling stopped part-way disposes only the elements already stored.
template <class T>
class VXArrayInterfaceContainer : public VXArrayDataContainer<T> {
public:
    // Takes over `p`, an array of `size` pointers from new[]; the count starts at 1.
    VXArrayInterfaceContainer(T* p, int size) : m_refCount(1), m_size(size), m_items(p) {}

    long VX_STDCALL AddRef() override { return m_refCount.Increment(); }

    long VX_STDCALL Release() override {
        const long count = m_refCount.Decrement();
        if (count <= 0) {
            if (m_items != nullptr) {
                for (int i = 0; i < m_size; ++i) {
                    if (m_items[i] != nullptr) {
                        m_items[i]->Dispose();
                    }
                }
            }
            delete[] m_items;
            m_items = nullptr;
            delete this;
        }
        return count;
    }

    T* VX_STDCALL get() const override { return m_items; }
    int VX_STDCALL size() const override { return m_size; }

    // Frees nothing: all freeing happens in Release.
    virtual ~VXArrayInterfaceContainer() = default;

private:
    Platform::RefCount m_refCount;
    int m_size;
    T* m_items;
};

}  // namespace Vixora
