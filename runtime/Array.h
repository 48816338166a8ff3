// The runtime's array: fixed length, possibly null, bounds-checked, shared by reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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
        if (length < 0) {
            ThrowArgument(u"An array length must not be negative.");
        }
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
    using Storage = std::vector<T>;

    Storage& Items() const {
        if (!m_items) {
            ThrowNullReference();
        }
        return *m_items;
    }

    std::shared_ptr<Storage> m_items;
};

}  // namespace vxrt
