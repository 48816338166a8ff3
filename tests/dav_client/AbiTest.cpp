// The binary interface of the DAV property and resource interfaces: every operation in its
// published slot with its exact signature, the exported property factories, and the convention
// of the library's compiled proxies.
#include <gtest/gtest.h>

#include <type_traits>

#include "api/DAVPropertyTypes.h"
#include "api/IDAVChangeListener.h"
#include "api/IDAVFileService.h"
#include "api/IDAVProperty.h"
#include "api/IDAVResource.h"
#include "dav_client/DAVFileServiceCppPrxy.h"
#include "dav_client/DAVPropertyCppPrxy.h"
#include "dav_client/DAVResourceCppPrxy.h"
#include "runtime/Ref.h"
#include "tests/fakecore/FakeDAVFileService.h"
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

// Pins the exported factory's exact type, a cdecl pointer taking DAVPropertyTypes and returning
// IDAVProperty*, so a change of convention, parameter or result fails the build instead of
// breaking callers that bind the symbol.
static_assert(
    std::is_same_v<decltype(&CreateDAVProperty), IDAVProperty*(VX_CDECL*)(DAVPropertyTypes)>);
// The custom-property factory takes two VXChar pointers; it is held to the cdecl convention like
// the other factories.
static_assert(std::is_same_v<decltype(&CreateDAVCustomProperty),
                             IDAVProperty*(VX_CDECL*)(const VXChar*, const VXChar*)>);

// CreateDACClient is checked under that name, with its three parameters in this order.
static_assert(std::is_same_v<decltype(&CreateDACClient),
                             IDAVFileService*(VX_CDECL*)(const VXChar*, IVXCore*, const VXChar*)>);
// The service factory takes the file service and answers an IVXService*, again cdecl.
static_assert(
    std::is_same_v<decltype(&CreateDAVService), IVXService*(VX_CDECL*)(IDAVFileService*)>);
// Without a virtual destructor, an interface's table holds only its operations from slot 0 on,
// which is what Destructor::None asserts in the slot tests below.
static_assert(!std::has_virtual_destructor_v<IDAVFileService>);
static_assert(!std::has_virtual_destructor_v<IDAVChangeListener>);

// Both interfaces are ended by Dispose alone: no virtual destructor takes a slot.
static_assert(!std::has_virtual_destructor_v<IDAVProperty>);
static_assert(!std::has_virtual_destructor_v<IDAVResource>);

// The fixture adds nothing of its own to BridgeTest.
class AbiTest : public Testing::BridgeTest {};

