// The runtime string: construction, access and UTF-8 conversion.
#include "runtime/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

#include "runtime/Throw.h"

namespace vxrt {

namespace {

// The number of units before the terminator. With SSE2 it compares eight units at a time in
// aligned 16-byte blocks: an aligned block that holds a unit of the text lies on the same page as
// that unit, so reading all of it cannot fault, even where it runs past the terminator (the
// sanitizers, which check each byte, are told so).
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((no_sanitize("address", "thread"))) std::size_t UnitCount(const char16_t* text) {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    if (address % alignof(char16_t) != 0) {
        return std::char_traits<char16_t>::length(text);
    }
    const __m128i zero = _mm_setzero_si128();
    const auto* block = reinterpret_cast<const __m128i*>(address & ~std::uintptr_t{15});
    // Bytes of the first block before the text are not the text's: leave their matches out.
    auto matches =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero))) &
        (~0u << (address & 15));
    while (matches == 0) {
        ++block;
        matches =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)));
    }
    const auto end = reinterpret_cast<std::uintptr_t>(block) +
                     static_cast<std::uintptr_t>(__builtin_ctz(matches));
    return (end - address) / sizeof(char16_t);
}
#else
std::size_t UnitCount(const char16_t* text) {
    return std::char_traits<char16_t>::length(text);
}
#endif

// Copies the `count` units at `text` to `out` and says whether any of them is zero, reading and
// writing none past them: the comparisons of every step are gathered and tested once at the end,
// and the last step overlaps the one before it rather than going past the units. One pass, so
// the check costs no second read of the text.
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
bool CopyFindingZeroSse2(char16_t* out, const char16_t* text, std::size_t count) {
    const __m128i zero = _mm_setzero_si128();
    const auto step = [&](std::size_t i) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), units);
        return _mm_cmpeq_epi16(units, zero);
    };
    __m128i found = step(count - 8);
    for (std::size_t i = 0; i + 8 < count; i += 8) {
        found = _mm_or_si128(found, step(i));
    }
    return _mm_movemask_epi8(found) != 0;
}

// Sixteen units a step, where the processor has AVX2.
__attribute__((target("avx2"))) bool CopyFindingZeroAvx2(char16_t* out, const char16_t* text,
                                                         std::size_t count) {
    const __m256i zero = _mm256_setzero_si256();
    const auto step = [&](std::size_t i) __attribute__((target("avx2"))) {
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), units);
        return _mm256_cmpeq_epi16(units, zero);
    };
    __m256i found = step(count - 16);
    for (std::size_t i = 0; i + 16 < count; i += 16) {
        found = _mm256_or_si256(found, step(i));
    }
    return _mm256_movemask_epi8(found) != 0;
}

const bool g_avx2 = __builtin_cpu_supports("avx2");

bool CopyFindingZero(char16_t* out, const char16_t* text, std::size_t count) {
    if (count >= 16 && g_avx2) {
        return CopyFindingZeroAvx2(out, text, count);
    }
    if (count >= 8) {
        return CopyFindingZeroSse2(out, text, count);
    }
    bool zero = false;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = text[i];
        zero |= text[i] == u'\0';
    }
    return zero;
}
#else
bool CopyFindingZero(char16_t* out, const char16_t* text, std::size_t count) {
    std::memcpy(out, text, count * sizeof(char16_t));
    return std::char_traits<char16_t>::find(text, count, u'\0') != nullptr;
}
#endif

}  // namespace

String::Text* String::Allocate(std::size_t length) {
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ThrowArgument(u"A text is limited to 2^31 - 1 units.");
    }
    void* memory = std::malloc(offsetof(Text, units) + (length + 1) * sizeof(char16_t));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<Text*>(memory);
    block->holders.store(1, std::memory_order_relaxed);
    block->length = static_cast<std::int32_t>(length);
    return block;
}

String::Text* String::Make(const char16_t* text, std::size_t length) {
    Text* const block = Allocate(length);
    if (length > 0) {
        std::memcpy(block->units, text, length * sizeof(char16_t));
    }
    block->units[length] = u'\0';
    return block;
}

void String::Free(Text* text) noexcept {
    std::free(text);
}

String::String(const char16_t* text) {
    if (text != nullptr) {
        m_text = Make(text, UnitCount(text));
    }
}

String::String(const char16_t* text, std::size_t length) : m_text(Make(text, length)) {}

String::String(std::u16string text) : m_text(Make(text.data(), text.size())) {}

String::String(std::u16string_view text) : m_text(Make(text.data(), text.size())) {}

String String::FromBounded(const char16_t* text, std::size_t bound) {
    if (bound == 0) {
        return Empty();
    }
    // The terminator is nearly always the last unit of the bound: then the text is the units
    // before it, unless one of them is zero, which the copy tells without a branch per step. A
    // text that ends earlier keeps the units before its first zero (its block a little large).
    String result;
    const std::size_t units = bound - 1;
    if (text[units] == u'\0') {
        result.m_text = Allocate(units);
        if (CopyFindingZero(result.m_text->units, text, units)) {
            result.m_text->length =
                static_cast<std::int32_t>(std::char_traits<char16_t>::length(result.m_text->units));
            result.m_text->units[result.m_text->length] = u'\0';
        } else {
            result.m_text->units[units] = u'\0';
        }
        return result;
    }
    std::size_t length = 0;
    while (length < units && text[length] != u'\0') {
        ++length;
    }
    result.m_text = Make(text, length);
    return result;
}

String String::Empty() {
    // One shared block for every empty text; the static string keeps it alive.
    static const String empty(u"", 0);
    return empty;
}

String String::FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > utf8.size()) {
                len = 1;
            } else {
                cp = b0 & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto b = static_cast<unsigned char>(utf8[i + k]);
                    if ((b & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        len = 1;
                        break;
                    }
                    cp = (cp << 6) | (b & 0x3F);
                }
            }
        }
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(cp > 0x10FFFF ? u'\xFFFD' : static_cast<char16_t>(cp));
        }
        i += len;
    }
    return String(std::move(out));
}

void String::ThrowNull() {
    ThrowNullReference();
}

std::string String::ToUtf8() const {
    std::string out;
    if (m_text == nullptr) {
        return out;
    }
    const std::u16string_view s = View();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool operator==(const String& a, const String& b) noexcept {
    if (a.IsNull() || b.IsNull()) {
        return a.IsNull() && b.IsNull();
    }
    return a.View() == b.View();
}

}  // namespace vxrt
