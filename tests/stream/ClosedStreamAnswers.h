// The answers that a closed core stream over a COM stream gives, shared by the stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/Array.h"
#include "runtime/Exception.h"
#include "runtime/Stream.h"

namespace Vixora::Testing {

// A closed IStreamNetPrxy: the Can... members false, Length and Position -1, setting Position,
// Flush and Close nothing, the data members NullReferenceException and the asynchronous members
// NotSupportedException.
inline void ExpectClosedNetStreamAnswers(vxrt::Stream& s) {
    auto buffer = vxrt::Array<std::uint8_t>::New(4);
    EXPECT_FALSE(s.get_CanRead());
    EXPECT_FALSE(s.get_CanWrite());
    EXPECT_FALSE(s.get_CanSeek());
    EXPECT_EQ(s.get_Length(), -1);
    EXPECT_EQ(s.get_Position(), -1);
    EXPECT_NO_THROW(s.set_Position(2));
    EXPECT_NO_THROW(s.Flush());
    EXPECT_NO_THROW(s.Close());
    EXPECT_THROW(s.Read(buffer, 0, 4), vxrt::NullReferenceException);
    EXPECT_THROW(s.ReadByte(), vxrt::NullReferenceException);
    EXPECT_THROW(s.Write(buffer, 0, 4), vxrt::NullReferenceException);
    EXPECT_THROW(s.WriteByte(7), vxrt::NullReferenceException);
    EXPECT_THROW(s.Seek(0, vxrt::SeekOrigin::Begin), vxrt::NullReferenceException);
    EXPECT_THROW(s.SetLength(1), vxrt::NullReferenceException);
    EXPECT_THROW(s.BeginRead(buffer, 0, 1), vxrt::NotSupportedException);
    EXPECT_THROW(s.BeginWrite(buffer, 0, 1), vxrt::NotSupportedException);
    EXPECT_THROW(s.EndRead(nullptr), vxrt::NotSupportedException);
    EXPECT_THROW(s.EndWrite(nullptr), vxrt::NotSupportedException);
}

}  // namespace Vixora::Testing
