// The fixture of the bridge's unit tests: a clean fake core, and no string buffer left behind.
#pragma once

#include <gtest/gtest.h>

#include "foundation/ModuleAllocator.h"
#include "tests/fakecore/Script.h"

namespace Vixora::Testing {

// A test program with this fixture counts module-allocator blocks from its start, before any
// test allocates.
inline const bool g_countingBlocks = (Foundation::ModuleAllocator::CountBlocks(), true);

// Resets the fake core's script before each test and checks at the end that every block from the
// module allocator was freed and that allocation-failure injection is off again.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeCore::Script::Get().Reset();
        Foundation::ModuleAllocator::CountBlocks();
        Foundation::ModuleAllocator::FailAfter(-1);
        m_outstanding = Foundation::ModuleAllocator::Outstanding();
    }

    void TearDown() override {
        Foundation::ModuleAllocator::FailAfter(-1);
        FakeCore::Script::Get().Reset();
        EXPECT_EQ(Foundation::ModuleAllocator::Outstanding(), m_outstanding)
            << "module-allocator blocks leaked or freed twice";
    }

    FakeCore::Script& Script() { return FakeCore::Script::Get(); }

private:
    long m_outstanding = 0;
};

}  // namespace Vixora::Testing
