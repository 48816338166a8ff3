// Tests of the COM stand-in: the IStream slot order and convention that stream adapters and
// hosts rely on, and the standard interface identifiers.
#include "platform/Com.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/RawVTable.h"

namespace Vixora {
namespace {

using Testing::Convention;
using Testing::ExpectConvention;
using Testing::Slot;

// Answers every member with its own slot number as the status code and keeps the last
// arguments, so a call through the raw table shows which member ran and what it received.
class SlotStream final : public IStream {
public:
    HRESULT VX_STDCALL QueryInterface(REFIID riid, void**) override {
        lastIid = &riid;
        return 100;  // slot 0; a number no other slot answers
    }
    // AddRef and Release return their slot numbers as ULONG and record nothing.
    ULONG VX_STDCALL AddRef() override { return 1; }
    ULONG VX_STDCALL Release() override { return 2; }
    HRESULT VX_STDCALL Read(void*, ULONG cb, ULONG*) override { return Got(3, cb); }
    HRESULT VX_STDCALL Write(const void*, ULONG cb, ULONG*) override { return Got(4, cb); }
    // Seek keeps both the 64-bit move and the origin, so a LARGE_INTEGER passed wrongly by value
    // shows up as a different number.
    HRESULT VX_STDCALL Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER*) override {
        lastMove = move.QuadPart;
        return Got(5, origin);
    }
    // SetSize and CopyTo reuse `lastMove` for their unsigned size. The values tested stay below
    // 2^63, so the cast to signed keeps them unchanged.
    HRESULT VX_STDCALL SetSize(ULARGE_INTEGER size) override {
        lastMove = static_cast<LONGLONG>(size.QuadPart);
        return 6;
    }
    HRESULT VX_STDCALL CopyTo(IStream*, ULARGE_INTEGER cb, ULARGE_INTEGER*,
                              ULARGE_INTEGER*) override {
        lastMove = static_cast<LONGLONG>(cb.QuadPart);
        return 7;
    }
    HRESULT VX_STDCALL Commit(DWORD flags) override { return Got(8, flags); }
    HRESULT VX_STDCALL Revert() override { return 9; }
    HRESULT VX_STDCALL LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD type) override {
        return Got(10, type);
    }
    HRESULT VX_STDCALL UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD type) override {
        return Got(11, type);
    }
    HRESULT VX_STDCALL Stat(STATSTG*, DWORD flag) override { return Got(12, flag); }
    HRESULT VX_STDCALL Clone(IStream**) override { return 13; }

    // Records the one interesting argument and returns the slot number, so the caller can check
    // both which member ran and what it received.
    HRESULT Got(HRESULT slot, DWORD value) {
        lastValue = value;
        return slot;
    }

    // Each field holds only the most recent call's argument, so every check must directly follow
    // its call.
    DWORD lastValue = 0;
    LONGLONG lastMove = 0;
    const IID* lastIid = nullptr;
};

