// Reads objects the way another module's compiled code does: through the virtual table and the
// data words behind it, so ABI tests can call a slot by number and check what a handle holds.
#pragma once

#include <cstring>

#include "api/VXArray.h"

namespace Vixora::Testing {

// Slot `index` of the virtual table of `object`, as a function pointer of type Fn. The caller
// picks Fn with the calling convention the slot must have; a mismatch crashes on 32-bit x86.
template <class Fn>
Fn Slot(const void* object, int index) {
    void* const* table = nullptr;
    std::memcpy(&table, object, sizeof(table));
    Fn fn = nullptr;
    std::memcpy(&fn, &table[index], sizeof(fn));
    return fn;
}

// The container pointer that a VXArray handle holds right after its virtual-table pointer.
template <class T>
VXArrayDataContainer<T>* ContainerOf(const VXArray<T>& array) {
    VXArrayDataContainer<T>* data = nullptr;
    std::memcpy(&data, reinterpret_cast<const char*>(&array) + sizeof(void*), sizeof(data));
    return data;
}

// The reference count of a container, read by taking and dropping one reference.
template <class T>
long RefCountOf(VXArrayDataContainer<T>* data) {
    const long count = data->AddRef() - 1;
    data->Release();
    return count;
}

}  // namespace Vixora::Testing
