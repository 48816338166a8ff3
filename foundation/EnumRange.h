// EnumRange: which numbers of an enumeration have a name, known at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace Vixora::Foundation {

namespace Detail {

// Whether V is one of its enumeration's named values. The compilers we build with (g++, clang)
// print a named value in the function's signature by its name ("V = Vixora::DeviceType::Server")
// and an unnamed one as a cast ("V = (Vixora::DeviceType)5").
template <auto V>
constexpr bool IsNamed() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::size_t value = signature.rfind("= ") + 2;
    return value < signature.size() && signature[value] != '(';
}

template <class E, int... N>
constexpr std::array<bool, sizeof...(N)> NamedValues(std::integer_sequence<int, N...>) {
    return {IsNamed<static_cast<E>(N)>()...};
}

}  // namespace Detail

// The named values of E among 0 to kProbed - 1. The enumerations that cross the bridge are
// mirrored on both sides and converted by number; static_asserts next to each conversion table
// compare both sides' ranges with the table, so that a value added on one side only, or a table
// that misses it, fails to compile.
template <class E>
class EnumRange {
public:
    static constexpr int kProbed = 64;

    // True when the named values are exactly lo, lo + 1, ..., hi.
    static constexpr bool Is(int lo, int hi) {
        for (int n = 0; n < kProbed; ++n) {
            if (kNamed[static_cast<std::size_t>(n)] != (n >= lo && n <= hi)) {
                return false;
            }
        }
        return true;
    }

    // How many values have a name.
    static constexpr int Count() {
        int count = 0;
        for (const bool named : kNamed) {
            count += named ? 1 : 0;
        }
        return count;
    }

    // The highest named value, or -1 when there is none.
    static constexpr int Last() {
        for (int n = kProbed - 1; n >= 0; --n) {
            if (kNamed[static_cast<std::size_t>(n)]) {
                return n;
            }
        }
        return -1;
    }

private:
    static constexpr std::array<bool, kProbed> kNamed =
        Detail::NamedValues<E>(std::make_integer_sequence<int, kProbed>());
};

}  // namespace Vixora::Foundation
