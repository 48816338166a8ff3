// The virtual-table layout of the facade's interfaces, exercised through raw slots the way a
// host compiled by another compiler would call them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "api/ICredentials.h"
#include "api/ICredentialsProvider.h"
#include "api/IDeviceChangeListener.h"
#include "api/IInfoService.h"
#include "api/IMasterRegistrationStateListener.h"
#include "api/IVXCore.h"
#include "api/IVXNotifier.h"
#include "api/IVXService.h"
#include "facade/IVXServiceInternal.h"
#include "tests/facade/FacadeTest.h"
#include "tests/fakecore/FakeVXInfoService.h"
#include "tests/fakecore/FakeVXNotifier.h"
#include "tests/fakecore/FakeVXService.h"
#include "tests/support/RawVTable.h"

namespace Vixora {
namespace {

using Testing::Convention;
using Testing::Destructor;
using Testing::ExpectConvention;
using Testing::ExpectSlots;
using Testing::Member;
using Testing::Row;
using Testing::Slot;
using Testing::Stdcall;
using Testing::T;
using Testing::Text;

// On this ABI a virtual destructor fills two slots (complete and deleting); the interface's
// declared slot n after the destructor is table entry n + 1.
constexpr int kDtorExtra = 1;

// Declared slot n of an interface whose slot 1 is a virtual destructor.
template <class Fn, class I>
Fn SlotAfterDtor(I* object, int declared) {
    // Takes the declared index and adds kDtorExtra to get the table entry, so declared slot 2
    // (RequiresAuth) is read from entry 3. Dispose sits before the destructor at entry 0, so the
    // tests call it with Slot directly instead.
    return Slot<Fn>(object, declared + kDtorExtra);
}

// The exported factories of the facade: plain cdecl functions with exactly these signatures.
static_assert(std::is_same_v<decltype(&CreateVXCore), IVXCore*(VX_CDECL*)(const StartupParams&)>);
// CreateInfoService takes no arguments and returns the general service interface, not
// IInfoService. Only CreateInfoServiceClient returns an IInfoService, and it needs a device id and
// a core object.
static_assert(std::is_same_v<decltype(&CreateInfoService), IVXService*(VX_CDECL*)()>);
static_assert(std::is_same_v<decltype(&CreateInfoServiceClient),
                             IInfoService*(VX_CDECL*)(const VXString&, IVXCore*)>);

// The object interfaces begin with Dispose, and these four have a virtual destructor in slot 1.
// The host interfaces are not disposable and have no virtual destructor.
static_assert(std::has_virtual_destructor_v<IVXCore> && std::has_virtual_destructor_v<IVXService> &&
              std::has_virtual_destructor_v<IVXNotifier> &&
              std::has_virtual_destructor_v<IInfoService>);
// Dispose at declared slot 0 comes from IDisposable being a base of each of these interfaces. The
// slot tables below expect it there, with the destructor right after it.
static_assert(std::is_base_of_v<IDisposable, IVXCore> &&
              std::is_base_of_v<IDisposable, IVXService> &&
              std::is_base_of_v<IDisposable, IVXNotifier> &&
              std::is_base_of_v<IDisposable, IInfoService>);
// Without a virtual destructor there is nothing to skip, so the host interfaces' declared slots
// are the table entries themselves. That is why their tests call Slot and not SlotAfterDtor.
static_assert(!std::has_virtual_destructor_v<IDeviceChangeListener> &&
              !std::has_virtual_destructor_v<IMasterRegistrationStateListener> &&
              !std::has_virtual_destructor_v<ICredentials> &&
              !std::has_virtual_destructor_v<ICredentialsProvider>);
// Without IDisposable, slot 0 of a host interface is the Reserved entry, not Dispose, as the rows
// in HostInterfacesDeclareThePublishedSlots show.
static_assert(!std::is_base_of_v<IDisposable, IDeviceChangeListener> &&
              !std::is_base_of_v<IDisposable, IMasterRegistrationStateListener> &&
              !std::is_base_of_v<IDisposable, ICredentials> &&
              !std::is_base_of_v<IDisposable, ICredentialsProvider>);

// The base fixture supplies fake, Script() and CreateCore used below; this test class adds nothing
// to it.
class AbiTest : public Testing::FacadeTest {};

// Every operation of the core object's interface in its published slot, with its exact signature
// and the stdcall convention. A swap of two declarations fails here even where the two operations
// behave alike (slots 19 and 20 make no core call yet).
TEST_F(AbiTest, CoreObjectDeclaresThePublishedSlots) {
    using Device = IDeviceChangeListener*;
    using Master = IMasterRegistrationStateListener*;
    // Each row gives a label, the declared slot and a member pointer. The row's type fixes the
    // exact signature and the stdcall convention, and it also picks which
    // RemoveDeviceFromMRegistrar overload the member pointer resolves to (slot 10 or 11).
    // Destructor::AtSlot1 marks declared slot 1 as the destructor, so no row uses it.
    ExpectSlots(
        {
            Row<Stdcall<IVXCore, void>>("Dispose", 0, &IVXCore::Dispose),
            Row<Stdcall<IVXCore, VXArray<DeviceSpec>>>("GetDeviceList", 2, &IVXCore::GetDeviceList),
            Row<Stdcall<IVXCore, const StartupParams&>>("GetStartupParams", 3,
                                                        &IVXCore::GetStartupParams),
            Row<Stdcall<IVXCore, void, Device>>("AddChangeListener", 4,
                                                &IVXCore::AddChangeListener),
            Row<Stdcall<IVXCore, void, Device>>("RemoveChangeListener", 5,
                                                &IVXCore::RemoveChangeListener),
            Row<Stdcall<IVXCore, void, Master>>("AddMasterRegistrationStateListener", 6,
                                                &IVXCore::AddMasterRegistrationStateListener),
            Row<Stdcall<IVXCore, void, Master>>("RemoveMasterRegistrationStateListener", 7,
                                                &IVXCore::RemoveMasterRegistrationStateListener),
            Row<Stdcall<IVXCore, void>>("RefreshDeviceList", 8, &IVXCore::RefreshDeviceList),
            Row<Stdcall<IVXCore, void>>("AddDeviceToMRegistrar", 9,
                                        &IVXCore::AddDeviceToMRegistrar),
            Row<Stdcall<IVXCore, void, const VXString&>>("RemoveDeviceFromMRegistrar(deviceID)", 10,
                                                         &IVXCore::RemoveDeviceFromMRegistrar),
            Row<Stdcall<IVXCore, void>>("RemoveDeviceFromMRegistrar()", 11,
                                        &IVXCore::RemoveDeviceFromMRegistrar),
            Row<Stdcall<IVXCore, std::int32_t>>("Start", 12, &IVXCore::Start),
            Row<Stdcall<IVXCore, void>>("Stop", 13, &IVXCore::Stop),
            Row<Stdcall<IVXCore, void, bool>>("EnableP2PMode", 14, &IVXCore::EnableP2PMode),
            Row<Stdcall<IVXCore, bool>>("IsP2PModeEnabled", 15, &IVXCore::IsP2PModeEnabled),
            Row<Stdcall<IVXCore, void, bool>>("EnableMasterRole", 16, &IVXCore::EnableMasterRole),
            Row<Stdcall<IVXCore, bool>>("IsMasterRole", 17, &IVXCore::IsMasterRole),
            Row<Stdcall<IVXCore, IVXNotifier*>>("GetNotifier", 18, &IVXCore::GetNotifier),
            Row<Stdcall<IVXCore, bool, const VXString&, IDAVFileService*>>(
                "RegisterActiveDAVClient", 19, &IVXCore::RegisterActiveDAVClient),
            Row<Stdcall<IVXCore, void, const VXString&, IDAVFileService*>>(
                "UnregisterActiveDAVClient", 20, &IVXCore::UnregisterActiveDAVClient),
        },
        Destructor::AtSlot1);
}

// Applies the same check to the three smaller object interfaces. Each has Dispose at 0, the
// destructor at 1 and its operations from 2.
TEST_F(AbiTest, ServiceNotifierAndInfoServiceDeclareThePublishedSlots) {
    ExpectSlots(
        {
            Row<Stdcall<IVXService, void>>("IVXService::Dispose", 0, &IVXService::Dispose),
            Row<Stdcall<IVXService, bool>>("RequiresAuth", 2, &IVXService::RequiresAuth),
            Row<Stdcall<IVXService, bool>>("RequiresEncryption", 3,
                                           &IVXService::RequiresEncryption),
            Row<Stdcall<IVXService, ServiceSpec>>("GetServiceSpec", 4, &IVXService::GetServiceSpec),
        },
        Destructor::AtSlot1);
    // The notifier has a single operation, SendEvent with topic and payload strings, directly
    // after the destructor.
    ExpectSlots(
        {
            Row<Stdcall<IVXNotifier, void>>("IVXNotifier::Dispose", 0, &IVXNotifier::Dispose),
            Row<Stdcall<IVXNotifier, void, const VXString&, const VXString&>>(
                "SendEvent", 2, &IVXNotifier::SendEvent),
        },
        Destructor::AtSlot1);
    // Ping and GetDeviceSpecification follow the destructor, in that order.
    ExpectSlots(
        {
            Row<Stdcall<IInfoService, void>>("IInfoService::Dispose", 0, &IInfoService::Dispose),
            Row<Stdcall<IInfoService, bool>>("Ping", 2, &IInfoService::Ping),
            Row<Stdcall<IInfoService, DeviceSpec>>("GetDeviceSpecification", 3,
                                                   &IInfoService::GetDeviceSpecification),
        },
        Destructor::AtSlot1);
    // The library's own second interface of its services: the destructor, then the core service.
    using Internal = VXInterop::IVXServiceInternal;
    // Unlike the published interfaces, this one puts its destructor first (Destructor::AtSlot0)
    // and declares GetManagedService with the ordinary member convention rather than stdcall.
    static_assert(std::has_virtual_destructor_v<Internal>);
    ExpectSlots({Row<Member<Internal, vxrt::Ref<Core::IVXService>>>("GetManagedService", 1,
                                                                    &Internal::GetManagedService)},
                Destructor::AtSlot0);
}

// The host's interfaces: stdcall listeners and member-convention credentials, each behind a slot 0
// that the library never calls.
TEST_F(AbiTest, HostInterfacesDeclareThePublishedSlots) {
    using Listener = IDeviceChangeListener;
    using Registration = IMasterRegistrationStateListener;
    // Rows from four interfaces share one call. With Destructor::None their indices are table
    // entries with no shift. The two listeners are stdcall, while ICredentials and
    // ICredentialsProvider use the member convention.
    ExpectSlots(
        {
            Row<Stdcall<Listener, void>>("IDeviceChangeListener slot 0", 0, &Listener::Reserved),
            Row<Stdcall<Listener, void, DeviceSpec>>("OnDeviceAdded", 1, &Listener::OnDeviceAdded),
            Row<Stdcall<Listener, void, const VXString&>>("OnDeviceRemoved", 2,
                                                          &Listener::OnDeviceRemoved),
            Row<Stdcall<Listener, void, DeviceSpec>>("OnDeviceChanged", 3,
                                                     &Listener::OnDeviceChanged),
            Row<Stdcall<Listener, void, const VXString&, ConnectionState>>(
                "OnConnectionStateChanged", 4, &Listener::OnConnectionStateChanged),
            Row<Stdcall<Registration, void>>("IMasterRegistrationStateListener slot 0", 0,
                                             &Registration::Reserved),
            Row<Stdcall<Registration, void, const VXString&, bool>>(
                "VXRegistrationStateChanged", 1, &Registration::VXRegistrationStateChanged),
            Row<Stdcall<Registration, void, const RegistrarHost&, const VXString&,
                        const VXString&>>("VXRegistrationFailed", 2,
                                          &Registration::VXRegistrationFailed),
            Row<Member<ICredentials, void>>("ICredentials slot 0", 0, &ICredentials::Reserved),
            Row<Member<ICredentials, VXString>>("GetUserName", 1, &ICredentials::GetUserName),
            Row<Member<ICredentials, VXString>>("GetPassword", 2, &ICredentials::GetPassword),
            Row<Member<ICredentialsProvider, void>>("ICredentialsProvider slot 0", 0,
                                                    &ICredentialsProvider::Reserved),
            Row<Member<ICredentialsProvider, ICredentials*>>("GetCredentials", 1,
                                                             &ICredentialsProvider::GetCredentials),
        },
        Destructor::None);
}

// Calls each core operation through its raw table entry and compares what the fake core logs. A
// slot wired to the wrong operation shows up as a wrong, extra or missing log entry.
TEST_F(AbiTest, CoreObjectSlotsFollowTheDeclaredOrder) {
    using Void = void(VX_STDCALL*)(IVXCore*);
    using Bool = bool(VX_STDCALL*)(IVXCore*);
    using SetBool = void(VX_STDCALL*)(IVXCore*, bool);
    using WithId = void(VX_STDCALL*)(IVXCore*, const VXString&);
    // One row is one declared slot: the log entry it must produce and a call that casts the entry
    // to its signature and invokes it.
    struct Row {
        int slot;
        std::string logged;  // the core call the slot makes; empty for none
        // Receives the core object and the declared slot. The cast goes through SlotAfterDtor, so
        // it is the row's signature that is exercised.
        std::function<void(IVXCore*, int)> call;
    };
    // plain serves every void slot that takes no arguments. query discards the bool that the
    // getters return, because only their log entry is checked.
    auto plain = [](IVXCore* c, int s) { SlotAfterDtor<Void>(c, s)(c); };
    auto query = [](IVXCore* c, int s) { SlotAfterDtor<Bool>(c, s)(c); };
    // Slots 4 to 7 need a listener object and are covered by the next test. Slot 3 expects no log
    // entry and the port 1234 set below, so GetStartupParams answers from the params given at
    // creation.
    const std::vector<Row> rows = {
        {2, "IVXCore.GetDeviceList()",
         [](IVXCore* c, int s) {
             using Fn = VXArray<DeviceSpec>(VX_STDCALL*)(IVXCore*);
             // The fake's device list is not set in this test, so the converted list has a count
             // of 0.
             EXPECT_EQ(SlotAfterDtor<Fn>(c, s)(c).GetCount(), 0);
         }},
        {3, "",
         [](IVXCore* c, int s) {
             using Fn = const StartupParams&(VX_STDCALL*)(IVXCore*);
             // 1234 is the listeningPort assigned just before CreateVXCore.
             EXPECT_EQ(SlotAfterDtor<Fn>(c, s)(c).listeningPort, 1234);
         }},
        {8, "IVXCore.RefreshDeviceList()", plain},
        {9, "IVXCore.AddDeviceToMRegistrar()", plain},
        {10, "IVXCore.RemoveDeviceFromMRegistrar(\"x\")",
         [](IVXCore* c, int s) { SlotAfterDtor<WithId>(c, s)(c, VXString(T(u"x"))); }},
        {11, "IVXCore.RemoveDeviceFromMRegistrar()", plain},
        {12, "IVXCore.Start()",
         [](IVXCore* c, int s) {
             using Fn = int(VX_STDCALL*)(IVXCore*);
             // 42 is the fake's startResult, so the int travels back through the raw slot
             // unchanged.
             EXPECT_EQ(SlotAfterDtor<Fn>(c, s)(c), 42);
         }},
        {13, "IVXCore.Stop()", plain},
        {14, "IVXCore.EnableP2PMode(true)",
         [](IVXCore* c, int s) { SlotAfterDtor<SetBool>(c, s)(c, true); }},
        {15, "IVXCore.IsP2PModeEnabled()", query},
        {16, "IVXCore.EnableMasterRole(true)",
         [](IVXCore* c, int s) { SlotAfterDtor<SetBool>(c, s)(c, true); }},
        {17, "IVXCore.IsMasterRole()", query},
        {18, "IVXCore.GetNotifier()",
         [](IVXCore* c, int s) {
             using Fn = IVXNotifier*(VX_STDCALL*)(IVXCore*);
             // fake->notifier is never set in this test, so the slot returns null.
             EXPECT_EQ(SlotAfterDtor<Fn>(c, s)(c), nullptr);
         }},
        {19, "",
         [](IVXCore* c, int s) {
             using Fn = bool(VX_STDCALL*)(IVXCore*, const VXString&, IDAVFileService*);
             // Registration answers false even for an empty id and a null file service, and the
             // empty expected log proves no core call was made.
             EXPECT_FALSE(SlotAfterDtor<Fn>(c, s)(c, VXString(), nullptr));
         }},
        {20, "",
         [](IVXCore* c, int s) {
             using Fn = void(VX_STDCALL*)(IVXCore*, const VXString&, IDAVFileService*);
             SlotAfterDtor<Fn>(c, s)(c, VXString(), nullptr);
         }},
    };
    // Start's result must be set before the rows run. Row 12 expects exactly this value.
    fake->startResult = 42;
    StartupParams params;
    params.listeningPort = 1234;
    // From here on the object is used only through raw table entries, and it is disposed through
    // entry 0 at the end.
    IVXCore* core = CreateVXCore(params);
    for (const auto& row : rows) {
        // Labels any failure with the declared slot number, because one loop covers all rows.
        SCOPED_TRACE("slot " + std::to_string(row.slot));
        // Clearing before each row keeps entries from creation or earlier rows out of this row's
        // comparison.
        Script().ClearCalls();
        row.call(core, row.slot);
        const auto calls = Script().Calls();
        // An empty logged field means the slot must make no core call at all.
        if (row.logged.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            // Exactly one entry, with its arguments rendered. Row 10, for example, must log
            // RemoveDeviceFromMRegistrar("x").
            EXPECT_EQ(calls, std::vector<std::string>{row.logged});
        }
    }
    // The argument-free slots are stdcall: the callee removes the object pointer from the stack.
    for (int declared : {8, 9, 11, 12, 13, 15, 17, 18}) {
        // Adds kDtorExtra to reach the table entry, so Stop at declared slot 13 is checked at
        // entry 14.
        ExpectConvention(core, declared + kDtorExtra, Convention::Stdcall);
    }
    // Dispose is at entry 0, ahead of the destructor, so no offset applies.
    Slot<void(VX_STDCALL*)(IVXCore*)>(core, 0)(core);  // Dispose
}

// The listener slots need a host object, so they get their own test. The log order shows which
// core member each slot reached.
TEST_F(AbiTest, CoreObjectListenerSlotsFollowTheDeclaredOrder) {
    // One object implements both listener interfaces, so the same &listener converts to either
    // base pointer.
    struct Listener : IDeviceChangeListener, IMasterRegistrationStateListener {
        void VX_STDCALL OnDeviceAdded(DeviceSpec) override {}
        void VX_STDCALL OnDeviceRemoved(const VXString&) override {}
        void VX_STDCALL OnDeviceChanged(DeviceSpec) override {}
        void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override {}
        void VX_STDCALL VXRegistrationStateChanged(const VXString&, bool) override {}
        void VX_STDCALL VXRegistrationFailed(const RegistrarHost&, const VXString&,
                                             const VXString&) override {}
    } listener;
    using Device = void(VX_STDCALL*)(IVXCore*, IDeviceChangeListener*);
    using Master = void(VX_STDCALL*)(IVXCore*, IMasterRegistrationStateListener*);
    // Default params suffice, because none of the slots used here reads them.
    IVXCore* core = CreateVXCore(StartupParams());
    // Drops the creation entries so the log holds only the four slot calls.
    Script().ClearCalls();
    // The log renders the argument only as "object", so the call order is what tells the four
    // slots apart.
    SlotAfterDtor<Device>(core, 4)(core, &listener);
    SlotAfterDtor<Device>(core, 5)(core, &listener);
    SlotAfterDtor<Master>(core, 6)(core, &listener);
    SlotAfterDtor<Master>(core, 7)(core, &listener);
    // This order shows that slots 4 to 7 map to add and remove device listener, then add and
    // remove master listener.
    EXPECT_EQ(Script().Calls(), (std::vector<std::string>{
                                    "IVXCore.AddChangeListener(object)",
                                    "IVXCore.RemoveChangeListener(object)",
                                    "IVXCore.AddMasterRegistrationStateListener(object)",
                                    "IVXCore.RemoveMasterRegistrationStateListener(object)",
                                }));
    // The ordinary virtual call is used here because Dispose's slot was checked in the earlier
    // tests.
    core->Dispose();
}

// Drives the service, notifier and info-service proxies through raw slots against fake core
// objects that the script hooks hand to the factories.
TEST_F(AbiTest, ServiceNotifierAndInfoServiceSlots) {
    auto coreService = vxrt::New<FakeCore::FakeVXService>();
    // With RequiresAuth true and RequiresEncryption left false, slots 2 and 3 give different
    // answers, so a swap between them would fail.
    coreService->requiresAuth = true;
    // The hook makes CreateInfoService wrap this exact core service. It captures by reference, and
    // the test keeps its own handle for the checks below.
    Script().createInfoService = [&] { return vxrt::Ref<Core::IVXService>(coreService); };
    IVXService* service = CreateInfoService();
    // Declared slot 2 is read from entry 3, past the two destructor entries.
    EXPECT_TRUE(SlotAfterDtor<bool(VX_STDCALL*)(IVXService*)>(service, 2)(service));
    EXPECT_FALSE(SlotAfterDtor<bool(VX_STDCALL*)(IVXService*)>(service, 3)(service));
    using Spec = ServiceSpec(VX_STDCALL*)(IVXService*);
    // The url comes from the fake service's spec and is converted into the host's string type.
    EXPECT_EQ(Text(SlotAfterDtor<Spec>(service, 4)(service).url), u"vx://service");
    // The library finds the core service behind its own IVXService by a cross-cast.
    auto* internal = dynamic_cast<VXInterop::IVXServiceInternal*>(service);
    // A null here means the proxy does not also implement the internal interface. ASSERT stops the
    // test before the null would be used.
    ASSERT_NE(internal, nullptr);
    // SameObject shows that the proxy holds the core service returned by the hook.
    EXPECT_TRUE(internal->GetManagedService().SameObject(coreService));
    ExpectConvention(service, 2 + kDtorExtra, Convention::Stdcall);
    ExpectConvention(service, 3 + kDtorExtra, Convention::Stdcall);
    // Disposes the service proxy through entry 0 before the notifier part begins.
    Slot<void(VX_STDCALL*)(IVXService*)>(service, 0)(service);

    auto coreNotifier = vxrt::New<FakeCore::FakeVXNotifier>();
    // Setting the notifier on the fake core makes GetNotifier return a proxy rather than null.
    fake->notifier = coreNotifier;
    IVXCore* core = CreateVXCore(StartupParams());
    IVXNotifier* notifier = core->GetNotifier();
    using Send = void(VX_STDCALL*)(IVXNotifier*, const VXString&, const VXString&);
    SlotAfterDtor<Send>(notifier, 2)(notifier, VXString(T(u"t")), VXString(T(u"p")));
    // A single event recorded by the fake notifier proves that declared slot 2 reached SendEvent.
    EXPECT_EQ(coreNotifier->Events().size(), 1u);
    // Disposes only the notifier proxy; the core object stays alive for the info-service client
    // below.
    Slot<void(VX_STDCALL*)(IVXNotifier*)>(notifier, 0)(notifier);

    auto coreClient = vxrt::New<FakeCore::FakeVXInfoService>();
    // The hook ignores its id and core arguments and returns this fake client.
    Script().createInfoServiceClient = [&](vxrt::String, vxrt::Ref<Core::IVXCore>) {
        return vxrt::Ref<Core::IVXInfoService>(coreClient);
    };
    IInfoService* client = CreateInfoServiceClient(VXString(T(u"d")), core);
    // The spec is assigned after the client is created and still shows up at slot 3, so the proxy
    // reads it when called.
    coreClient->deviceSpec = Testing::MakeDevice(u"d", 2);
    EXPECT_TRUE(SlotAfterDtor<bool(VX_STDCALL*)(IInfoService*)>(client, 2)(client));
    using Device = DeviceSpec(VX_STDCALL*)(IInfoService*);
    // MakeDevice(u"d", 2) gives two services, so a count of 2 shows the full spec came back
    // through slot 3.
    EXPECT_EQ(SlotAfterDtor<Device>(client, 3)(client).services.GetCount(), 2);
    ExpectConvention(client, 2 + kDtorExtra, Convention::Stdcall);
    Slot<void(VX_STDCALL*)(IInfoService*)>(client, 0)(client);
    // The core is disposed last, after the client proxy created from it.
    core->Dispose();
}

// StartupParams is a plain record that hosts lay out themselves: its members keep the declared
// order, the flags are single bytes side by side, and the scalars are 32 bits.
TEST_F(AbiTest, StartupParamsKeepsItsMemberOrderAndSizes) {
    // A default object is enough, since only member addresses are used.
    const StartupParams p;
    // Returns a member's byte offset from the start of p.
    const auto at = [&p](const void* member) {
        return static_cast<const char*>(member) - reinterpret_cast<const char*>(&p);
    };
    const std::vector<std::ptrdiff_t> offsets = {
        at(&p.deviceName),
        at(&p.deviceID),
        at(&p.deviceType),
        at(&p.services),
        at(&p.predefinedServices),
        at(&p.registrars),
        at(&p.enableBroadcastDiscovery),
        at(&p.openListeningPort),
        at(&p.listeningPort),
        at(&p.credentialsProvider),
        at(&p.absolutePathOfLocalDevices),
        at(&p.accountName),
    };
    // Strictly increasing offsets prove that the members keep their declared order.
    for (size_t i = 1; i < offsets.size(); ++i) {
        EXPECT_LT(offsets[i - 1], offsets[i]) << "member " << i << " is out of order";
    }
    // The two flags must be adjacent bytes, with no padding between them.
    EXPECT_EQ(at(&p.openListeningPort), at(&p.enableBroadcastDiscovery) + 1);
    EXPECT_EQ(sizeof(p.enableBroadcastDiscovery), 1u);
    EXPECT_EQ(sizeof(p.deviceType), 4u);
    EXPECT_EQ(sizeof(p.listeningPort), 4u);

    // And exactly where a host's compiler puts them by natural alignment, with nothing between:
    // a string and an array handle are two pointers each.
    constexpr std::ptrdiff_t P = sizeof(void*);
    // Traced with pointer size P: deviceType takes 4 bytes at 4P, and the next member is aligned
    // to 5P. The flags sit at 11P and 11P+1, listeningPort aligns to 11P+4, and
    // credentialsProvider lands at 11P+8. With 8-byte pointers that is 96, and with 4-byte
    // pointers it is 52.
    EXPECT_EQ(offsets,
              (std::vector<std::ptrdiff_t>{0, 2 * P, 4 * P, 5 * P, 7 * P, 9 * P, 11 * P, 11 * P + 1,
                                           11 * P + 4, 11 * P + 8, 12 * P + 8, 14 * P + 8}));
    // accountName's two pointers end at 16P+8 with no tail padding: 136 bytes with 8-byte
    // pointers, or 72 with 4-byte pointers.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(sizeof(StartupParams)), 16 * P + 8);
}

// The internal interface's destructor ends the whole object, whichever base it is reached through.
TEST_F(AbiTest, ServiceDeletedThroughItsInternalInterfaceIsDestroyedWhole) {
    auto coreService = vxrt::New<FakeCore::FakeVXService>();
    Script().createInfoService = [&] { return vxrt::Ref<Core::IVXService>(coreService); };
    IVXService* service = CreateInfoService();
    auto* internal = dynamic_cast<VXInterop::IVXServiceInternal*>(service);
    ASSERT_NE(internal, nullptr);
    // Two owners before deletion: the test's handle and the one held by the service proxy.
    ASSERT_EQ(coreService.Shared().use_count(), 2);
    // Deleting through the internal base runs the virtual destructor of the whole proxy, not only
    // that base's part.
    delete internal;
    // A count of 1 means the proxy's destructor released its handle to the core service.
    EXPECT_EQ(coreService.Shared().use_count(), 1) << "the proxy's handle was not released";
}

// Host interfaces: the library calls them by slot, so their operations must sit where the
// declared order puts them, behind the slot 0 that the library never calls.
TEST_F(AbiTest, HostInterfacesKeepTheirOperationsBehindSlotZero) {
    // One host object implements all four host interfaces. Each base pointer reaches its own
    // table, and every slot is called through that table.
    struct Host : IDeviceChangeListener,
                  IMasterRegistrationStateListener,
                  ICredentials,
                  ICredentialsProvider {
        // Records which operation each slot reached, in call order.
        std::vector<std::string> heard;
        void VX_STDCALL OnDeviceAdded(DeviceSpec) override { heard.push_back("added"); }
        void VX_STDCALL OnDeviceRemoved(const VXString&) override { heard.push_back("removed"); }
        void VX_STDCALL OnDeviceChanged(DeviceSpec) override { heard.push_back("changed"); }
        void VX_STDCALL OnConnectionStateChanged(const VXString&, ConnectionState) override {
            heard.push_back("state");
        }
        void VX_STDCALL VXRegistrationStateChanged(const VXString&, bool) override {
            heard.push_back("registration");
        }
        void VX_STDCALL VXRegistrationFailed(const RegistrarHost&, const VXString&,
                                             const VXString&) override {
            heard.push_back("failed");
        }
        VXString GetUserName() override { return VXString(T(u"user")); }
        VXString GetPassword() override { return VXString(T(u"pass")); }
        // Returns this converted to its ICredentials base, the pointer the provider slot is
        // compared with below.
        ICredentials* GetCredentials() override { return this; }
    } host;

    IDeviceChangeListener* device = &host;
    // With no destructor to skip, declared slots 1 to 4 are called as table entries 1 to 4.
    Slot<void(VX_STDCALL*)(IDeviceChangeListener*, DeviceSpec)>(device, 1)(device, DeviceSpec());
    Slot<void(VX_STDCALL*)(IDeviceChangeListener*, const VXString&)>(device, 2)(device, VXString());
    Slot<void(VX_STDCALL*)(IDeviceChangeListener*, DeviceSpec)>(device, 3)(device, DeviceSpec());
    Slot<void(VX_STDCALL*)(IDeviceChangeListener*, const VXString&, ConnectionState)>(device, 4)(
        device, VXString(), ConnectionState::Connected);
    // Slot 0 is checked only for its convention and is never called.
    ExpectConvention(device, 0, Convention::Stdcall);
    IMasterRegistrationStateListener* master = &host;
    ExpectConvention(master, 0, Convention::Stdcall);
    Slot<void(VX_STDCALL*)(IMasterRegistrationStateListener*, const VXString&, bool)>(master, 1)(
        master, VXString(), true);
    Slot<void(VX_STDCALL*)(IMasterRegistrationStateListener*, const RegistrarHost&, const VXString&,
                           const VXString&)>(master, 2)(master, RegistrarHost(), VXString(),
                                                        VXString());
    // The entries follow slot order, 1 to 4 and then 1 to 2, so any swapped slot changes the list.
    EXPECT_EQ(host.heard, (std::vector<std::string>{"added", "removed", "changed", "state",
                                                    "registration", "failed"}));

    // Credentials use the ordinary member-function convention.
    ICredentials* credentials = &host;
    // A plain function pointer without VX_STDCALL matches the member convention that is expected
    // at slot 0 below.
    EXPECT_EQ(Text(Slot<VXString (*)(ICredentials*)>(credentials, 1)(credentials)), u"user");
    EXPECT_EQ(Text(Slot<VXString (*)(ICredentials*)>(credentials, 2)(credentials)), u"pass");
    ICredentialsProvider* provider = &host;
    // The returned pointer must equal the ICredentials base of the same host object.
    EXPECT_EQ(Slot<ICredentials* (*)(ICredentialsProvider*)>(provider, 1)(provider), credentials);
    ExpectConvention(credentials, 0, Convention::Member);
    ExpectConvention(provider, 0, Convention::Member);
    ExpectConvention(provider, 1, Convention::Member);
}

}  // namespace
}  // namespace Vixora