TEST_F(AbiTest, PropertyAndResourceDeclareThePublishedSlots) {
    using P = IDAVProperty;
    // Each Row ties a member pointer to a slot index and a stdcall signature, and the name labels
    // a failure; Dispose is at slot 0 because no destructor entry comes before it.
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
    // The resource has six slots, 0 to 5, and the two array results sit at 3 and 4.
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

TEST_F(AbiTest, FileServiceAndChangeListenerDeclareThePublishedSlots) {
    using S = IDAVFileService;
    using Types = const DAVPropertyTypes*;
    // Browse and SetProperty are overloaded: the signature in each Row's type picks which overload
    // the member pointer names, so slots 9 and 10, and 13 and 14, each check a different
    // operation.
    ExpectSlots(
        {
            Row<Stdcall<S, void>>("IDAVFileService::Dispose", 0, &S::Dispose),
            Row<Stdcall<S, IStream*, const VXString&, long long, long long>>("DownloadFile", 1,
                                                                             &S::DownloadFile),
            Row<Stdcall<S, void, const VXString&, IStream*, long long, long long>>(
                "UploadPartialFile", 2, &S::UploadPartialFile),
            Row<Stdcall<S, void, const VXString&, IStream*>>("UploadFile", 3, &S::UploadFile),
            Row<Stdcall<S, void, const VXString&>>("Delete", 4, &S::Delete),
            Row<Stdcall<S, void, const VXString&>>("CreateDir", 5, &S::CreateDir),
            Row<Stdcall<S, void, const VXString&, const VXString&, bool>>("Move", 6, &S::Move),
            Row<Stdcall<S, void, const VXString&, const VXString&, bool>>("Copy", 7, &S::Copy),
            Row<Stdcall<S, void, const VXString&, const VXString&, const VXString&, bool>>(
                "CopyRemote", 8, &S::CopyRemote),
            Row<Stdcall<S, IDAVResource*, const VXString&, int>>("Browse(uri, depth)", 9,
                                                                 &S::Browse),
            Row<Stdcall<S, IDAVResource*, const VXString&, const VXString&, int, Types, int>>(
                "Browse(uri, since, depth, types, n)", 10, &S::Browse),
            Row<Stdcall<S, VXArray<IDAVProperty*>, const VXString&>>("GetAdvPropertyNames", 11,
                                                                     &S::GetAdvPropertyNames),
            Row<Stdcall<S, IDAVResource*, const VXString&, DAVPropertyTypes*, int>>(
                "QueryAdvProperties", 12, &S::QueryAdvProperties),
            Row<Stdcall<S, void, const VXString&, IDAVProperty**, int>>("SetProperty(list)", 13,
                                                                        &S::SetProperty),
            Row<Stdcall<S, void, const VXString&, IDAVProperty*>>("SetProperty(one)", 14,
                                                                  &S::SetProperty),
            Row<Stdcall<S, void, const VXString&, IDAVProperty**, int>>("DeleteProperty", 15,
                                                                        &S::DeleteProperty),
            Row<Stdcall<S, void, IDAVChangeListener*>>("RegisterDAVChangeListener", 16,
                                                       &S::RegisterDAVChangeListener),
            Row<Stdcall<S, void, IDAVChangeListener*>>("UnregisterDAVChangeListener", 17,
                                                       &S::UnregisterDAVChangeListener),
            Row<Stdcall<S, void, DAVFileServiceMethodType>>("CancelPendingOperations", 18,
                                                            &S::CancelPendingOperations),
        },
        Destructor::None);
    using L = IDAVChangeListener;
    // The listener has a single operation, at slot 0.
    ExpectSlots({Row<Stdcall<L, void, const VXString&, IDAVResource*>>("OnObjectsChanged", 0,
                                                                       &L::OnObjectsChanged)},
                Destructor::None);
}

// The client proxy's own slots follow the interface's: its destructor (one slot in the
// published order, two here), then GetManagedInstance, which bridge code reaches through the
// table to find the core client behind a native one.
TEST_F(AbiTest, ClientProxyAnswersGetManagedInstanceAfterItsDestructor) {
    using P = DAVClient::DAVFileServiceCppPrxy;
    // The service's operations fill slots 0 to 18, which is 19 entries; with the two destructor
    // entries that follow, GetManagedInstance lands at 19 + 2 = 21.
    EXPECT_EQ(Testing::EntryOf(&P::GetManagedInstance), 19 + 2);
    auto core = vxrt::New<FakeCore::FakeDAVFileService>();
    // The first constructor argument is null here; the fake core service is the one the proxy must
    // hand back.
    IDAVFileService* client = new P(nullptr, core);
    // SameObject compares identity, so a proxy that answered some other core client, even an equal
    // one, fails.
    EXPECT_TRUE(static_cast<P*>(client)->GetManagedInstance().SameObject(core));
    // Dispose is the one operation without arguments: on 32-bit x86 the convention probe calls it
    // through the table, which ends the proxy; elsewhere there is no convention to probe.
#if defined(__i386__)
    ExpectConvention(client, 0, Convention::Stdcall);
#else
    // Dispose ends the proxy here too, so both branches leave the same state for the count check
    // below.
    client->Dispose();
#endif
    // A count of 1 means that only the local `core` still holds the fake, so ending the proxy let
    // go of its reference.
    EXPECT_EQ(core.Shared().use_count(), 1);
}

// The proxies as compiled into the library: their operations remove their arguments themselves.
TEST_F(AbiTest, ProxiesAnswerInTheStdcallConvention) {
    IDAVProperty* property =
        new DAVClient::DAVPropertyCppPrxy(vxrt::New<FakeCore::FakeDAVProperty>());
    // Slot 1 is probed rather than Dispose, so the proxy outlives the probe and must still be
    // ended.
    ExpectConvention(property, 1, Convention::Stdcall);  // GetType
    // Dispose ends the property proxy once the probe is done.
    property->Dispose();
    IDAVResource* resource =
        new DAVClient::DAVResourceCppPrxy(vxrt::New<FakeCore::FakeDAVResource>());
    // IsFolder takes no arguments, which lets the probe call it through the table as it does
    // GetType.
    ExpectConvention(resource, 1, Convention::Stdcall);  // IsFolder
    // Dispose ends the resource proxy once the probe is done.
    resource->Dispose();
}

}  // namespace
}  // namespace Vixora
