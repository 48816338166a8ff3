// The binary interface of the DAV property and resource interfaces: every operation in its
// published slot with its exact signature, the exported property factories, and the convention
// of the library's compiled proxies.
#include <gtest/gtest.h>

#include <type_traits>

#include "api/DAVPropertyTypes.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "dav_client/DAVPropertyCppPrxy.h"
#include "dav_client/DAVResourceCppPrxy.h"
#include "runtime/Ref.h"
#include "tests/fakecore/FakeDAVProperty.h"
#include "tests/fakecore/FakeDAVResource.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"

namespace Vixora {
namespace {

using Testing::Convention;
using Testing::Destructor;
using Testing::ExpectConvention;
using Testing::ExpectSlots;
using Testing::Row;
using Testing::Stdcall;

static_assert(
    std::is_same_v<decltype(&CreateDAVProperty), IDAVProperty*(VX_CDECL*)(DAVPropertyTypes)>);
static_assert(std::is_same_v<decltype(&CreateDAVCustomProperty),
                             IDAVProperty*(VX_CDECL*)(const VXChar*, const VXChar*)>);

// Both interfaces are ended by Dispose alone: no virtual destructor takes a slot.
static_assert(!std::has_virtual_destructor_v<IDAVProperty>);
static_assert(!std::has_virtual_destructor_v<IDAVResource>);

class AbiTest : public Testing::BridgeTest {};

TEST_F(AbiTest, PropertyAndResourceDeclareThePublishedSlots) {
    using P = IDAVProperty;
    ExpectSlots(
        {
            Row<Stdcall<P, void>>("IDAVProperty::Dispose", 0, &P::Dispose),
            Row<Stdcall<P, DAVPropertyTypes>>("GetType", 1, &P::GetType),
            Row<Stdcall<P, VXString>>("GetName", 2, &P::GetName),
            Row<Stdcall<P, VXString>>("GetXmlNamespace", 3, &P::GetXmlNamespace),
            Row<Stdcall<P, void, const VXString&, const VXString&>>("SetCustomName", 4,
                                                                    &P::SetCustomName),
            Row<Stdcall<P, VXString>>("GetValue", 5, &P::GetValue),
            Row<Stdcall<P, void, const VXString&>>("SetValue", 6, &P::SetValue),
        },
        Destructor::None);
    using R = IDAVResource;
    ExpectSlots(
        {
            Row<Stdcall<R, void>>("IDAVResource::Dispose", 0, &R::Dispose),
            Row<Stdcall<R, bool>>("IsFolder", 1, &R::IsFolder),
            Row<Stdcall<R, VXString>>("GetURI", 2, &R::GetURI),
            Row<Stdcall<R, VXArray<IDAVProperty*>>>("GetProperties", 3, &R::GetProperties),
            Row<Stdcall<R, VXArray<IDAVResource*>>>("GetChildNodes", 4, &R::GetChildNodes),
            Row<Stdcall<R, VXString>>("GetUTCResponseTime", 5, &R::GetUTCResponseTime),
        },
        Destructor::None);
}

// The proxies as compiled into the library: their operations remove their arguments themselves.
TEST_F(AbiTest, ProxiesAnswerInTheStdcallConvention) {
    IDAVProperty* property =
        new DAVClient::DAVPropertyCppPrxy(vxrt::New<FakeCore::FakeDAVProperty>());
    ExpectConvention(property, 1, Convention::Stdcall);  // GetType
    property->Dispose();
    IDAVResource* resource =
        new DAVClient::DAVResourceCppPrxy(vxrt::New<FakeCore::FakeDAVResource>());
    ExpectConvention(resource, 1, Convention::Stdcall);  // IsFolder
    resource->Dispose();
}

}  // namespace
}  // namespace Vixora
