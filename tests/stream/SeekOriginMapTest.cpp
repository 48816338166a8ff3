// Tests of the seek-origin table that both stream adapters convert through.
#include "stream/SeekOriginMap.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Vixora {
namespace {

using vxrt::SeekOrigin;

// Checks that each table row converts both ways: 0, 1 and 2 against Begin, Current and End.
TEST(SeekOriginMapTest, EachRowConvertsInBothDirections) {
    const struct {
        DWORD com;
        SeekOrigin core;
    } rows[] = {
        {0, SeekOrigin::Begin},
        {1, SeekOrigin::Current},
        {2, SeekOrigin::End},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.com);
        SeekOrigin core = SeekOrigin::End;
        ASSERT_TRUE(SeekOriginMap::ToCore(row.com, core));
        EXPECT_EQ(core, row.core);
        // 99 lies outside the table, so a ToCom that returned true without writing would fail the
        // check below.
        DWORD com = 99;
        ASSERT_TRUE(SeekOriginMap::ToCom(row.core, com));
        EXPECT_EQ(com, row.com);
    }
}

TEST(SeekOriginMapTest, OriginsOutsideTheTableHaveNoCounterpart) {
    // 3 lies just past the table, and the other two set the high bit; ToCore must return false for
    // each.
    for (DWORD com : {3u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(com);
        SeekOrigin core = SeekOrigin::Current;
        EXPECT_FALSE(SeekOriginMap::ToCore(com, core));
        EXPECT_EQ(core, SeekOrigin::Current) << "left alone";
    }
    // Casting from int32 yields origins that are not enumerators: -1 below the table, and 3 and 7
    // above it.
    for (std::int32_t n : {-1, 3, 7}) {
        SCOPED_TRACE(n);
        DWORD com = 99;
        EXPECT_FALSE(SeekOriginMap::ToCom(static_cast<SeekOrigin>(n), com));
        // When conversion fails, the out parameter must keep the value it came in with.
        EXPECT_EQ(com, 99u) << "left alone";
    }
}

}  // namespace
}  // namespace Vixora
