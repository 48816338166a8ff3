// The runtime's string: immutable UTF-16 text shared by reference; null is distinct from empty.
#pragma once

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
class VXRT_API String {
public:
    String() noexcept = default;  // null
    String(std::nullptr_t) noexcept {}
    // From zero-terminated text; a null pointer gives a null string.
    String(const char16_t* text);
    String(const char16_t* text, std::size_t length);
    explicit String(std::u16string text);
    explicit String(std::u16string_view text);

    static String Empty();
    // UTF-8 to UTF-16, for messages and tests; invalid bytes become U+FFFD.
    static String FromUtf8(std::string_view utf8);

    bool IsNull() const noexcept { return !m_text; }
    std::int32_t Length() const;       // throws NullReferenceException on null
    const char16_t* Data() const;      // zero-terminated; throws on null
    std::u16string_view View() const;  // throws on null
    std::string ToUtf8() const;        // the null string gives ""

private:
    std::shared_ptr<const std::u16string> m_text;
};

}  // namespace vxrt
