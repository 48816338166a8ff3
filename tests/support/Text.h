// Test helpers that read native and core strings as comparable values.
#pragma once

#include <optional>
#include <string>

#include "api/VXChar.h"
#include "api/VXString.h"
#include "runtime/String.h"

namespace Vixora::Testing {

// The text of a native string, or nullopt when it holds no buffer.
inline std::optional<std::u16string> Text(const VXChar* p) {
    if (p == nullptr) {
        return std::nullopt;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(p));
}
inline std::optional<std::u16string> Text(const VXString& s) {
    return Text(s.get());
}

// The text of a core string, or nullopt for the null string.
inline std::optional<std::u16string> Text(const vxrt::String& s) {
    if (s.IsNull()) {
        return std::nullopt;
    }
    return std::u16string(s.View());
}

// Native text literals on every platform.
inline const VXChar* T(const char16_t* s) {
    return reinterpret_cast<const VXChar*>(s);
}

}  // namespace Vixora::Testing
