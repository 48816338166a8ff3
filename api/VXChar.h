// The 16-bit UTF-16 code unit of every text of the native API.
#pragma once

namespace Vixora {

#if defined(_WIN32)
typedef wchar_t VXChar;  // 16 bits on Windows
#else
typedef char16_t VXChar;
#endif

static_assert(sizeof(VXChar) == 2, "VXChar is a 16-bit UTF-16 code unit");

}  // namespace Vixora
