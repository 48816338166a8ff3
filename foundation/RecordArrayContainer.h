// RecordArrayContainer: the bridge's container of records, the records in the container's block.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

#include "api/VXArrayDataContainer.h"
#include "foundation/ModuleAllocator.h"
#include "platform/CallingConvention.h"
#include "platform/RefCount.h"

namespace Vixora::Foundation {

// A container of `size` default-constructed records that lives in one block with them: one
// allocation and one free per array, where a container and a separate element array would take
// two of each. Hosts see it only through VXArrayDataContainer, so its layout is the bridge's own.
// The block is a module-allocator block, so a record converted together with its array (a
// device's services) can take the array from the record's shared block (see Bytes).
// The count changes atomically, so handles sharing one container may be copied and destroyed on
// different threads; the last Release destroys the records and frees the block.
template <class T>
class RecordArrayContainer final : public VXArrayDataContainer<T> {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    // A new container holding the only reference (count 1), for a VXArray to adopt. Throws
    // std::bad_alloc, or what a record's constructor throws, leaving nothing behind.
    static RecordArrayContainer* New(int size) {
        const std::size_t bytes = Bytes(size);
        if (size < 0 || bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw std::bad_alloc();
        }
        void* block = ModuleAllocator::Allocate(static_cast<int>(bytes));
        T* const items = reinterpret_cast<T*>(static_cast<char*>(block) + ItemsOffset());
        int made = 0;
        try {
            for (; made < size; ++made) {
                ::new (static_cast<void*>(items + made)) T();
            }
        } catch (...) {
            Destroy(items, made);
            ModuleAllocator::Free(block);
            throw;
        }
        return ::new (block) RecordArrayContainer(size);
    }

    long VX_STDCALL AddRef() override { return m_refCount.Increment(); }

    long VX_STDCALL Release() override {
        // The only holder ends the container without an interlocked operation: no other thread
        // holds a handle through which it could add one.
        const long count = m_refCount.Get() == 1 ? 0 : m_refCount.Decrement();
        if (count <= 0) {
            Destroy(get(), m_size);
            this->~RecordArrayContainer();
            ModuleAllocator::Free(static_cast<void*>(this));
        }
        return count;
    }

    // The bytes of the block that New(size) asks for.
    static constexpr std::size_t Bytes(int size) {
        return ItemsOffset() + static_cast<std::size_t>(size < 0 ? 0 : size) * sizeof(T);
    }

    T* VX_STDCALL get() const override {
        return reinterpret_cast<T*>(
            reinterpret_cast<char*>(const_cast<RecordArrayContainer*>(this)) + ItemsOffset());
    }
    int VX_STDCALL size() const override { return m_size; }

private:
    explicit RecordArrayContainer(int size) noexcept : m_refCount(1), m_size(size) {}
    ~RecordArrayContainer() = default;

    // The records start at the first offset past the container that suits their alignment.
    static constexpr std::size_t ItemsOffset() {
        return (sizeof(RecordArrayContainer) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    static void Destroy(T* items, int count) noexcept {
        while (count > 0) {
            items[--count].~T();
        }
    }

    Platform::RefCount m_refCount;
    int m_size;
};

}  // namespace Vixora::Foundation
