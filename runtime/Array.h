// The runtime's array: fixed length, possibly null, bounds-checked, shared by reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Throw.h"

namespace vxrt {

// A possibly-null reference to a fixed-length array. Copies share the elements. Reading the length
// or an element of a null array throws NullReferenceException; an index outside the array throws
// IndexOutOfRangeException. Elements of reference type (Ref, String) may be null.
template <class T>
class Array {
public:
    Array() noexcept = default;  // null
    Array(std::nullptr_t) noexcept {}
    Array(std::initializer_list<T> items)
        : m_items(std::make_shared<Storage>(items.begin(), items.end())) {}

    // A new array of `length` default elements (null references, zero numbers).
    static Array New(std::int32_t length) {
        CheckLength(length);
        Array a;
        a.m_items = std::make_shared<Storage>(static_cast<std::size_t>(length), T{});
        return a;
    }

    // A new array of `length` numbers whose values are left as the memory held them: for a
    // buffer that is written before it is read (a transfer buffer), which need not be zeroed.
    static Array NewUninitialized(std::int32_t length) {
        static_assert(std::is_arithmetic_v<T>, "only numbers may start without a value");
        CheckLength(length);
        Array a;
        a.m_items = std::make_shared<Storage>(static_cast<std::size_t>(length));
        return a;
    }

    bool IsNull() const noexcept { return !m_items; }
    std::int32_t Length() const { return static_cast<std::int32_t>(Items().size()); }

    T& operator[](std::int32_t index) const { return *AddressOf(index); }

    // Address of element `index`, bounds-checked; the element stays in place while any handle
    // lives.
    T* AddressOf(std::int32_t index) const {
        Storage& items = Items();
        if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
            ThrowIndexOutOfRange();
        }
        return items.data() + index;
    }

    friend bool operator==(const Array& a, const Array& b) noexcept {
        return a.m_items == b.m_items;
    }

private:
    // std::vector<bool> is not an array of elements; the runtime has no bool arrays.
    static_assert(!std::is_same_v<T, bool>, "use Array<std::uint8_t> for flags");

    // Constructs elements made without a value by default-initialisation, which leaves numbers
    // as they are: New passes a value, NewUninitialized does not.
    template <class U>
    struct DefaultInitAllocator : std::allocator<U> {
        template <class V>
        struct rebind {
            using other = DefaultInitAllocator<V>;
        };
        DefaultInitAllocator() noexcept = default;
        template <class V>
        DefaultInitAllocator(const DefaultInitAllocator<V>&) noexcept {}
        template <class V>
        void construct(V* p) noexcept(std::is_nothrow_default_constructible_v<V>) {
            ::new (static_cast<void*>(p)) V;
        }
        template <class V, class... Args>
        void construct(V* p, Args&&... args) {
            ::new (static_cast<void*>(p)) V(std::forward<Args>(args)...);
        }
    };
    using Storage = std::vector<T, DefaultInitAllocator<T>>;

    static void CheckLength(std::int32_t length) {
        if (length < 0) {
            ThrowArgument(u"An array length must not be negative.");
        }
    }

    Storage& Items() const {
        if (!m_items) {
            ThrowNullReference();
        }
        return *m_items;
    }

    std::shared_ptr<Storage> m_items;
};

}  // namespace vxrt
