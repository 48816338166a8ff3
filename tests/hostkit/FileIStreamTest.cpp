// Tests of the file IStream beyond the stream conformance cases: opening, windows, names.
#include "hostkit/FileIStream.h"

#include <gtest/gtest.h>

#include "tests/hostkit/FolderTest.h"

namespace Vixora::HostKit::Testing {
namespace {

using FileIStreamTest = FolderTest;

// Each row opens one path with one access mode and expects either a VXErrorCode or success,
// written as nullopt; CodeOf returns the code it caught and fills the message.
TEST_F(FileIStreamTest, OpeningAnswersWithTheFileSystemsCodes) {
    Put(root / "there", "0123456789");
    using A = FileIStream::Access;
    const struct {
        const char* name;
        A access;
        std::optional<VXErrorCode> code;
    } rows[] = {
        {"missing", A::Read, VXErrorCode::NotFound},
        {"missing", A::ReadWrite, VXErrorCode::NotFound},
        {"there", A::CreateNew, VXErrorCode::AlreadyExists},
        {"no/such/folder", A::Create, VXErrorCode::NotFound},
        {"there", A::Read, std::nullopt},
        {"made", A::CreateNew, std::nullopt},
        {"also-made", A::OpenAlways, std::nullopt},
    };
    for (const auto& row : rows) {
        std::u16string message;
        EXPECT_EQ(
            CodeOf([&] { FileIStream::Open(root / row.name, row.access)->Release(); }, &message),
            row.code)
            << row.name;
        if (row.code) {
            // For "no/such/folder" only "folder" is looked for, because filename() drops the
            // parent folders.
            const std::string name = fs::path(row.name).filename().string();
            // The name is widened byte by byte, which holds only for ASCII names like these.
            EXPECT_NE(message.find(std::u16string(name.begin(), name.end())), std::u16string::npos)
                << "the message names the path";
        }
    }
    // Create empties what is there; OpenAlways keeps it.
    Put(root / "kept", "kept");
    FileIStream::Open(root / "kept", A::OpenAlways)->Release();
    EXPECT_EQ(Get(root / "kept"), "kept");
    FileIStream::Open(root / "kept", A::Create)->Release();
    EXPECT_EQ(Get(root / "kept"), "");
}

TEST_F(FileIStreamTest, ARangeIsAReadOnlyWindow) {
    Put(root / "f", "0123456789");
    // A window from byte 2 of length 5, which covers "23456".
    FileIStream* s = FileIStream::OpenRange(root / "f", 2, 5);
    LARGE_INTEGER move{};
    ULARGE_INTEGER position{};
    // Seeking to the end reports 5, the window's length, not the file's 10 bytes.
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 5u) << "the end is the window's end";
    move.QuadPart = 3;
    ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
    char buffer[16] = {};
    ULONG got = 0;
    // Position 3 in the window is file byte 5; 16 bytes are asked for, only "56" remain, and Read
    // still answers S_OK.
    ASSERT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
    EXPECT_EQ(std::string(buffer, got), "56");
    ULARGE_INTEGER size{};
    size.QuadPart = 1;
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    EXPECT_EQ(s->SetSize(size), STG_E_ACCESSDENIED);
    STATSTG stat{};
    // STATFLAG_NONAME leaves pwcsName null, and the reported size is the window's.
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    s->Release();
    EXPECT_EQ(Get(root / "f"), "0123456789");
    // A negative start, a negative length, and a start past the end of the 10-byte file.
    const struct { long long pos, len; } invalid[] = {{-1, 1}, {0, -2}, {11, -1}};
    for (const auto& r : invalid) {
        // Nothing is released here, since each call is expected to throw before returning a
        // stream.
        EXPECT_EQ(CodeOf([&] { FileIStream::OpenRange(root / "f", r.pos, r.len); }),
                  VXErrorCode::InvalidArgument);
    }
}

}  // namespace
}  // namespace Vixora::HostKit::Testing
