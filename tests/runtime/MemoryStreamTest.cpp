// Tests of the in-memory stream and of the abstract stream's default members it inherits.
#include "runtime/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/Exception.h"

namespace Vixora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vxrt::Array;
using vxrt::MemoryStream;
using vxrt::SeekOrigin;

// Copies the bytes into a runtime array of the same length. The test vectors are small, so the
// cast to int32 keeps the size.
Array<std::uint8_t> ArrayOf(const Bytes& bytes) {
    auto a = Array<std::uint8_t>::New(static_cast<std::int32_t>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        a[static_cast<std::int32_t>(i)] = bytes[i];
    }
    return a;
}

TEST(MemoryStreamTest, WritesReadsAndSeeks) {
    MemoryStream s;
    EXPECT_TRUE(s.get_CanRead());
    EXPECT_TRUE(s.get_CanWrite());
    EXPECT_TRUE(s.get_CanSeek());

    // Offset 1 and count 3 take only 1, 2, 3, skipping both 9s. WriteByte then appends 4, leaving
    // length and position at 4.
    s.Write(ArrayOf({9, 1, 2, 3, 9}), 1, 3);
    s.WriteByte(4);
    EXPECT_EQ(s.get_Length(), 4);
    EXPECT_EQ(s.get_Position(), 4);
    EXPECT_EQ(s.ToVector(), (Bytes{1, 2, 3, 4}));

    EXPECT_EQ(s.Seek(1, SeekOrigin::Begin), 1);
    auto buffer = Array<std::uint8_t>::New(6);
    // Position 1 of a length-4 stream leaves three bytes, 2, 3 and 4, which land in
    // `buffer[2..4]`. The count of 4 is a limit, not a demand.
    EXPECT_EQ(s.Read(buffer, 2, 4), 3);  // only three bytes remain
    EXPECT_EQ(buffer[2], 2);
    EXPECT_EQ(buffer[4], 4);
    // At the end, Read returns 0 and ReadByte returns -1, a value no byte (0..255) can take.
    EXPECT_EQ(s.Read(buffer, 0, 4), 0);  // at the end
    EXPECT_EQ(s.ReadByte(), -1);

    // End - 2 = 4 - 2 = 2, and reading byte 3 moves to 3. Then Current - 3 = 0.
    EXPECT_EQ(s.Seek(-2, SeekOrigin::End), 2);
    EXPECT_EQ(s.ReadByte(), 3);
    EXPECT_EQ(s.Seek(-3, SeekOrigin::Current), 0);
    EXPECT_EQ(s.ReadByte(), 1);
}

TEST(MemoryStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
    MemoryStream s(Bytes{1, 2});
    EXPECT_EQ(s.get_Position(), 0);
    // A position past the length is accepted. Writing at 4 extends the length to 5, and bytes 2
    // and 3 become zeros.
    s.set_Position(4);
    s.WriteByte(7);
    EXPECT_EQ(s.ToVector(), (Bytes{1, 2, 0, 0, 7}));
    // Position 9 lies past length 5, yet Read returns 0 instead of throwing.
    s.set_Position(9);
    EXPECT_EQ(s.Read(Array<std::uint8_t>::New(1), 0, 1), 0);  // beyond the end reads nothing
}

TEST(MemoryStreamTest, SetLengthTruncatesOrExtendsAndKeepsThePositionInside) {
    MemoryStream s(Bytes{1, 2, 3, 4});
    s.set_Position(3);
    // Truncating below the position pulls the position back to the new length, 2. Extending again
    // fills with zeros and does not bring back 3, 4.
    s.SetLength(2);
    EXPECT_EQ(s.get_Position(), 2);
    s.SetLength(4);
    EXPECT_EQ(s.ToVector(), (Bytes{1, 2, 0, 0}));
    EXPECT_THROW(s.SetLength(-1), vxrt::ArgumentException);
}

