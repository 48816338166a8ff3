// VXArray<T>: the sequence type of the native API, a handle on a shared container.
#pragma once

#include <cstddef>

#include "api/VXArrayDataContainer.h"
#include "api/VXArrayInterfaceContainer.h"
#include "api/VXArrayPrimitiveContainer.h"

namespace Vixora {

// One pointer to a reference-counted container; copies share the container and never copy
// elements. Without a container the array is empty and owns nothing. The destructor, GetCount
// and Get are virtual, in that slot order (ordinary member-function convention).
template <class T>
class VXArray {
public:
    VXArray() : m_data(nullptr) {}
    // Adopts the reference that the container's constructor created: no AddRef.
    VXArray(VXArrayDataContainer<T>* data) : m_data(data) {}
    VXArray(const VXArray& r) : m_data(r.m_data) {
        if (m_data != nullptr) {
            m_data->AddRef();
        }
    }

    VXArray& operator=(const VXArray& r) {
        if (this != &r) {
            // Take the new reference first, so that assigning between two handles of one
            // container never lets its count touch zero. `r` is read before the release: it may
            // live inside an element of the container that the release destroys.
            VXArrayDataContainer<T>* data = r.m_data;
            if (data != nullptr) {
                data->AddRef();
            }
            if (m_data != nullptr) {
                m_data->Release();
            }
            m_data = data;
        }
        return *this;
    }

    virtual ~VXArray() {
        if (m_data != nullptr) {
            m_data->Release();
        }
    }

    virtual int GetCount() const { return m_data == nullptr ? 0 : m_data->size(); }

    // Element `idx`, writable and seen through every handle of the container. The caller keeps
    // 0 <= idx < GetCount().
    virtual T& Get(int idx) const { return m_data->get()[idx]; }

    T& operator[](int i) const { return Get(i); }

private:
    VXArrayDataContainer<T>* m_data;
};

}  // namespace Vixora
