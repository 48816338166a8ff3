// Reads objects the way another module's compiled code does: through the virtual table and the
// data words behind it, so ABI tests can call a slot by number and check what a handle holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/VXArray.h"
#include "platform/CallingConvention.h"

namespace Vixora::Testing {

// Slot `index` of the virtual table of `object`, as a function pointer of type Fn. The caller
// picks Fn with the calling convention the slot must have; a mismatch crashes on 32-bit x86.
template <class Fn>
Fn Slot(const void* object, int index) {
    void* const* table = nullptr;
    std::memcpy(&table, object, sizeof(table));
    Fn fn = nullptr;
    std::memcpy(&fn, &table[index], sizeof(fn));
    return fn;
}

enum class Convention { Stdcall, Member };

#if defined(__i386__)
// Calls `fn` with `self` as its only stack argument and returns how many argument bytes the
// callee removed: 4 for stdcall, 0 for the ordinary member convention.
inline int ArgumentBytesPopped(const void* fn, const void* self) {
    int popped = 0;
    asm volatile(
        "movl %%esp, %%esi\n\t"  // restored at the end, whatever the callee did
        "andl $-16, %%esp\n\t"   // keep the ABI's alignment at the call
        "subl $12, %%esp\n\t"
        "movl %%esp, %%edi\n\t"
        "pushl %[self]\n\t"
        "call *%[fn]\n\t"
        "movl %%esp, %%eax\n\t"
        "subl %%edi, %%eax\n\t"
        "addl $4, %%eax\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(popped)
        : [self] "r"(self), [fn] "r"(fn)
        : "ecx", "edx", "esi", "edi", "memory", "cc");
    return popped;
}
#endif

// Checks the convention of slot `index`, a member that takes no argument besides the object.
// On 32-bit x86 a call through a mismatched pointer type does not crash by itself (frame-pointer
// code restores the stack), so the bytes that the callee pops are measured instead. Elsewhere
// there is a single convention and nothing to check.
inline void ExpectConvention(const void* object, int index, Convention convention) {
#if defined(__i386__)
    EXPECT_EQ(ArgumentBytesPopped(Slot<const void*>(object, index), object),
              convention == Convention::Stdcall ? 4 : 0)
        << "slot " << index;
#else
    (void)object;
    (void)index;
    (void)convention;
#endif
}

// Member-pointer types of an operation with its calling convention, for the slot tables below. On
// 32-bit x86 the convention is part of the type: a row whose operation lost or gained stdcall does
// not compile (g++ then says it cannot convert between two types that it prints alike, since it
// does not print the convention).
template <class C, class R, class... A>
using Stdcall = R (VX_STDCALL C::*)(A...);
template <class C, class R, class... A>
using StdcallConst = R (VX_STDCALL C::*)(A...) const;
template <class C, class R, class... A>
using Member = R (C::*)(A...);
template <class C, class R, class... A>
using MemberConst = R (C::*)(A...) const;

// The virtual-table entry that the compiler gave a virtual member, read from a pointer to it: on
// the Itanium ABI such a pointer holds 1 + the entry's byte offset, and no adjustment of the object
// pointer for a member of the primary base. -1 for anything else.
template <class MemberPtr>
int EntryOf(MemberPtr member) {
    static_assert(sizeof(MemberPtr) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2] = {0, 0};
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1) == 0 || words[1] != 0) {
        return -1;
    }
    return static_cast<int>((words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// One row of an interface's slot table: an operation with its exact type (return, parameters,
// constness and calling convention, given as the template argument: a member of another type does
// not convert to it, only one inherited from a base does), the slot that the published order gives
// it, and the entry where it landed.
struct SlotRow {
    std::string operation;
    int slot;
    int entry;
};

template <class Expected>
SlotRow Row(std::string operation, int slot, Expected member) {
    return {std::move(operation), slot, EntryOf(member)};
}

// Where a virtual destructor sits in the published order: it fills one slot there and two on this
// ABI (complete and deleting), so the operations after it move one entry down.
enum class Destructor { None = -1, AtSlot0 = 0, AtSlot1 = 1 };

inline void ExpectSlots(const std::vector<SlotRow>& rows, Destructor destructor) {
    for (const SlotRow& row : rows) {
        const bool after =
            destructor != Destructor::None && row.slot > static_cast<int>(destructor);
        const int shift = after ? 1 : 0;
        EXPECT_EQ(row.entry, row.slot + shift) << row.operation << " is not in slot " << row.slot;
    }
}

// The container pointer that a VXArray handle holds right after its virtual-table pointer.
template <class T>
VXArrayDataContainer<T>* ContainerOf(const VXArray<T>& array) {
    VXArrayDataContainer<T>* data = nullptr;
    std::memcpy(&data, reinterpret_cast<const char*>(&array) + sizeof(void*), sizeof(data));
    return data;
}

// The reference count of a container, read by taking and dropping one reference.
template <class T>
long RefCountOf(VXArrayDataContainer<T>* data) {
    const long count = data->AddRef() - 1;
    data->Release();
    return count;
}

}  // namespace Vixora::Testing