// Each call takes entry n through `Slot`, casts it to a function type whose first parameter is the
// object pointer, and calls it. A member in the wrong position would answer with another slot's
// number.
TEST(ComTest, StreamSlotsAreInTheStandardOrderAndStdcall) {
    SlotStream s;
    IStream* p = &s;
    using NoArgs = HRESULT(VX_STDCALL*)(IStream*);
    using Transfer = HRESULT(VX_STDCALL*)(IStream*, void*, ULONG, ULONG*);
    using Seek = HRESULT(VX_STDCALL*)(IStream*, LARGE_INTEGER, DWORD, ULARGE_INTEGER*);
    using SetSize = HRESULT(VX_STDCALL*)(IStream*, ULARGE_INTEGER);
    using Flags = HRESULT(VX_STDCALL*)(IStream*, DWORD);
    using Region = HRESULT(VX_STDCALL*)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD);
    using Stat = HRESULT(VX_STDCALL*)(IStream*, STATSTG*, DWORD);
    using Query = HRESULT(VX_STDCALL*)(IStream*, REFIID, void**);
    using CopyTo =
        HRESULT(VX_STDCALL*)(IStream*, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*);
    using Clone = HRESULT(VX_STDCALL*)(IStream*, IStream**);

    // 100 is used so that slot 0 cannot be mistaken for any slot answering its own index.
    EXPECT_EQ(Slot<Query>(p, 0)(p, IID_IStream, nullptr), 100);
    EXPECT_EQ(s.lastIid, &IID_IStream);

    EXPECT_EQ(Slot<ULONG(VX_STDCALL*)(IStream*)>(p, 1)(p), 1u);  // AddRef
    EXPECT_EQ(Slot<ULONG(VX_STDCALL*)(IStream*)>(p, 2)(p), 2u);  // Release
    // The distinct counts 33 and 44 show that `cb` reaches Read and Write in the third argument
    // position.
    EXPECT_EQ(Slot<Transfer>(p, 3)(p, nullptr, 33, nullptr), 3);
    EXPECT_EQ(s.lastValue, 33u);
    EXPECT_EQ(Slot<Transfer>(p, 4)(p, nullptr, 44, nullptr), 4);
    EXPECT_EQ(s.lastValue, 44u);

    LARGE_INTEGER move{};
    // This value is negative and needs more than 32 bits, so both halves and the sign must survive
    // passing the union by value.
    move.QuadPart = -0x123456789LL;
    EXPECT_EQ(Slot<Seek>(p, 5)(p, move, STREAM_SEEK_END, nullptr), 5);
    EXPECT_EQ(s.lastMove, -0x123456789LL);
    EXPECT_EQ(s.lastValue, static_cast<DWORD>(STREAM_SEEK_END));

    ULARGE_INTEGER size{};
    // 0x100000002 has bits set in both 32-bit halves, so a split or truncated argument would
    // arrive as 2 or as some other value.
    size.QuadPart = 0x100000002ULL;
    EXPECT_EQ(Slot<SetSize>(p, 6)(p, size), 6);
    EXPECT_EQ(s.lastMove, 0x100000002LL);
    // A new value here means CopyTo's recorded size cannot be left over from SetSize.
    size.QuadPart = 0x300000004ULL;
    EXPECT_EQ(Slot<CopyTo>(p, 7)(p, nullptr, size, nullptr, nullptr), 7);
    EXPECT_EQ(s.lastMove, 0x300000004LL);
    // Commit, Revert, LockRegion and UnlockRegion are checked here only by the slot number they
    // return.
    EXPECT_EQ(Slot<Flags>(p, 8)(p, 88), 8);
    EXPECT_EQ(Slot<NoArgs>(p, 9)(p), 9);
    EXPECT_EQ(Slot<Region>(p, 10)(p, size, size, 10), 10);
    EXPECT_EQ(Slot<Region>(p, 11)(p, size, size, 11), 11);
    EXPECT_EQ(Slot<Stat>(p, 12)(p, nullptr, STATFLAG_NONAME), 12);
    EXPECT_EQ(s.lastValue, static_cast<DWORD>(STATFLAG_NONAME));
    EXPECT_EQ(Slot<Clone>(p, 13)(p, nullptr), 13);
    // These three slots take no argument besides the object pointer, so only the calling
    // convention is left to test.
    for (const int slot : {1, 2, 9}) {  // AddRef, Release, Revert
        ExpectConvention(p, slot, Convention::Stdcall);
    }
}

// The interface identifiers in their registry form, as every COM host knows them.
std::string Canonical(const GUID& g) {
    // 38 characters: two braces, 32 hex digits and four hyphens, plus the terminating NUL.
    char text[39];
    // Data1, Data2 and Data3 print as whole numbers, and Data4 as two bytes then six, each in
    // uppercase hex.
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

TEST(ComTest, InterfaceIdentifiersHaveTheirStandardValues) {
    // 4 + 2 + 2 + 8 bytes; any padding would break the raw layout that hosts share.
    static_assert(sizeof(GUID) == 16);
    struct Row {
        const IID& iid;
        const char* text;
    };
    const Row rows[] = {
        {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
        {IID_ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}"},
        {IID_IStream, "{0000000C-0000-0000-C000-000000000046}"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Canonical(row.iid), row.text);
    }
    EXPECT_FALSE(IsEqualGUID(IID_IStream, IID_IUnknown));
    // A value built here from its four fields equals the declared constant, so IsEqualGUID
    // compares contents, not addresses.
    EXPECT_TRUE(IsEqualGUID(IID_IStream, IID{0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}));
}

}  // namespace
}  // namespace Vixora