TEST(MemoryStreamTest, RefusesPositionsAndRangesOutsideItsBounds) {
    MemoryStream s(Bytes{1, 2, 3});
    s.set_Position(1);
    // 1 - 2 = -1 is before the start. 3 + INT64_MAX lies outside the 64-bit range. Both are
    // refused with IOException.
    EXPECT_THROW(s.Seek(-2, SeekOrigin::Current), vxrt::IOException);
    EXPECT_THROW(s.Seek(INT64_MAX, SeekOrigin::End), vxrt::IOException);
    // A negative position set directly raises ArgumentException, unlike Seek's IOException.
    EXPECT_THROW(s.set_Position(-1), vxrt::ArgumentException);
    EXPECT_EQ(s.get_Position(), 1);  // a refused move leaves the position alone

    const auto four = Array<std::uint8_t>::New(4);
    struct Range {
        std::int32_t offset, count;
    };
    // On a four-byte buffer: negative offset, negative count, 3 + 2 = 5 > 4, offset 5 beyond the
    // buffer even with count 0, and 1 + INT32_MAX, which exceeds the int32 range.
    for (const Range r :
         {Range{-1, 1}, Range{0, -1}, Range{3, 2}, Range{5, 0}, Range{1, INT32_MAX}}) {
        SCOPED_TRACE(testing::Message() << r.offset << "," << r.count);
        EXPECT_THROW(s.Read(four, r.offset, r.count), vxrt::ArgumentException);
        EXPECT_THROW(s.Write(four, r.offset, r.count), vxrt::ArgumentException);
    }
    // A null buffer fails even with count 0, so the null check comes before the range check.
    EXPECT_THROW(s.Read(Array<std::uint8_t>(), 0, 0), vxrt::NullReferenceException);
    EXPECT_THROW(s.Write(Array<std::uint8_t>(), 0, 0), vxrt::NullReferenceException);
    // None of the refused writes changed the content.
    EXPECT_EQ(s.ToVector(), (Bytes{1, 2, 3}));
}

TEST(MemoryStreamTest, ClosedStreamAnswersFalseAndRefusesEverythingElse) {
    MemoryStream s(Bytes{1});
    s.Close();
    s.Close();    // repeating is harmless
    s.Dispose();  // and so is disposing a closed stream
    EXPECT_TRUE(s.IsClosed());
    EXPECT_FALSE(s.get_CanRead());
    EXPECT_FALSE(s.get_CanWrite());
    EXPECT_FALSE(s.get_CanSeek());

    const auto buffer = Array<std::uint8_t>::New(1);
    // Every member besides the Can* properties throws once closed, while those properties answer
    // false.
    const std::function<void()> members[] = {
        [&] { s.get_Length(); },    [&] { s.get_Position(); },
        [&] { s.set_Position(0); }, [&] { s.Read(buffer, 0, 1); },
        [&] { s.ReadByte(); },      [&] { s.Write(buffer, 0, 1); },
        [&] { s.WriteByte(1); },    [&] { s.Seek(0, SeekOrigin::Begin); },
        [&] { s.SetLength(0); },    [&] { s.Flush(); },
    };
    for (std::size_t i = 0; i < std::size(members); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(members[i](), vxrt::ObjectDisposedException);
    }
}

// Dispose alone closes the stream just as Close does.
TEST(MemoryStreamTest, DisposeCloses) {
    MemoryStream s;
    s.Dispose();
    EXPECT_TRUE(s.IsClosed());
    EXPECT_THROW(s.WriteByte(1), vxrt::ObjectDisposedException);
}

TEST(MemoryStreamTest, AsynchronousMembersAreNotSupported) {
    MemoryStream s(Bytes{1, 2});
    const auto buffer = Array<std::uint8_t>::New(2);
    EXPECT_THROW(s.BeginRead(buffer, 0, 2), vxrt::NotSupportedException);
    EXPECT_THROW(s.BeginWrite(buffer, 0, 2), vxrt::NotSupportedException);
    EXPECT_THROW(s.EndRead(nullptr), vxrt::NotSupportedException);
    EXPECT_THROW(s.EndWrite(nullptr), vxrt::NotSupportedException);
    // The refused BeginRead moved nothing, so the position is still 0.
    EXPECT_EQ(s.get_Position(), 0);
}

}  // namespace
}  // namespace Vixora
