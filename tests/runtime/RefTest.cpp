// Tests of the runtime's object handle: null safety, shared ownership, type tests and identity.
#include "runtime/Ref.h"

#include <gtest/gtest.h>

#include "runtime/Exception.h"
#include "runtime/IDisposable.h"
#include "tests/support/InstanceCounter.h"

namespace Vixora {
namespace {

using vxrt::New;
using vxrt::Ref;

class Named {
public:
    virtual ~Named() = default;
    virtual int Id() const = 0;
};

// Two bases, so that the same object has two different addresses depending on the view.
class Resource : public Named, public vxrt::IDisposable, public Testing::InstanceCounter<Resource> {
public:
    explicit Resource(int id) : m_id(id) {}
    int Id() const override { return m_id; }
    void Dispose() override { ++disposed; }

    static inline int disposed = 0;

private:
    int m_id;
};

class Other : public Named {
public:
    int Id() const override { return -1; }
};

class RefTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resource::disposed = 0;
        m_live = Resource::Live();
    }
    void TearDown() override { EXPECT_EQ(Resource::Live(), m_live); }

private:
    int m_live = 0;
};

TEST_F(RefTest, MemberCallThroughNullHandleThrowsInsteadOfCrashing) {
    for (const Ref<Named>& null : {Ref<Named>(), Ref<Named>(nullptr)}) {
        EXPECT_TRUE(null.IsNull());
        EXPECT_FALSE(null);
        EXPECT_EQ(null.Get(), nullptr);
        EXPECT_TRUE(null == nullptr);
        EXPECT_THROW(null->Id(), vxrt::NullReferenceException);
        EXPECT_THROW((void)*null, vxrt::NullReferenceException);
    }
}

TEST_F(RefTest, CopiesShareOneObjectThatLivesUntilTheLastHandleGoes) {
    Ref<Resource> first = New<Resource>(7);
    {
        Ref<Named> second = first;  // a copy through a base
        first.Reset();
        EXPECT_TRUE(first.IsNull());
        EXPECT_EQ(Resource::Live(), 1);
        EXPECT_EQ(second->Id(), 7);
    }
    // Memory is released, but nothing stands in for a finalizer: Dispose never ran.
    EXPECT_EQ(Resource::disposed, 0);
}

TEST_F(RefTest, MovingIntoABaseHandleEmptiesTheSource) {
    Ref<Resource> source = New<Resource>(3);
    Ref<Named> target = std::move(source);
    EXPECT_TRUE(
        source.IsNull());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(target->Id(), 3);
}

TEST_F(RefTest, AsIsARunTimeTypeTest) {
    const Ref<Named> named = New<Resource>(5);
    const Ref<vxrt::IDisposable> disposable = named.As<vxrt::IDisposable>();  // cross-cast
    ASSERT_FALSE(disposable.IsNull());
    disposable->Dispose();
    EXPECT_EQ(Resource::disposed, 1);
    EXPECT_EQ(disposable.As<Resource>()->Id(), 5);  // down-cast

    EXPECT_TRUE(named.As<Other>().IsNull());            // wrong type: null, no throw
    EXPECT_TRUE(Ref<Named>().As<Resource>().IsNull());  // null stays null
}

TEST_F(RefTest, IdentityHoldsAcrossViewsOfOneObject) {
    const Ref<Resource> object = New<Resource>(1);
    const Ref<Named> asNamed = object;
    const Ref<vxrt::IDisposable> asDisposable = object;
    // The two base views sit at different addresses, yet name one object.
    ASSERT_NE(static_cast<const void*>(asNamed.Get()),
              static_cast<const void*>(asDisposable.Get()));
    EXPECT_TRUE(asNamed == asDisposable);
    EXPECT_FALSE(asNamed == Ref<Named>(New<Resource>(1)));
    EXPECT_FALSE(asNamed == Ref<Named>());
}

}  // namespace
}  // namespace Vixora
