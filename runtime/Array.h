// The runtime's array: fixed length, possibly null, bounds-checked, shared by reference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/Throw.h"

namespace vxrt {

// A possibly-null reference to a fixed-length array. Copies share the elements. Reading the length
// or an element of a null array throws NullReferenceException; an index outside the array throws
// IndexOutOfRangeException. Elements of reference type (Ref, String) may be null.
//
// Storage: one block holding the shared count and the elements (make_shared of an array), so
// that making an array is one allocation and dropping it one free.
template <class T>
class Array {
public:
    Array() noexcept = default;  // null
    Array(std::nullptr_t) noexcept {}
    Array(std::initializer_list<T> items)
        : m_items(std::make_shared<T[]>(items.size())),
          m_length(static_cast<std::int32_t>(items.size())) {
        std::copy(items.begin(), items.end(), m_items.get());
    }

    // A new array of `length` default elements (null references, zero numbers).
    static Array New(std::int32_t length) {
        CheckLength(length);
        return Array(std::make_shared<T[]>(static_cast<std::size_t>(length)), length);
    }

    // A new array of `length` numbers whose values are left as the memory held them: for a
    // buffer that is written before it is read (a transfer buffer), which need not be zeroed.
    static Array NewUninitialized(std::int32_t length) {
        static_assert(std::is_arithmetic_v<T>, "only numbers may start without a value");
        CheckLength(length);
        return Array(std::make_shared_for_overwrite<T[]>(static_cast<std::size_t>(length)), length);
    }

    bool IsNull() const noexcept { return !m_items; }
    // Whether this handle is the array's only one, so that no other holder can see a change to
    // its elements (false for a null array).
    bool IsOnlyHandle() const noexcept { return m_items.use_count() == 1; }
    std::int32_t Length() const {
        Items();
        return m_length;
    }

    T& operator[](std::int32_t index) const { return *AddressOf(index); }

    // Address of element `index`, bounds-checked; the element stays in place while any handle
    // lives.
    T* AddressOf(std::int32_t index) const {
        T* const items = Items();
        if (index < 0 || index >= m_length) {
            ThrowIndexOutOfRange();
        }
        return items + index;
    }

    friend bool operator==(const Array& a, const Array& b) noexcept {
        return a.m_items == b.m_items;
    }

private:
    // The runtime has no bool arrays; flags are std::uint8_t.
    static_assert(!std::is_same_v<T, bool>, "use Array<std::uint8_t> for flags");

    Array(std::shared_ptr<T[]> items, std::int32_t length) noexcept
        : m_items(std::move(items)), m_length(length) {}

    static void CheckLength(std::int32_t length) {
        if (length < 0) {
            ThrowArgument(u"An array length must not be negative.");
        }
    }

    T* Items() const {
        if (!m_items) {
            ThrowNullReference();
        }
        return m_items.get();
    }

    std::shared_ptr<T[]> m_items;
    std::int32_t m_length = 0;
};

}  // namespace vxrt
