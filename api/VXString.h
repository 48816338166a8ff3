// VXString: the one string type of the native API.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "api/VXAllocator.h"
#include "api/VXChar.h"

namespace Vixora {

// NUL-terminated UTF-16 text in a buffer from the module allocator, or no buffer at all. Copies
// are deep: two strings never share a buffer; a move hands the buffer over. The destructor, the
// copying operator= and get are virtual and in that slot order, so that a string built by one
// module can be read, assigned and destroyed by another. No lock: one string is not changed by
// one thread while another uses it.
class VXString {
public:
    VXString() noexcept : m_buffer(nullptr) {}
    // Copies `str`; a null pointer gives a string without buffer.
    VXString(const VXChar* str) : m_buffer(CopyText(str)) {}
    // Copies the first `length` units of `str` and a terminator: for a text whose length is
    // known, which then is not scanned again. `str` may be null only when `length` is 0.
    VXString(const VXChar* str, std::size_t length) : m_buffer(CopyUnits(str, length)) {}
    VXString(const VXString& r) : m_buffer(CopyText(r.m_buffer)) {}
    // Takes over `r`'s buffer, which every module frees through the same allocator; `r` is left
    // without buffer. Not virtual, so the slot order stays as above.
    VXString(VXString&& r) noexcept : m_buffer(r.m_buffer) { r.m_buffer = nullptr; }

    virtual ~VXString() { VXCoreInteropFree(m_buffer); }

    // The new buffer is made before the old one goes: a failed allocation leaves this string as
    // it was.
    virtual VXString& operator=(const VXString& r) {
        if (this != &r) {
            VXChar* copy = CopyText(r.m_buffer);
            VXCoreInteropFree(m_buffer);
            m_buffer = copy;
        }
        return *this;
    }

    // Swaps in `r`'s buffer and frees the old one; `r` is left without buffer. No allocation.
    VXString& operator=(VXString&& r) noexcept {
        if (this != &r) {
            VXCoreInteropFree(m_buffer);
            m_buffer = r.m_buffer;
            r.m_buffer = nullptr;
        }
        return *this;
    }

    // The text, or null for a string without buffer.
    virtual const VXChar* get() const { return m_buffer; }

private:
    static VXChar* CopyText(const VXChar* text) {
        if (text == nullptr) {
            return nullptr;
        }
        std::size_t n = 0;
        while (text[n] != 0) {
            ++n;
        }
        return CopyUnits(text, n);
    }
    static VXChar* CopyUnits(const VXChar* text, std::size_t n) {
        if (n >= static_cast<std::size_t>(INT_MAX) / sizeof(VXChar)) {
            throw std::bad_alloc();
        }
        const int bytes = static_cast<int>((n + 1) * sizeof(VXChar));
        auto* copy = static_cast<VXChar*>(VXCoreInteropAlloc(bytes));
        if (n > 0) {
            std::memcpy(copy, text, n * sizeof(VXChar));
        }
        copy[n] = 0;
        return copy;
    }

    VXChar* m_buffer;
};

}  // namespace Vixora
