// Tests of the runtime array: null arrays, bounds, default elements and sharing.
#include "runtime/Array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "runtime/Exception.h"
#include "runtime/Ref.h"
#include "runtime/String.h"

namespace Vixora {
namespace {

using vxrt::Array;

// The null check comes before the bounds check, so even index 0 raises NullReferenceException
// rather than IndexOutOfRangeException.
TEST(ArrayTest, NullArrayThrowsNullReferenceOnEveryAccess) {
    const Array<std::int32_t> null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(Array<std::int32_t>(nullptr).IsNull());
    EXPECT_THROW(null.Length(), vxrt::NullReferenceException);
    EXPECT_THROW(null[0], vxrt::NullReferenceException);
    EXPECT_THROW(null.AddressOf(0), vxrt::NullReferenceException);
}

TEST(ArrayTest, NewArrayHoldsDefaultElements) {
    const auto numbers = Array<std::int32_t>::New(3);
    const auto strings = Array<vxrt::String>::New(2);
    const auto handles = Array<vxrt::Ref<vxrt::String>>::New(2);
    EXPECT_EQ(numbers.Length(), 3);
    EXPECT_EQ(numbers[2], 0);
    EXPECT_TRUE(strings[1].IsNull());
    EXPECT_TRUE(handles[0].IsNull());

    // `New(0)` gives a real, non-null array of length 0, while a negative size is refused with
    // ArgumentException.
    const auto empty = Array<std::int32_t>::New(0);
    EXPECT_FALSE(empty.IsNull());  // empty, not null
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_THROW(Array<std::int32_t>::New(-1), vxrt::ArgumentException);
}

TEST(ArrayTest, IndexOutsideTheArrayThrows) {
    const Array<std::int32_t> a{10, 20, 30};
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[2], 30);
    // `AddressOf(1)` lies one element past `&a[0]`, so the elements sit next to each other in
    // memory.
    EXPECT_EQ(a.AddressOf(1), &a[0] + 1);
    // -1 and 3 are just outside [0, 2], and INT_MIN and INT_MAX probe both extremes of the index
    // type.
    for (const std::int32_t index : {-1, 3, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(a[index], vxrt::IndexOutOfRangeException);
        EXPECT_THROW(a.AddressOf(index), vxrt::IndexOutOfRangeException);
    }
    // An empty array is not null, so index 0 fails the bounds check rather than the null check.
    EXPECT_THROW(Array<std::int32_t>::New(0)[0], vxrt::IndexOutOfRangeException);
}

TEST(ArrayTest, CopiesShareTheElements) {
    const auto a = Array<std::int32_t>::New(2);
    const Array<std::int32_t> b = a;
    b[1] = 42;
    EXPECT_EQ(a[1], 42);
    // Equality means the same storage: `b` shares `a`'s elements, and an equal-looking fresh array
    // of two zeros is unequal. Two null arrays compare equal.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == Array<std::int32_t>::New(2));
    EXPECT_TRUE(Array<std::int32_t>() == Array<std::int32_t>(nullptr));
}

}  // namespace
}  // namespace Vixora
