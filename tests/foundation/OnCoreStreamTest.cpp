// Tests of the COM frame: how a core stream's failures reach a COM caller.
#include "foundation/OnCoreStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "core/VXCoreException.h"
#include "runtime/MemoryStream.h"

namespace Vixora::Foundation {
namespace {

// Only NotSupportedException maps to E_NOTIMPL. Every other failure in the body gives E_FAIL,
// including a core exception, a bad_alloc and a thrown int that is no exception class at all.
TEST(OnCoreStreamTest, EachFailureOfTheBodyMapsToItsResult) {
    struct Row {
        const char* what;
        std::function<void()> fail;
        HRESULT expected;
    };
    const Row rows[] = {
        {"not supported", [] { throw vxrt::NotSupportedException(); }, E_NOTIMPL},
        {"I/O", [] { throw vxrt::IOException(); }, E_FAIL},
        {"core", [] { throw Core::VXCoreException(Core::ErrorCode::Timeout); }, E_FAIL},
        {"null reference", [] { throw vxrt::NullReferenceException(); }, E_FAIL},
        {"allocation", [] { throw std::bad_alloc(); }, E_FAIL},
        {"anything else", [] { throw 42; }, E_FAIL},
    };
    // One memory stream serves every row, since each body throws before it does anything with the
    // stream.
    const vxrt::Ref<vxrt::Stream> stream = vxrt::New<vxrt::MemoryStream>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(OnCoreStream(stream,
                               [&](vxrt::Stream&) -> HRESULT {
                                   row.fail();
                                   return S_OK;
                               }),
                  row.expected);
    }
}

TEST(OnCoreStreamTest, TheBodysOwnResultPassesAndNoStreamFailsWithoutRunningIt) {
    const vxrt::Ref<vxrt::Stream> stream = vxrt::New<vxrt::MemoryStream>();
    // Results the body returns itself, whether a success other than S_OK or a storage error, come
    // back unchanged.
    EXPECT_EQ(OnCoreStream(stream, [](vxrt::Stream&) { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(OnCoreStream(stream, [](vxrt::Stream&) { return STG_E_INVALIDFUNCTION; }),
              STG_E_INVALIDFUNCTION);

    bool ran = false;
    // A null stream reference gives E_FAIL, and the body is never called.
    EXPECT_EQ(OnCoreStream(vxrt::Ref<vxrt::Stream>(),
                           [&](vxrt::Stream&) {
                               ran = true;
                               return S_OK;
                           }),
              E_FAIL);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace Vixora::Foundation
