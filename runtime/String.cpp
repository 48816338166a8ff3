// The runtime string: construction, access and UTF-8 conversion.
#include "runtime/String.h"

#include "runtime/Throw.h"

namespace vxrt {

String::String(const char16_t* text) {
    if (text != nullptr) {
        m_text = std::make_shared<const std::u16string>(text);
    }
}

String::String(const char16_t* text, std::size_t length)
    : m_text(std::make_shared<const std::u16string>(text, length)) {}

String::String(std::u16string text)
    : m_text(std::make_shared<const std::u16string>(std::move(text))) {}

String::String(std::u16string_view text) : m_text(std::make_shared<const std::u16string>(text)) {}

String String::Empty() {
    return String(std::u16string());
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

std::int32_t String::Length() const {
    return static_cast<std::int32_t>(View().size());
}

const char16_t* String::Data() const {
    if (!m_text) {
        ThrowNullReference();
    }
    return m_text->c_str();
}

std::u16string_view String::View() const {
    if (!m_text) {
        ThrowNullReference();
    }
    return *m_text;
}

std::string String::ToUtf8() const {
    std::string out;
    if (!m_text) {
        return out;
    }
    const std::u16string& s = *m_text;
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
