// The binary interface of the value types that hosts build and read themselves: the slots of
// strings, array handles and containers with their exact signatures, the layout of the records and
// of VXException, and the signatures of the exported allocator pair.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "api/DeviceSpec.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "api/IDisposable.h"
#include "api/IVXService.h"
#include "api/RegistrarHost.h"
#include "api/ServiceSpec.h"
#include "api/VXAllocator.h"
#include "api/VXArray.h"
#include "api/VXException.h"
#include "api/VXString.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Testing::Destructor;
using Testing::ExpectSlots;
using Testing::MemberConst;
using Testing::Row;
using Testing::Stdcall;
using Testing::StdcallConst;
using Testing::T;

static_assert(std::is_same_v<decltype(&VXCoreInteropAlloc), void*(VX_CDECL*)(int)>);
static_assert(std::is_same_v<decltype(&VXCoreInteropFree), void(VX_CDECL*)(void*)>);

// The base of the object interfaces: Dispose alone, stdcall, and no virtual destructor.
static_assert(!std::has_virtual_destructor_v<IDisposable>);

// Containers are ended by their own Release, never through the base: the base has no virtual
// destructor, the library's two containers put theirs after the four operations.
static_assert(!std::has_virtual_destructor_v<VXArrayDataContainer<DeviceSpec>>);
static_assert(std::has_virtual_destructor_v<VXArrayPrimitiveContainer<DeviceSpec>>);
static_assert(std::has_virtual_destructor_v<VXArrayInterfaceContainer<IDAVProperty*>>);
static_assert(!std::is_polymorphic_v<VXException>);

class AbiTest : public Testing::BridgeTest {};

TEST_F(AbiTest, StringAndDisposableDeclareThePublishedSlots) {
    // The string's own operations use the ordinary member convention.
    using Assign = Testing::Member<VXString, VXString&, const VXString&>;
    ExpectSlots({Row<Assign>("VXString::operator=", 1, &VXString::operator=),
                 Row<MemberConst<VXString, const VXChar*>>("VXString::get", 2, &VXString::get)},
                Destructor::AtSlot0);
    ExpectSlots({Row<Stdcall<IDisposable, void>>("IDisposable::Dispose", 0, &IDisposable::Dispose)},
                Destructor::None);
}

// The handle and the container interface, for an element type: the handle's destructor, GetCount
// and Get in the member convention; the container's four operations in stdcall.
template <class E>
void ExpectArraySlots() {
    using Handle = VXArray<E>;
    using Container = VXArrayDataContainer<E>;
    ExpectSlots({Row<MemberConst<Handle, int>>("VXArray::GetCount", 1, &Handle::GetCount),
                 Row<MemberConst<Handle, E&, int>>("VXArray::Get", 2, &Handle::Get)},
                Destructor::AtSlot0);
    ExpectSlots({Row<Stdcall<Container, long>>("AddRef", 0, &Container::AddRef),
                 Row<Stdcall<Container, long>>("Release", 1, &Container::Release),
                 Row<StdcallConst<Container, E*>>("get", 2, &Container::get),
                 Row<StdcallConst<Container, int>>("size", 3, &Container::size)},
                Destructor::None);
    static_assert(sizeof(Handle) == 2 * sizeof(void*));
}

// Every element type that crosses between host and library uses the same template.
TEST_F(AbiTest, ArraysOfEveryElementTypeDeclareThePublishedSlots) {
    ExpectArraySlots<ServiceSpec>();
    ExpectArraySlots<DeviceSpec>();
    ExpectArraySlots<RegistrarHost>();
    ExpectArraySlots<ServiceType>();
    ExpectArraySlots<IVXService*>();
    ExpectArraySlots<IDAVProperty*>();
    ExpectArraySlots<IDAVResource*>();
}

// Offset of a member within its record.
std::ptrdiff_t At(const void* record, const void* member) {
    return static_cast<const char*>(member) - static_cast<const char*>(record);
}

// The records lie exactly where a host's compiler puts them by natural alignment, with nothing
// between the members: a string and an array handle are two pointers each, the scalars 32 bits.
TEST_F(AbiTest, RecordsLieWhereTheHostExpectsThem) {
    constexpr std::ptrdiff_t P = sizeof(void*);
    const DeviceSpec d;
    const ServiceSpec s;
    const RegistrarHost r;
    const struct {
        const char* member;
        std::ptrdiff_t offset;
        std::ptrdiff_t expected;
    } rows[] = {
        {"DeviceSpec::type", At(&d, &d.type), 0},
        {"DeviceSpec::id", At(&d, &d.id), P},
        {"DeviceSpec::name", At(&d, &d.name), 3 * P},
        {"DeviceSpec::status", At(&d, &d.status), 5 * P},
        {"DeviceSpec::osVersion", At(&d, &d.osVersion), 7 * P},
        {"DeviceSpec::isPrimary", At(&d, &d.isPrimary), 9 * P},
        {"DeviceSpec::services", At(&d, &d.services), 10 * P},
        {"sizeof(DeviceSpec)", sizeof(DeviceSpec), 12 * P},
        {"ServiceSpec::url", At(&s, &s.url), 0},
        {"ServiceSpec::type", At(&s, &s.type), 2 * P},
        {"ServiceSpec::protocol", At(&s, &s.protocol), 3 * P},
        {"sizeof(ServiceSpec)", sizeof(ServiceSpec), 5 * P},
        {"RegistrarHost::hostname", At(&r, &r.hostname), 0},
        {"RegistrarHost::port", At(&r, &r.port), 2 * P},
        {"RegistrarHost::extra", At(&r, &r.extra), 3 * P},
        {"sizeof(RegistrarHost)", sizeof(RegistrarHost), 5 * P},
        {"sizeof(DeviceSpec::isPrimary)", sizeof(d.isPrimary), 4},
        {"sizeof(RegistrarHost::port)", sizeof(r.port), 4},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.offset, row.expected) << row.member;
    }
}

// VXException: the 32-bit code first, then a whole VXString (its table pointer and its buffer).
TEST_F(AbiTest, ExceptionHoldsItsCodeThenItsDescriptionString) {
    constexpr std::size_t P = sizeof(void*);
    static_assert(sizeof(VXException) == 3 * P);
    const VXException e(VXErrorCode::Timeout, T(u"late"));
    const VXString plain;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&e);

    std::int32_t code = 0;
    std::memcpy(&code, bytes, sizeof(code));
    EXPECT_EQ(code, 6);
    EXPECT_EQ(std::memcmp(bytes + P, static_cast<const void*>(&plain), P), 0)
        << "no VXString table after the code";
    const VXChar* buffer = nullptr;
    std::memcpy(&buffer, bytes + 2 * P, sizeof(buffer));
    EXPECT_EQ(buffer, e.GetDescription());
}

}  // namespace
}  // namespace Vixora
