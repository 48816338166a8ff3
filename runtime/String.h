// The runtime's string: immutable UTF-16 text shared by reference; null is distinct from empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/RuntimeApi.h"

namespace vxrt {

class String;
// Equal when both are null or both hold the same text. Exported from the runtime library; it
// needs no friendship (a friend declaration would drop the export attribute on Windows).
VXRT_API bool operator==(const String& a, const String& b) noexcept;

// A possibly-null reference to immutable UTF-16 text. Copies share the text. Reading the text of
// a null string throws NullReferenceException; IsNull() and comparison never throw.
//
// Storage: one block per text, holding an interlocked count of the strings that share it, the
// length, and the units with a terminator, so that making a string is one allocation and one
// copy. Copying a string increments the count; the last string to go frees the block. A string
// that is the block's only holder frees it without an interlocked operation: no other thread can
// hold the block to add a holder then.
class VXRT_API String {
public:
    String() noexcept = default;  // null
    String(std::nullptr_t) noexcept {}
    // From zero-terminated text; a null pointer gives a null string.
    String(const char16_t* text);
    String(const char16_t* text, std::size_t length);
    explicit String(std::u16string text);
    explicit String(std::u16string_view text);

    String(const String& other) noexcept : m_text(other.m_text) { Hold(); }
    String(String&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    String& operator=(const String& other) noexcept {
        String copy(other);
        Swap(copy);
        return *this;
    }
    String& operator=(String&& other) noexcept {
        String taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~String() { Drop(); }

    static String Empty();
    // From zero-terminated text whose terminator lies within its first `bound` units (for a
    // buffer of known size): the text is copied and measured in one pass that reads no unit at
    // or past the bound. Text without a terminator there is cut before its last unit; a zero
    // bound gives the empty text.
    static String FromBounded(const char16_t* text, std::size_t bound);
    // UTF-8 to UTF-16, for messages and tests; invalid bytes become U+FFFD.
    static String FromUtf8(std::string_view utf8);

    bool IsNull() const noexcept { return m_text == nullptr; }
    // Each throws NullReferenceException on null.
    std::int32_t Length() const { return Block().length; }
    const char16_t* Data() const { return Block().units; }  // zero-terminated
    std::u16string_view View() const {
        const Text& text = Block();
        return std::u16string_view(text.units, static_cast<std::size_t>(text.length));
    }
    std::string ToUtf8() const;  // the null string gives ""

private:
    // The shared block; `units` runs on past the struct for `length` units and the terminator.
    struct Text {
        std::atomic<std::int32_t> holders;
        std::int32_t length;
        char16_t units[1];
    };

    // A block with one holder and a copy of `length` units of `text`, terminated.
    // A block for `length` units, held once, its units not yet written.
    static Text* Allocate(std::size_t length);
    static Text* Make(const char16_t* text, std::size_t length);
    static void Free(Text* text) noexcept;
    [[noreturn]] static void ThrowNull();

    const Text& Block() const {
        if (m_text == nullptr) {
            ThrowNull();
        }
        return *m_text;
    }

    void Hold() const noexcept {
        if (m_text != nullptr) {
            m_text->holders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void Drop() noexcept {
        if (m_text != nullptr && (m_text->holders.load(std::memory_order_acquire) == 1 ||
                                  m_text->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)) {
            Free(m_text);
        }
    }
    void Swap(String& other) noexcept {
        Text* const mine = m_text;
        m_text = other.m_text;
        other.m_text = mine;
    }

    Text* m_text = nullptr;
};

}  // namespace vxrt
