// The runtime's object handle: shared, possibly null, and safe to call through.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/Throw.h"

namespace vxrt {

// A strong, reference-counted handle on a runtime object; shared ownership stands in for garbage
// collection, so the object lives while any handle refers to it. Dropping the last handle frees
// the memory but disposes nothing (there are no finalizers). A member call through a null handle
// throws NullReferenceException instead of crashing.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(std::shared_ptr<T> p) noexcept : m_p(std::move(p)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : m_p(other.Shared()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : m_p(std::move(other).TakeShared()) {}

    T* operator->() const {
        if (!m_p) {
            ThrowNullReference();
        }
        return m_p.get();
    }
    T& operator*() const { return *operator->(); }

    T* Get() const noexcept { return m_p.get(); }
    bool IsNull() const noexcept { return !m_p; }
    explicit operator bool() const noexcept { return static_cast<bool>(m_p); }
    void Reset() noexcept { m_p.reset(); }

    // A run-time type test: the same object seen as U, or null when it is no U.
    template <class U>
    Ref<U> As() const noexcept {
        return Ref<U>(std::dynamic_pointer_cast<U>(m_p));
    }

    const std::shared_ptr<T>& Shared() const& noexcept { return m_p; }
    std::shared_ptr<T> TakeShared() && noexcept { return std::move(m_p); }

    // Identity of the referenced object, whichever interface the handles see it through: the
    // same owner and the same object in it. Objects that share one owner (the elements of a
    // block that holds several, reached through aliasing handles) stay distinct.
    template <class U>
    bool SameObject(const Ref<U>& other) const noexcept {
        return !m_p.owner_before(other.Shared()) && !other.Shared().owner_before(m_p) &&
               Whole(m_p.get()) == Whole(other.Get());
    }

private:
    template <class>
    friend class Ref;

    // The start of the complete object that `p` points into.
    template <class X>
    static const void* Whole(const X* p) noexcept {
        if constexpr (std::is_polymorphic_v<X>) {
            return p == nullptr ? nullptr : dynamic_cast<const void*>(p);
        } else {
            return p;
        }
    }

    std::shared_ptr<T> m_p;
};

template <class T, class U>
bool operator==(const Ref<T>& a, const Ref<U>& b) noexcept {
    return a.SameObject(b);
}
template <class T>
bool operator==(const Ref<T>& a, std::nullptr_t) noexcept {
    return a.IsNull();
}

// Creates a runtime object and returns the first handle on it.
template <class T, class... Args>
Ref<T> New(Args&&... args) {
    return Ref<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

}  // namespace vxrt
