// Reads objects the way another module's compiled code does: through the virtual table and the
// data words behind it, so ABI tests can call a slot by number and check what a handle holds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "api/VXArray.h"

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
