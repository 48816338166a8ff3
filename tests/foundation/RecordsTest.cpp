// Tests of DeviceSpec, ServiceSpec and RegistrarHost: value semantics, layout, and conversion
// from the core's records.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "api/DeviceSpec.h"
#include "api/RegistrarHost.h"
#include "api/ServiceSpec.h"
#include "foundation/Converter.h"
#include "foundation/ModuleAllocator.h"
#include "runtime/Exception.h"
#include "tests/support/BridgeTest.h"
#include "tests/support/RawVTable.h"
#include "tests/support/Text.h"

namespace Vixora {
namespace {

using Core::VXDeviceSpec;
using Core::VXServiceSpec;
using Foundation::Converter;
using Foundation::ModuleAllocator;
using Testing::ContainerOf;
using Testing::RefCountOf;
using Testing::T;
using Testing::Text;
using ServiceRefs = vxrt::Array<vxrt::Ref<VXServiceSpec>>;

vxrt::Ref<VXServiceSpec> CoreService(const char16_t* url, VXServiceSpec::ServiceType type,
                                     const char16_t* protocol) {
    return vxrt::New<VXServiceSpec>(vxrt::String(url), type, vxrt::String(protocol));
}

vxrt::Ref<VXDeviceSpec> CoreDevice(ServiceRefs services) {
    auto d = vxrt::New<VXDeviceSpec>();
    d->set_ID(u"dev-1");
    d->set_Name(u"Kitchen");
    d->set_Type(VXDeviceSpec::DeviceType::Tablet);
    d->set_Status(u"online");
    d->set_OSVersion(u"4.2");
    d->set_IsPrimary(true);
    d->set_Services(std::move(services));
    return d;
}

// Offsets of members, to check that they lie in the declared order.
template <class R, class... M>
bool InDeclaredOrder(const R& r, const M&... members) {
    const char* base = reinterpret_cast<const char*>(&r);
    const char* previous = base - 1;
    bool ordered = true;
    for (const char* p : {reinterpret_cast<const char*>(&members)...}) {
        ordered = ordered && p > previous;
        previous = p;
    }
    return ordered;
}

class RecordsTest : public Testing::BridgeTest {};

TEST_F(RecordsTest, RecordsArePlainWithMembersInOrder) {
    static_assert(!std::is_polymorphic_v<DeviceSpec>);
    static_assert(!std::is_polymorphic_v<ServiceSpec>);
    static_assert(!std::is_polymorphic_v<RegistrarHost>);
    static_assert(sizeof(DeviceType) == 4 && sizeof(ServiceType) == 4 &&
                  sizeof(ConnectionState) == 4);

    const DeviceSpec d;
    EXPECT_TRUE(
        InDeclaredOrder(d, d.type, d.id, d.name, d.status, d.osVersion, d.isPrimary, d.services));
    const ServiceSpec s;
    EXPECT_TRUE(InDeclaredOrder(s, s.url, s.type, s.protocol));
    const RegistrarHost r;
    EXPECT_TRUE(InDeclaredOrder(r, r.hostname, r.port, r.extra));

    // Default construction: strings without text and no service container.
    for (const VXString* text :
         {&d.id, &d.name, &d.status, &d.osVersion, &s.url, &s.protocol, &r.hostname, &r.extra}) {
        EXPECT_EQ(text->get(), nullptr);
    }
    EXPECT_EQ(ContainerOf(d.services), nullptr);
    EXPECT_EQ(d.services.GetCount(), 0);
}

TEST_F(RecordsTest, DeviceCopiesDeepCopyStringsAndShareServices) {
    const DeviceSpec source = Converter::Convert(
        CoreDevice({CoreService(u"http://a", VXServiceSpec::ServiceType::Info, u"http")}));
    DeviceSpec copy(source);
    EXPECT_NE(copy.name.get(), source.name.get());
    copy.name = VXString(T(u"Changed"));
    EXPECT_EQ(Text(source.name), u"Kitchen");
    EXPECT_EQ(copy.type, source.type);
    EXPECT_EQ(copy.isPrimary, 1);

    ASSERT_NE(ContainerOf(source.services), nullptr);
    EXPECT_EQ(ContainerOf(copy.services), ContainerOf(source.services));
    EXPECT_EQ(RefCountOf(ContainerOf(source.services)), 2);
    {
        DeviceSpec assigned;
        assigned = source;
        EXPECT_EQ(RefCountOf(ContainerOf(source.services)), 3);
    }
    EXPECT_EQ(RefCountOf(ContainerOf(source.services)), 2);
}

TEST_F(RecordsTest, CoreDeviceConvertsFieldByField) {
    const DeviceSpec d = Converter::Convert(
        CoreDevice({CoreService(u"http://a/info", VXServiceSpec::ServiceType::Info, u"http"),
                    CoreService(u"dav://a/files", VXServiceSpec::ServiceType::FileService, u"dav"),
                    CoreService(u"x://a", VXServiceSpec::ServiceType::None, u"x")}));
    EXPECT_EQ(Text(d.id), u"dev-1");
    EXPECT_EQ(Text(d.name), u"Kitchen");
    EXPECT_EQ(d.type, DeviceType::Tablet);
    EXPECT_EQ(Text(d.status), u"online");
    EXPECT_EQ(Text(d.osVersion), u"4.2");
    EXPECT_EQ(d.isPrimary, 1);

    ASSERT_EQ(d.services.GetCount(), 3);
    EXPECT_EQ(RefCountOf(ContainerOf(d.services)), 1);  // the record holds the only reference
    EXPECT_EQ(Text(d.services[0].url), u"http://a/info");
    EXPECT_EQ(d.services[0].type, ServiceType::Info);
    EXPECT_EQ(Text(d.services[1].protocol), u"dav");
    EXPECT_EQ(d.services[1].type, ServiceType::FileService);
    EXPECT_EQ(d.services[2].type, ServiceType::None);
}

TEST_F(RecordsTest, NullOrEmptyServicesGiveAnArrayWithoutContainer) {
    for (const ServiceRefs& services : {ServiceRefs(), ServiceRefs::New(0)}) {
        SCOPED_TRACE(services.IsNull() ? "null" : "empty");
        const DeviceSpec d = Converter::Convert(CoreDevice(services));
        EXPECT_EQ(d.services.GetCount(), 0);
        EXPECT_EQ(ContainerOf(d.services), nullptr);
    }
}

TEST_F(RecordsTest, NullCoreStringsGiveStringsWithoutText) {
    const auto device = vxrt::New<VXDeviceSpec>();  // every string null, not primary
    const DeviceSpec d = Converter::Convert(device);
    for (const VXString* text : {&d.id, &d.name, &d.status, &d.osVersion}) {
        EXPECT_EQ(text->get(), nullptr);
    }
    EXPECT_EQ(d.isPrimary, 0);

    const ServiceSpec s = Converter::Convert(vxrt::New<VXServiceSpec>());
    EXPECT_EQ(s.url.get(), nullptr);
    EXPECT_EQ(s.protocol.get(), nullptr);
    EXPECT_EQ(s.type, ServiceType::None);

    const ServiceSpec empty =
        Converter::Convert(CoreService(u"", VXServiceSpec::ServiceType::Custom, u""));
    EXPECT_EQ(Text(empty.url), u"");
    EXPECT_EQ(empty.type, ServiceType::Custom);
}

TEST_F(RecordsTest, NullServiceElementRaisesNullReferenceAndLeaksNothing) {
    auto services = ServiceRefs::New(3);
    services[0] = CoreService(u"http://a", VXServiceSpec::ServiceType::Info, u"http");
    services[2] = CoreService(u"http://c", VXServiceSpec::ServiceType::Info, u"http");
    // Entry 0 already holds strings when entry 1 fails; the fixture checks they are freed.
    EXPECT_THROW(Converter::Convert(CoreDevice(services)), vxrt::NullReferenceException);
    EXPECT_THROW(Converter::Convert(vxrt::Ref<VXDeviceSpec>()), vxrt::NullReferenceException);
    EXPECT_THROW(Converter::Convert(vxrt::Ref<VXServiceSpec>()), vxrt::NullReferenceException);
}

TEST_F(RecordsTest, AllocationFailureAnywhereInADeviceLeavesNothingBehind) {
    const auto device =
        CoreDevice({CoreService(u"http://a", VXServiceSpec::ServiceType::Info, u"http"),
                    CoreService(u"dav://a", VXServiceSpec::ServiceType::FileService, u"dav"),
                    CoreService(u"x://a", VXServiceSpec::ServiceType::Custom, u"x")});
    // Let the n-th allocation fail, for every n until the conversion needs no more; each failed
    // attempt must destroy the partly built record (the fixture counts the blocks, LeakSanitizer
    // the service storage).
    for (int n = 0;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 64) << "the conversion never finished";
        ModuleAllocator::FailAfter(n);
        try {
            const DeviceSpec d = Converter::Convert(device);
            ModuleAllocator::FailAfter(-1);
            // The texts (four of the device, two a service) are copied once each and the services
            // array is made once, all as parts of one shared block: its allocation is the only
            // one that can fail.
            EXPECT_EQ(n, 1);
            ASSERT_EQ(d.services.GetCount(), 3);
            EXPECT_EQ(Text(d.services[2].protocol), u"x");
            break;
        } catch (const std::bad_alloc&) {
        }
    }
}

// The texts of a converted record share one heap block but stay strings of their own: each one
// outlives the record, alone, and goes on whichever thread its holder ends it.
TEST_F(RecordsTest, ConvertedTextsOutliveTheirRecordOneByOne) {
    VXString id;
    VXString url;
    {
        DeviceSpec d = Converter::Convert(
            CoreDevice({CoreService(u"http://a", VXServiceSpec::ServiceType::Info, u"http")}));
        id = std::move(d.id);
        url = std::move(d.services[0].url);
        EXPECT_NE(id.get(), url.get());
    }
    std::thread elsewhere([moved = std::move(url)] { EXPECT_EQ(Text(moved), u"http://a"); });
    elsewhere.join();
    EXPECT_EQ(Text(id), u"dev-1");
    id = VXString(T(u"replaced"));
    EXPECT_EQ(Text(id), u"replaced");
}

}  // namespace
}  // namespace Vixora
