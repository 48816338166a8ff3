// Tests of EnumRange: the named values of an enumeration, as the conversion tables check them.
#include "foundation/EnumRange.h"

#include <cstdint>

namespace Vixora::Foundation {
namespace {

enum class Contiguous : std::int32_t { A = 0, B = 1, C = 2 };
enum class WithGap : std::int32_t { Unknown = 0, One = 1, Two = 2, Four = 4 };
struct Outer {
    enum class Nested : std::int32_t { Only = 0 };
};
enum class Empty : std::int32_t {};

// Compile-time facts, checked where a wrong answer would hide a one-sided enumerator: a wrong
// answer fails the build of the test executable, so no run-time test is needed.
static_assert(EnumRange<Contiguous>::Is(0, 2));
static_assert(!EnumRange<Contiguous>::Is(0, 3) && !EnumRange<Contiguous>::Is(1, 2));
static_assert(!EnumRange<WithGap>::Is(0, 4) && !EnumRange<WithGap>::Is(0, 2));
static_assert(EnumRange<WithGap>::Count() == 4 && EnumRange<WithGap>::Last() == 4);
static_assert(EnumRange<Outer::Nested>::Is(0, 0));
static_assert(EnumRange<Empty>::Count() == 0 && EnumRange<Empty>::Last() == -1);

}  // namespace
}  // namespace Vixora::Foundation
